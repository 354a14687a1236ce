// Reader of numbered-text sources (the message file and the commands-file
// text table are generated from them).
//
// One text per line:  N <TAB> CONV <TAB> TEXT <TAB> NOTE
//   N     decimal text number, 0..65535 (each generator checks its own range)
//   CONV  the conversions the caller passes, in order, e.g. "%s%d"; "-" for
//         none; "raw" for a text that is never formatted (a '%' in it is an
//         ordinary character and is not checked)
//   TEXT  UTF-8, converted to Mac Roman; escapes \t \n \r \\ and \xHH (a raw
//         internal character code). At most 255 bytes after conversion.
//   NOTE  where the text is used (required, not empty)
// Lines starting with '#' and blank lines are comments. A number defined
// twice, in any of the files read together, is an error.
//
// A text's conversions are those of the program's formatted printing:
// '%' [-] [width] [.precision] [l|L] letter, the letter one of
// b q o x d u c s p e f g (either case) or z; "%%" is a literal percent.
// They are compared with CONV by letter, case-insensitively (%S is %s).
//
// Build: add ${CMAKE_SOURCE_DIR}/tools/textsrc.cpp to the tool's sources.
#pragma once
#include <map>
#include <string>
#include <vector>

struct TextEntry {
  std::string text;  // Mac Roman bytes, escapes resolved
  std::string conv;  // CONV as written
  std::string note;
  std::string file;  // where it was defined
  int line = 0;
};

using TextTable = std::map<int, TextEntry>;

// Shared by the generators' readers of line-based sources: the whole of a
// file (false when it cannot be read), and its lines that are neither blank
// nor comments (a line starting with '#'), numbered from 1, without a
// trailing CR.
struct SourceLine {
  int number;
  std::string text;
};
bool read_source_file(const std::string &path, std::string &out);
std::vector<SourceLine> source_lines(const std::string &data);

// Reads every file (in order) into out. On any fault returns false and err
// holds one line per fault, "file:line: reason". out is then incomplete.
bool read_text_sources(const std::vector<std::string> &files, TextTable &out,
                       std::string &err);

// The same for a source held in memory; `name` is used in messages.
bool parse_text_source(const std::string &data, const std::string &name,
                       TextTable &out, std::string &err);

// Texts only (number -> Mac Roman bytes).
bool read_text_sources(const std::vector<std::string> &files,
                       std::map<int, std::string> &out, std::string &err);

// The conversion letters of a formatted text (Mac Roman bytes), e.g. "sd"
// for "%s at %5d", lower case. False with a reason for a stray or unknown
// conversion.
bool text_conversions(const std::string &text, std::string &letters,
                      std::string &why);
