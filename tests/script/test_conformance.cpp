// Every form of every command group compiles to the bytes its handler reads.
// The bytes of each row are written from the handler's layout: the group
// byte, the sub-command, raw bytes where the layout has bytes, and the
// argument encodings (0x80 + k small numbers, 0x00 texts, 0x01 code, pairs
// with their flag byte, lists with 1 before each item and 0 at the end).
#include <map>
#include <set>

#include "script_fixture.h"

namespace {

// Arguments as the compiler encodes them.
#define TA "00 01 61"                    // the text "a"
// The byte after the leading 00 is the text's length and 62 is the ASCII code of b, just as
// "Startup.scv" further down carries 0B for its eleven characters. The macro is a bare string
// literal without outer spaces, so a row joins it by adjacency and supplies the blanks itself: "00
// 07 " TA " " TB becomes "00 07 00 01 61 00 01 62".
#define TB "00 01 62"                    // the text "b"
// Forms that need the cell itself expect this code, such as "select cell A1" and "recalc block
// A1". It differs from CA1 only in its third byte, 04 against 00. Swapping the two macros in a row
// would therefore look almost right and still make the comparison fail.
#define RA1 "01 07 04 00 00 00 00 FF"    // A1 read as a reference
// Conditions take this form, because "select where A1" and "find where A1" need the content of the
// cell and not its place. The code starts with 01 like every code argument in the table and ends
// with FF.
#define CA1 "01 07 00 00 00 00 00 FF"    // A1 read as a value
// The leading 00 is the pair's flag byte, and the coordinates follow as small numbers: 0x80 + 1 =
// 81 and 0x80 + 2 = 82. A three-dimensional point keeps the single flag and has three values after
// it, so (1,2,3) is written out in the rows as 00 81 82 83.
#define P12 "00 81 82"                   // the point (1,2)
// A rectangle is two points one after the other, so "(1,2) (3,4)" becomes P12 " " P34, that is 00
// 81 82 00 83 84. Each corner keeps its own flag byte. Using different digits for all four
// coordinates makes swapped operands visible.
#define P34 "00 83 84"                   // the point (3,4)

// One expectation: a command line and the hex dump it must compile to. The test compares the dump
// as text, so its spelling matters as much as its value. It needs two upper-case digits for each
// byte, one blank between bytes and none at either end. An extra blank fails the row even when the
// bytes are right.
struct row {
    // Rows are filled by position in both the table and the push_back calls, so the command must
    // stay first and the bytes second. Both are owning strings because the loops below build them
    // from temporaries, which would leave plain character pointers dangling.
    std::string line, bytes;
};

// Builds the whole list of expectations: first the forms that can be written out by hand, then
// loops for forms that differ only in a number or a keyword. Some lines occur twice, for example
// "chart axis display 1" in the table and again in the ranges loop. That is harmless, because each
// row is compiled on its own and the reached nodes are kept in a set. A new command form needs a
// row here, or the caller's check for unreached terminal nodes fails.
std::vector<row> rows() {
    // Raw bytes and encoded numbers must not be confused. "window zoom 2" ends in 82, an encoded
    // argument, while "chart series state 2" ends in a plain 02. Numbers too big for the 0x80 + k
    // form take 02 and two bytes, low byte first: in "dialog sample 255, 128, 0" they are 02 FF
    // 00, then 02 80 00, then 80. A typed number may also be shifted, as in "sheet password 2",
    // whose slot byte is 01. Optional parts leave a 00 when absent, so "new window" ends in 00.
    std::vector<row> r = {
        // 0 open: sub 0 name, flag, [rectangle]; 1 name; 2 flag [rectangle];
        // 3 name; 4 k; 5; 6 name; 7 name, placement
        {"new sheet \"a\"", "00 00 " TA " 00"},
        {"new sheet \"a\" at (1,2) (3,4)", "00 00 " TA " 01 " P12 " " P34},
        {"new script \"a\"", "00 01 " TA},
        {"new window", "00 02 00"},
        {"new window at (1,2) (3,4)", "00 02 01 " P12 " " P34},
        {"open \"a\"", "00 03 " TA},
        {"open ask", "00 04 00"},
        {"import ask", "00 04 01"},
        {"revert", "00 05"},
        {"import \"a\"", "00 06 " TA},
        {"Import text \"a\"", "00 06 " TA},  // the import dialog's line
        {"insert picture \"a\", \"b\"", "00 07 " TA " " TB},
        // 1 save: 0 close, 1 without saving, 2 save, 3 save as, 4 type (0 native,
        // 1 DIF, 2 WKS, 3 WK1, 4 text, 5 SYLK) + name, 5 rename
        {"close", "01 00"},
        {"close discard", "01 01"},
        {"save", "01 02"},
        {"save as", "01 03"},
        {"save into \"a\"", "01 04 00 " TA},
        {"save into text \"a\"", "01 04 04 " TA},
        {"save into sylk \"a\"", "01 04 05 " TA},
        {"save into dif \"a\"", "01 04 01 " TA},
        {"save into wks \"a\"", "01 04 02 " TA},
        {"save into wk1 \"a\"", "01 04 03 " TA},
        // the save dialog's lines: the format names as type words
        {"save into native \"a\"", "01 04 00 " TA},
        {"save into Lotus WKS \"a\"", "01 04 02 " TA},
        {"save into lotus wk1 \"a\"", "01 04 03 " TA},
        {"rename \"a\"", "01 05 " TA},
        // 2 sheet information: 0 u8; 1 u8 slot, text, u8 access; 2 u8; 3 u8;
        // 4 text; 5 number; 6 text; 7 u8
        {"sheet scramble on", "02 00 01"},
        {"sheet scramble off", "02 00 00"},
        {"sheet password 1 \"a\"", "02 01 00 " TA " 00"},
        {"sheet password 2 \"a\" readonly", "02 01 01 " TA " 01"},
        {"sheet password 1 \"a\" readonly", "02 01 00 " TA " 01"},
        {"sheet password 2 \"a\"", "02 01 01 " TA " 00"},
        {"sheet protect on", "02 02 01"},
        {"sheet protect off", "02 02 00"},
        {"sheet style a1", "02 03 01"},
        {"sheet style r1c1", "02 03 00"},
        {"sheet dropformat \"a\"", "02 04 " TA},
        {"sheet saveevery 5", "02 05 85"},
        {"sheet savename \"a\"", "02 06 " TA},
        {"sheet autosave on", "02 07 01"},
        {"sheet autosave off", "02 07 00"},
        // 3 print: 0 asks, 1 without dialogs, 2 set-up, 3 preview, 4 u8, 5,
        // 6 u8, 7-12
        {"print", "03 00"},
        {"print now", "03 01"},
        {"print setup", "03 02"},
        {"print preview", "03 03"},
        {"print headercells", "03 05"},
        {"print footercells", "03 07"},
        {"print addbreaks", "03 08"},
        {"print dropbreaks", "03 09"},
        {"print area", "03 0A"},
        {"print clearbreaks", "03 0B"},
        {"print printer", "03 0C"},
        // 4 quit: askquit byte
        {"quit", "04 00"},
        {"quit now", "04 01"},
        // 5 undo
        {"undo", "05"},
        // 6 clipboard: 0 cut, 1 copy, 2 paste with the copy type, 3 viewer
        {"cut", "06 00"},
        {"copy", "06 01"},
        {"paste", "06 02 00"},
        {"paste values", "06 02 01"},
        {"paste add", "06 02 02"},
        {"paste subtract", "06 02 03"},
        {"paste multiply", "06 02 04"},
        {"paste divide", "06 02 05"},
        {"paste attributes", "06 02 06"},
        {"clipboard", "06 03"},
        // 7 clear; 24 clear special (type 1-3) and fill (0)
        {"clear", "07 00"},
        {"clear formats", "18 01"},
        {"clear formulas", "18 02"},
        {"clear contents", "18 03"},
        {"fill", "18 00"},
        // 8 select: 0 all, 1 list of blocks, 2 type [condition], 3 audit
        // flags, 4, 5, 6 kind, 7, 8 type and value, 9 name, 10 block, 11
        // object, 12
        {"select all", "08 01 00"},
        {"select blocks A1", "08 01 01 01 " RA1 " 00"},
        {"select formulas", "08 01 02 00"},
        {"select texts", "08 01 02 01"},
        {"select numbers", "08 01 02 02"},
        {"select errors", "08 01 02 03"},
        {"select formats", "08 01 02 04"},
        {"select where A1", "08 01 02 05 " CA1},
        {"select locked", "08 01 02 06"},
        {"select current", "08 01 04"},
        {"select used", "08 01 05"},
        {"select nothing", "08 01 07"},
        {"find text \"a\"", "08 00 08 00 " TA},
        {"find number 5", "08 00 08 01 85"},
        {"find where A1", "08 00 08 02 " CA1},
        {"find formula \"a\"", "08 00 08 03 " TA},
        {"select window \"a\"", "08 01 09 " TA},
        {"window \"a\"", "08 00 09 " TA},
        {"select cell A1", "08 01 0A " RA1},
        {"select object 5", "08 01 0B 85"},
        {"select last cell", "08 01 0C"},
        // "select add": the same forms with the replace byte 0
        {"select add all", "08 00 00"},
        {"select add blocks A1", "08 00 01 01 " RA1 " 00"},
        {"select add formulas", "08 00 02 00"},
        {"select add texts", "08 00 02 01"},
        {"select add numbers", "08 00 02 02"},
        {"select add errors", "08 00 02 03"},
        {"select add formats", "08 00 02 04"},
        {"select add where A1", "08 00 02 05 " CA1},
        {"select add locked", "08 00 02 06"},
        {"select add current", "08 00 04"},
        {"select add used", "08 00 05"},
        {"select add nothing", "08 00 07"},
        {"select add window \"a\"", "08 00 09 " TA},
        {"select add cell A1", "08 00 0A " RA1},
        {"select add object 5", "08 00 0B 85"},
        {"select add last cell", "08 00 0C"},
        // 9 select objects: u8 drop, u8 class [list of values, u8 part | value]
        {"pick classfields", "09 01 00"},
        {"pick fields", "09 01 01"},
        {"pick controls", "09 01 02"},
        {"pick drawings", "09 01 03"},
        {"pick named \"a\", 5", "09 01 04 01 " TA " 01 85 00 00"},
        {"pick field \"a\"", "09 01 05 " TA},
        {"pick all", "09 01 06"},
        {"pick add all", "09 00 06"},
        {"pick add classfields", "09 00 00"},
        {"pick add fields", "09 00 01"},
        {"pick add controls", "09 00 02"},
        {"pick add drawings", "09 00 03"},
        {"pick add named 5", "09 00 04 01 85 00 00"},
        {"pick add field 5", "09 00 05 85"},
        // 11 copy: 0 right, 1 down, 2 two blocks with their sheets
        {"copy right", "0B 00"},
        {"copy down", "0B 01"},
        {"copy from A1, A1", "0B 02 " RA1 " " RA1},
        // 12, 13 insert and delete
        {"insert", "0C 00"},
        {"delete", "0D"},
        // 14 names: 0 reference text, name; 1 name; 2 old, new; 3 u8 direction
        {"name define \"a\", \"b\"", "0E 00 " TA " " TB},
        {"name drop \"a\"", "0E 01 " TA},
        {"name respell \"a\", \"b\"", "0E 02 " TA " " TB},
        {"name create rows", "0E 03 00"},
        {"name create columns", "0E 03 01"},
        // 15 set attributes: the sub-code, then the decoder's sub-argument
        {"set brush colour 5", "0F 00 00 85"},
        {"set brush color 5", "0F 00 00 85"},
        {"set brush background 5", "0F 00 01 85"},
        {"set brush pattern 5", "0F 00 02 85"},
        {"set pen thickness 5", "0F 01 00 85"},
        {"set pen colour 5", "0F 01 01 00 85"},
        {"set pen color 5", "0F 01 01 00 85"},
        {"set pen background 5", "0F 01 01 01 85"},
        {"set pen pattern 5", "0F 01 01 02 85"},
        {"set border frame none", "0F 02 00 1C 00"},
        {"set border frame single", "0F 02 00 1C 04"},
        {"set border frame double", "0F 02 00 1C 08"},
        {"set border frame thickinner", "0F 02 00 1C 0C"},
        {"set border frame thickouter", "0F 02 00 1C 10"},
        {"set border frame button", "0F 02 00 1C 14"},
        {"set border frame sunken", "0F 02 00 1C 18"},
        {"set border frame etched", "0F 02 00 1C 1C"},
        {"set border shadow none", "0F 02 00 03 00"},
        {"set border shadow shaded", "0F 02 00 03 01"},
        {"set border shadow solid", "0F 02 00 03 02"},
        {"set border shadow space", "0F 02 00 03 03"},
        {"set border offset horizontal 5", "0F 02 01 01 85"},
        {"set border offset vertical 5", "0F 02 01 02 85"},
        {"set border offset both 5", "0F 02 01 03 85"},
        {"set border shadowbrush colour 5", "0F 02 02 00 85"},
        {"set border shadowbrush color 5", "0F 02 02 00 85"},
        {"set border shadowbrush background 5", "0F 02 02 01 85"},
        {"set border shadowbrush pattern 5", "0F 02 02 02 85"},
        {"set border strength 5", "0F 02 03 85"},
        {"set font colour 5", "0F 03 00 85"},
        {"set font color 5", "0F 03 00 85"},
        {"set font name \"a\"", "0F 03 01 " TA},
        {"set font size 5", "0F 03 02 85"},
        {"set font style \"a\"", "0F 03 03 " TA},
        {"set align default", "0F 04 00"},
        {"set align left", "0F 04 01"},
        {"set align centre", "0F 04 02"},
        {"set align center", "0F 04 02"},
        {"set align right", "0F 04 03"},
        {"set format decimals 5", "0F 05 01 85"},
        {"set format general", "0F 05 00 00"},
        {"set format fixed", "0F 05 00 10"},
        {"set format scientific", "0F 05 00 40"},
        {"set format currency", "0F 05 00 20"},
        {"set format percent", "0F 05 00 30"},
        {"set format date 2", "0F 05 00 50 82"},
        {"set format time 2", "0F 05 00 A0 82"},
        {"set format custom \"a\"", "0F 05 00 E0 " TA},
        {"set symbol colour 5", "0F 06 00 85"},
        {"set symbol color 5", "0F 06 00 85"},
        {"set symbol width 5", "0F 06 01 85"},
        {"set symbol size 5", "0F 06 02 85"},
        {"set symbol shape 5", "0F 06 03 85"},
        {"set view rotation 5", "0F 07 00 85 00"},
        {"set view rotation by 5", "0F 07 00 85 01"},
        {"set view elevation 5", "0F 07 01 85 00"},
        {"set view elevation by 5", "0F 07 01 85 01"},
        {"set view perspective 5", "0F 07 02 85"},
        {"set view centrex 5", "0F 07 03 85"},
        {"set view centrey 5", "0F 07 04 85"},
        {"set negative 5", "0F 08 85"},
        {"set lock on", "0F 09 01"},
        {"set lock off", "0F 09 00"},
        {"set borders \"a\"", "0F 0A " TA},
        // 16 recalculation: 0; 1 block; 2 byte; 3 byte; 4 integer; 5 block,
        // number, integer; 6 integer
        {"recalc", "10 00"},
        {"recalc block A1", "10 01 " RA1},
        {"recalc auto on", "10 02 01"},
        {"recalc auto off", "10 02 00"},
        {"recalc order natural", "10 03 00"},
        {"recalc order columns", "10 03 01"},
        {"recalc order rows", "10 03 02"},
        {"recalc iterations 5", "10 04 85"},
        {"recalc until A1, 1, 5", "10 05 " RA1 " 81 85"},
        {"recalc poll 5", "10 06 85"},
        // 17 sort, 18 table, 19 data, 20 matrix: a sub-code (and for the
        // matrix its parameter byte)
        {"sort", "11 00"},
        {"sort range", "11 01"},
        {"sort keys", "11 02"},
        {"sort keys descending", "11 03"},
        {"sort addkeys", "11 04"},
        {"sort addkeys descending", "11 05"},
        {"table", "12 00"},
        {"table range", "12 01"},
        {"table input1", "12 02"},
        {"table input2", "12 03"},
        {"data database", "13 00"},
        {"data criteria", "13 01"},
        {"data find", "13 02"},
        {"data extract", "13 03"},
        {"data delete", "13 04"},
        {"matrix determinant", "14 00 00"},
        {"matrix invert", "14 01 00"},
        {"matrix multiply", "14 02 00"},
        {"matrix solve", "14 03 00"},
        {"matrix transpose", "14 06 00"},
        // 21 objects: sub-code, option byte (add: the kind), arguments
        {"object add chart \"a\", A1", "15 00 04 " TA " " RA1},
        {"object add line \"a\", \"b\"", "15 00 05 " TA " " TB},
        {"object add arc \"a\", 2", "15 00 06 " TA " 82"},
        {"object add oval \"a\"", "15 00 07 " TA},
        {"object add rectangle \"a\"", "15 00 08 " TA},
        {"object add field \"a\"", "15 00 03 " TA},
        {"object add polygon \"a\", \"b\"", "15 00 09 00 01 " TA " 01 " TB " 00"},
        {"object add polygon closed \"a\"", "15 00 09 01 01 " TA " 00"},
        {"object id 5", "15 01 85"},
        {"object label \"a\"", "15 02 " TA},
        {"object transform scale \"a\"", "15 03 00 " TA},
        {"object transform edges \"a\"", "15 03 01 " TA},
        {"object angles 1, 2", "15 04 81 82"},
        {"object polygon open", "15 05 00"},
        {"object polygon close", "15 05 01"},
        {"object polygon smooth", "15 05 02"},
        {"object polygon unsmooth", "15 05 03"},
        {"object arrows none", "15 06 00"},
        {"object arrows start", "15 06 01"},
        {"object arrows end", "15 06 02"},
        {"object arrows both", "15 06 03"},
        {"object arrowsize 5", "15 07 00 85"},
        {"object fieldclass on", "15 08 01"},
        {"object fieldclass off", "15 08 00"},
        {"object layout automatic", "15 09 00"},
        {"object layout manual", "15 09 01"},
        {"object order back", "15 0A 00"},
        {"object order front", "15 0A 01"},
        {"object group on", "15 0B 01"},
        {"object group off", "15 0B 00"},
        {"object lock on", "15 0C 01"},
        {"object lock off", "15 0C 00"},
        // 22 chart options: sub-code, part byte, operands
        {"chart title cells", "16 01 02"},
        {"chart subtitle cells", "16 02 02"},
        {"chart axis scale linear", "16 04 00 00"},
        {"chart axis scale percent", "16 04 00 01"},
        {"chart axis scale logarithmic", "16 04 00 02"},
        {"chart axis logbase 5", "16 04 00 03 85"},
        {"chart axis autoscale", "16 04 00 04"},
        {"chart axis manual 1, 2, 3, 4", "16 04 00 05 81 82 83 84"},
        {"chart axis display 1", "16 04 01 01"},
        {"chart axis ticks 2", "16 04 02 02"},
        {"chart axis ticklength 5", "16 04 02 04 85"},
        {"chart axis minorgrid thickness 5", "16 04 03 00 85"},
        {"chart axis majorgrid colour 5", "16 04 04 01 00 85"},
        {"chart axis majorgrid color 5", "16 04 04 01 00 85"},
        {"chart axis majorgrid background 5", "16 04 04 01 01 85"},
        {"chart axis majorgrid pattern 5", "16 04 04 01 02 85"},
        {"chart axis titlecells", "16 04 05"},
        {"chart axis titleposition 3", "16 04 06 03"},
        {"chart axis titleangle on", "16 04 07 01"},
        {"chart axis titleangle off", "16 04 07 00"},
        {"chart series add", "16 05 00"},
        {"chart series delete", "16 05 01"},
        {"chart series state 2", "16 05 03 02"},
        {"chart series kind 1", "16 05 04 01"},
        {"chart series slot 5", "16 05 05 85"},
        {"chart series stacked 1", "16 05 06 01"},
        {"chart series valueaxis 1", "16 05 07 01"},
        {"chart series ranges", "16 05 0B"},
        {"chart series labels 32", "16 05 0C 20"},
        {"chart series labelflags 5", "16 05 0D 05"},
        {"chart series smoothing 1", "16 05 0F 01"},
        {"chart series explode 5", "16 05 10 85"},
        {"chart options horizontal 1", "16 06 05 01"},
        {"chart options barwidth 5", "16 06 06 85"},
        {"chart options pieweights block A1", "16 06 07 02 " RA1 ""},
        {"chart options pieweights 1", "16 06 07 01"},
        {"chart options piestart 5", "16 06 08 85"},
        {"chart options piesort 1", "16 06 09 01"},
        {"chart options categorylabels", "16 06 0A"},
        {"chart options seriesnames", "16 06 0B"},
        {"chart options stacking 2", "16 06 0D 02"},
        {"chart options seriesmode 0", "16 06 0E 00"},
        {"chart options categorydepth 5", "16 06 0F 85"},
        {"chart options seriesdepth 5", "16 06 10 85"},
        {"chart options surface mesh thickness 5", "16 06 0C 00 00 85"},
        {"chart options surface box on", "16 06 0C 01 01"},
        {"chart options surface fillbase off", "16 06 0C 02 00"},
        {"chart options surface fill on", "16 06 0C 03 01"},
        {"chart options surface bands on", "16 06 0C 04 01"},
        {"chart options surface steps 5", "16 06 0C 05 85"},
        {"chart options surface contours on", "16 06 0C 06 01"},
        {"chart options surface floorbands on", "16 06 0C 07 01"},
        {"chart options surface floorcontours on", "16 06 0C 08 01"},
        {"chart options surface basedepth 5", "16 06 0C 09 01 85"},
        {"chart options surface nobase", "16 06 0C 09 00"},
        {"chart datapen thickness 5", "16 07 00 00 85"},
        {"chart databrush colour 5", "16 07 01 00 85"},
        {"chart databrush color 5", "16 07 01 00 85"},
        {"chart databrush background 5", "16 07 01 01 85"},
        {"chart databrush pattern 5", "16 07 01 02 85"},
        {"chart floorpen colour 5", "16 09 00 01 00 85"},
        {"chart floorbrush pattern 5", "16 09 01 02 85"},
        {"chart basebrush colour 5", "16 09 02 00 85"},
        {"chart source", "16 0A"},
        {"chart listall", "16 0B"},
        {"chart shading strength 5", "16 0C 01 85"},
        {"chart shading colour 5", "16 0C 00 00 85"},
        // 23 put: a value, then a block with its sheet
        {"put 5, A1", "17 85 " RA1},
        // 25 sizes: axis (1 columns, 0 rows), mode (0 heading, 1 selection,
        // 2 block), [block], size
        {"width heading 5", "19 01 00 85"},
        {"width 5", "19 01 01 85"},
        {"width range A1, 5", "19 01 02 " RA1 " 85"},
        {"height heading 5", "19 00 00 85"},
        {"height 5", "19 00 01 85"},
        {"height range A1, 5", "19 00 02 " RA1 " 85"},
        // 26 window information
        {"window zoom 2", "1A 00 82"},
        {"window move (1,2)", "1A 02 " P12},
        {"window size (1,2)", "1A 03 " P12},
        {"window restore", "1A 04 00"},
        {"window maximise", "1A 04 01"},
        {"window iconify", "1A 04 02"},
        {"window freeze", "1A 06"},
        {"window arrange", "1A 07"},
        {"window type \"a\"", "1A 08 " TA},
        // 27 repaint: 0 u8; 1-2; 3 block; 4; 5 u8; 6 u8; 7 list of ids
        {"repaint painting on", "1B 00 01"},
        {"repaint painting off", "1B 00 00"},
        {"repaint windows", "1B 01"},
        {"repaint front", "1B 02"},
        {"repaint block A1", "1B 03 " RA1},
        {"repaint sheet", "1B 04"},
        {"repaint defer on", "1B 05 01"},
        {"repaint defer off", "1B 05 00"},
        {"repaint highlight on", "1B 06 01"},
        {"repaint highlight off", "1B 06 00"},
        {"repaint objects 1, 2", "1B 07 01 81 01 82 00"},
        // 28 menus. 0 name, marker, capacity; 4 title, marker [kind, marker
        // [marker template, marker ticked, 0]], marker capacity; 8 text, [3
        // number], [1 quick key], form 2 or 4, marker 1 and the command,
        // marker (1 and the ticked command, or 0), end 0
        {"menu bar \"a\"", "1C 00 " TA " 00"},
        {"menu bar \"a\" capacity 5", "1C 00 " TA " 01 85"},
        {"menu dropbar", "1C 01"},
        {"menu findbar \"a\"", "1C 02 " TA},
        {"menu renamebar \"a\"", "1C 03 " TA},
        {"menu list \"a\"", "1C 04 " TA " 00 00"},
        {"menu list \"a\" capacity 5", "1C 04 " TA " 00 01 85"},
        {"menu list \"a\" kind 2", "1C 04 " TA " 01 02 00 00"},
        {"menu list \"a\" kind 4", "1C 04 " TA " 01 04 00 00"},
        {"menu list \"a\" kind 1 capacity 5", "1C 04 " TA " 01 01 00 01 85"},
        {"menu list \"a\" kind 2 template \"b\"", "1C 04 " TA " 01 02 01 01 " TB " 00 00 00"},
        {"menu list \"a\" kind 2 template \"b\" ticked \"a\" capacity 5",
         "1C 04 " TA " 01 02 01 01 " TB " 01 " TA " 00 01 85"},
        {"menu droplist", "1C 05"},
        {"menu findlist \"a\"", "1C 06 " TA},
        {"menu renamelist \"a\"", "1C 07 " TA},
        {"menu item \"a\" command \"b\"", "1C 08 " TA " 02 01 " TB " 00 00"},
        {"menu item \"a\" command \"b\" ticked \"a\"", "1C 08 " TA " 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" submenu \"b\"", "1C 08 " TA " 04 01 " TB " 00 00"},
        {"menu item \"a\" submenu \"b\" ticked \"a\"", "1C 08 " TA " 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 command \"b\"", "1C 08 " TA " 03 85 02 01 " TB " 00 00"},
        {"menu item \"a\" key \"b\" command \"b\"", "1C 08 " TA " 01 " TB " 02 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 submenu \"b\" ticked \"a\"",
         "1C 08 " TA " 03 85 01 86 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" key 6 submenu \"b\"", "1C 08 " TA " 01 86 04 01 " TB " 00 00"},
        {"menu item \"a\" key 6 command \"b\" ticked \"a\"", "1C 08 " TA " 01 86 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 command \"b\" ticked \"a\"", "1C 08 " TA " 03 85 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 submenu \"b\"", "1C 08 " TA " 03 85 04 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 command \"b\"", "1C 08 " TA " 03 85 01 86 02 01 " TB " 00 00"},
        {"menu item \"a\" number 5 key 6 command \"b\" ticked \"a\"",
         "1C 08 " TA " 03 85 01 86 02 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" number 5 key 6 submenu \"b\"", "1C 08 " TA " 03 85 01 86 04 01 " TB " 00 00"},
        {"menu item \"a\" number 5 submenu \"b\" ticked \"a\"", "1C 08 " TA " 03 85 04 01 " TB " 01 " TA " 00"},
        {"menu item \"a\" key 6 submenu \"b\" ticked \"a\"", "1C 08 " TA " 01 86 04 01 " TB " 01 " TA " 00"},
        {"menu separator", "1C 09"},
        {"menu dropitem", "1C 0A"},
        {"menu finditem \"a\"", "1C 0B " TA},
        {"menu renameitem \"a\"", "1C 0C " TA},
        {"menu enable on", "1C 0D 01"},
        {"menu enable off", "1C 0D 00"},
        {"menu tick on", "1C 0E 01"},
        {"menu tick off", "1C 0E 00"},
        {"menu showbar \"a\"", "1C 0F " TA},
        {"menu itemstyle \"a\"", "1C 10 " TA},
        // 29 dialogs: 0 byte [title], rectangle; 1 byte [titles]; 2 rectangle;
        // 3-13; 6 brush part
        {"dialog make (1,2) (3,4)", "1D 00 00 " P12 " " P34},
        {"dialog make titled \"a\", (1,2) (3,4)", "1D 00 01 " TA " " P12 " " P34},
        {"dialog choose every", "1D 01 00"},
        {"dialog choose \"a\", \"b\"", "1D 01 01 01 " TA " 01 " TB " 00"},
        {"dialog place (1,2) (3,4)", "1D 02 " P12 " " P34},
        {"run dialog", "1D 03"},
        {"dialog remove", "1D 04"},
        {"dialog title \"a\"", "1D 05 " TA},
        {"dialog brush colour 5", "1D 06 00 85"},
        {"dialog brush color 5", "1D 06 00 85"},
        {"dialog brush background 5", "1D 06 01 85"},
        {"dialog brush pattern 5", "1D 06 02 85"},
        {"dialog paint", "1D 07"},
        {"dialog default", "1D 08"},
        {"dialog cancel", "1D 09"},
        {"dialog selectall", "1D 0A"},
        {"dialog controls \"a\"", "1D 0B 01 " TA " 00"},
        {"dialog dropcontrols", "1D 0C"},
        {"dialog invalidate", "1D 0D"},
        {"dialog quickkeys show", "1D 0F"},
        {"dialog quickkeys hide", "1D 10"},
        {"dialog quickkeys on", "1D 11"},
        {"dialog quickkeys off", "1D 12"},
        {"dialog autoremove on", "1D 13"},
        {"dialog autoremove off", "1D 14"},
        {"dialog sample 255, 128, 0", "1D 0E 03 02 FF 00 02 80 00 80"},
        // 30 controls: creation by kind (labels or text, the place byte, a
        // block or a rectangle) and the change sub-commands
        {"control add button \"a\", \"b\" at \"a\"", "1E 00 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add button \"a\" within (1,2) (3,4)", "1E 00 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add radio \"a\", \"b\" at \"a\"", "1E 02 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add radio \"a\" within (1,2) (3,4)", "1E 02 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add check \"a\", \"b\" at \"a\"", "1E 03 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add check \"a\" within (1,2) (3,4)", "1E 03 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add listbox \"a\", \"b\" at \"a\"", "1E 07 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add listbox \"a\" within (1,2) (3,4)", "1E 07 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add popdown \"a\", \"b\" at \"a\"", "1E 09 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add popdown \"a\" within (1,2) (3,4)", "1E 09 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add linepicker \"a\", \"b\" at \"a\"", "1E 0D 01 " TA " 01 " TB " 00 01 " TA ""},
        {"control add linepicker \"a\" within (1,2) (3,4)", "1E 0D 01 " TA " 00 00 " P12 " " P34 ""},
        {"control add field at \"a\"", "1E 01 01 " TA ""},
        {"control add field within (1,2) (3,4)", "1E 01 00 " P12 " " P34 ""},
        {"control add scrollbar at \"a\"", "1E 04 01 " TA ""},
        {"control add scrollbar within (1,2) (3,4)", "1E 04 00 " P12 " " P34 ""},
        {"control add slidebar at \"a\"", "1E 05 01 " TA ""},
        {"control add slidebar within (1,2) (3,4)", "1E 05 00 " P12 " " P34 ""},
        {"control add numberwheel at \"a\"", "1E 06 01 " TA ""},
        {"control add numberwheel within (1,2) (3,4)", "1E 06 00 " P12 " " P34 ""},
        {"control add colorpicker at \"a\"", "1E 08 01 " TA ""},
        {"control add colorpicker within (1,2) (3,4)", "1E 08 00 " P12 " " P34 ""},
        {"control add iconbutton at \"a\"", "1E 0A 01 " TA ""},
        {"control add iconbutton within (1,2) (3,4)", "1E 0A 00 " P12 " " P34 ""},
        {"control add patternpicker at \"a\"", "1E 0C 01 " TA ""},
        {"control add patternpicker within (1,2) (3,4)", "1E 0C 00 " P12 " " P34 ""},
        {"control add symbolpicker at \"a\"", "1E 0E 01 " TA ""},
        {"control add symbolpicker within (1,2) (3,4)", "1E 0E 00 " P12 " " P34 ""},
        {"control add textbutton \"a\" at \"b\"", "1E 0B " TA " 01 " TB ""},
        {"control add textbutton \"a\" within (1,2) (3,4)", "1E 0B " TA " 00 " P12 " " P34 ""},
        {"control painted on", "1E 11 00"},
        {"control painted off", "1E 11 01"},
        {"control returnkeys on", "1E 12"},
        {"control returnkeys off", "1E 13"},
        {"control text \"a\"", "1E 14 " TA ""},
        {"control scroller on", "1E 15 00"},
        {"control scroller off", "1E 15 01"},
        {"control selecttext 1, 2", "1E 16 00 81 82"},
        {"control selectline 2", "1E 16 01 82"},
        {"control margin top 5", "1E 17 00 85"},
        {"control margin bottom 5", "1E 17 01 85"},
        {"control margin left 5", "1E 17 02 85"},
        {"control margin right 5", "1E 17 03 85"},
        {"control margin firstindent 5", "1E 17 04 85"},
        {"control margin leftindent 5", "1E 17 05 85"},
        {"control margin rightindent 5", "1E 17 06 85"},
        {"control spacing single", "1E 18 00"},
        {"control spacing double", "1E 18 01"},
        {"control spacing onehalf", "1E 18 02"},
        {"control spacing plus 5", "1E 18 03 85"},
        {"control spacing exactly 5", "1E 18 04 85"},
        {"control find \"a\", \"b\"", "1E 19 00 " TA " " TB ""},
        {"control replace \"a\", \"b\", \"a\"", "1E 19 01 " TA " " TB " " TA ""},
        {"control replaceall \"a\", \"b\", \"a\"", "1E 19 02 " TA " " TB " " TA ""},
        {"control wrap off", "1E 1A 00"},
        {"control wrap on", "1E 1A 01"},
        {"control justify left", "1E 1A 02"},
        {"control justify centre", "1E 1A 03"},
        {"control justify center", "1E 1A 03"},
        {"control justify right", "1E 1A 04"},
        {"control justify full", "1E 1A 05"},
        {"control singlefont on", "1E 1B 00"},
        {"control singlefont off", "1E 1B 01"},
        {"control lockfield on", "1E 1C 00 01"},
        {"control lockfield off", "1E 1C 00 00"},
        {"control mask none", "1E 1C 01 00"},
        {"control mask *", "1E 1C 01 2A"},
        {"control mask #", "1E 1C 01 23"},
        {"control maxlength 5", "1E 1C 02 85"},
        {"control tabs spaces", "1E 1D 02"},
        {"control tabs 5", "1E 1D 01 85"},
        {"control select 2", "1E 1E 82"},
        {"control deselect \"a\"", "1E 23 " TA ""},
        {"control setitems \"a\", \"b\"", "1E 1F 01 " TA " 01 " TB " 00"},
        {"control additems \"a\"", "1E 20 01 " TA " 00"},
        {"control radio select 2", "1E 24 82"},
        {"control radio setitems \"a\", \"b\"", "1E 25 01 " TA " 01 " TB " 00"},
        {"control radio additems \"a\"", "1E 26 01 " TA " 00"},
        {"control radio keep", "1E 27"},
        {"control check keep", "1E 21"},
        {"control check keepall", "1E 22"},
        {"control listbox setitems \"a\"", "1E 4A 01 " TA " 00"},
        {"control listbox additems \"a\"", "1E 4B 01 " TA " 00"},
        {"control listbox select \"a\"", "1E 4C " TA},
        {"control popdown setitems \"a\"", "1E 50 01 " TA " 00"},
        {"control popdown additems \"a\"", "1E 51 01 " TA " 00"},
        {"control popdown select 2", "1E 52 82"},
        {"control entries set \"a\", \"b\"", "1E 96 01 " TA " 01 " TB " 00"},
        {"control entries add \"a\"", "1E 97 01 " TA " 00"},
        {"control sort", "1E 78"},
        {"control unsort", "1E 79"},
        {"control relabel 2, \"a\"", "1E 98 82 " TA ""},
        {"control deselectitems 1, 2", "1E 99 01 81 01 82 00"},
        {"control selectitems 1", "1E 9A 01 81 00"},
        {"control greyitems 1", "1E 9B 01 81 00"},
        {"control range 1, 5", "1E 28 81 85"},
        {"control linestep 1", "1E 29 81"},
        {"control pagestep 5", "1E 2A 85"},
        {"control value 2", "1E 2B 82"},
        {"control thumb fixed", "1E 2C"},
        {"control thumb proportional", "1E 2D"},
        {"control thumb default", "1E 2E"},
        {"control thumb fixedonly", "1E 2F"},
        {"control thumb proportionalonly", "1E 30"},
        {"control sliderange 1, 5", "1E 32 81 85"},
        {"control slidevalue 2", "1E 33 82"},
        {"control intervals 5", "1E 34 85"},
        {"control ticks 5", "1E 35 85"},
        {"control decimals 2", "1E 36 82"},
        {"control wheelrange 1, 5", "1E 3C 81 85"},
        {"control wheelstep 1", "1E 3D 81"},
        {"control wheelvalue 2", "1E 3E 82"},
        {"control wheeldecimals 2", "1E 3F 82"},
        {"control listscroller on", "1E 46"},
        {"control listscroller off", "1E 47"},
        {"control listformats", "1E 48"},
        {"control totop 2", "1E 49 82"},
        {"control listnames", "1E 4D"},
        {"control listtexts 1, 5", "1E 4E 81 85"},
        {"control multiple off", "1E 4F 00"},
        {"control multiple on", "1E 4F 01"},
        {"control multiple fonts", "1E 4F 02"},
        {"control symbol 5", "1E 55 85"},
        {"control symbolcolour 5", "1E 56 85"},
        {"control colour 5", "1E 5A 85"},
        {"control pattern 5", "1E 5B 85"},
        {"control colour1 5", "1E 5C 85"},
        {"control colour2 5", "1E 5D 85"},
        {"control buttontext \"a\"", "1E 5F 00 " TA ""},
        {"control buttontext vertical", "1E 5F 01"},
        {"control buttontext horizontal", "1E 5F 02"},
        {"control linewidth 5", "1E 60 85"},
        {"control linecolour1 5", "1E 61 85"},
        {"control linecolour2 5", "1E 62 85"},
        {"control linepattern 5", "1E 63 85"},
        {"control title \"a\"", "1E 65 " TA ""},
        {"control notitle", "1E 66"},
        {"control label \"a\"", "1E 67 " TA ""},
        {"control nolabel", "1E 68"},
        {"control rename \"a\"", "1E 69 " TA ""},
        {"control inactive", "1E 6A"},
        {"control active", "1E 6B"},
        {"control brush colour 5", "1E 71 00 85"},
        {"control brush color 5", "1E 71 00 85"},
        {"control brush background 5", "1E 71 01 85"},
        {"control brush pattern 5", "1E 71 02 85"},
        {"control font colour 5", "1E 74 00 85"},
        {"control font color 5", "1E 74 00 85"},
        {"control font name \"a\"", "1E 74 01 " TA ""},
        {"control font size 5", "1E 74 02 85"},
        {"control font style \"a\"", "1E 74 03 " TA ""},
        {"control hide", "1E 76"},
        {"control show", "1E 77"},
        {"control dim", "1E 7A"},
        {"control undim", "1E 7B"},
        // 31 timer: 0 start; others a number of seconds
        {"timer start", "1F 00"},
        {"timer until 5", "1F 01 85"},
        {"timer wait 5", "1F 02 85"},
        // 32 help: 0 file; 1 topic, file; 2 command name
        {"help file \"a\"", "20 00 " TA},
        {"help topic 5, \"a\"", "20 01 85 " TA},
        {"help command \"a\"", "20 02 " TA},
        {"help", "20 02 00"},
        // 33 script commands
        {"script load \"a\"", "21 00 " TA},
        {"script savecompiled \"a\", \"b\"", "21 01 " TA " " TB},
        {"script library \"a\"", "21 02 " TA},
        {"script attach \"a\"", "21 03 01 " TA},  // a file name
        {"script attach source \"a\"", "21 03 00 " TA},
        {"script edit \"a\"", "21 04 " TA},
        {"script compile", "21 05"},
        {"script learn on", "21 06 01"},
        {"script learn off", "21 06 00"},
        {"script clearerrors", "21 07"},
        {"script unload \"a\"", "21 08 " TA},
        {"script abortkey on", "21 09 01"},
        {"script abortkey off", "21 09 00"},
        {"script editattached", "21 0A"},
        {"script provider \"a\"", "21 0B " TA},
        {"script stopprovider \"a\"", "21 0C " TA},
        // 34 run, 35 message box, 37 desk rectangle
        {"run \"a\"", "22 " TA},
        {"message \"a\"", "23 " TA},
        {"desk (1,2) (3,4)", "25 " P12 " " P34},
        // 36 drawing: the sub-command, points (a flag and two values), 3-D
        // points (a flag and three), angles, texts
        {"draw viewport (1,2) (3,4)", "24 00 " P12 " " P34 ""},
        {"draw window (1,2) (3,4)", "24 01 " P12 " " P34 ""},
        {"draw stretched (1,2) (3,4)", "24 02 " P12 " " P34 ""},
        {"draw box (1,2,3) (4,5,6)", "24 03 00 81 82 83 00 84 85 86"},
        {"draw stretchedbox (1,2,3) (4,5,6)", "24 04 00 81 82 83 00 84 85 86"},
        {"draw symbol (1,2)", "24 0C " P12 ""},
        {"draw openpolygon", "24 0F"},
        {"draw closepolygon", "24 10"},
        {"draw droppolygon", "24 11"},
        {"draw moveto (1,2)", "24 12 " P12 ""},
        {"draw lineto (1,2)", "24 13 " P12 ""},
        {"draw moveto3d (1,2,3)", "24 14 00 81 82 83"},
        {"draw lineto3d (1,2,3)", "24 15 00 81 82 83"},
        {"draw spline (1,2)", "24 16 " P12 ""},
        {"draw splineto (1,2)", "24 17 " P12 ""},
        {"draw spline3d (1,2,3)", "24 18 00 81 82 83"},
        {"draw splineto3d (1,2,3)", "24 19 00 81 82 83"},
        {"draw rectangle frame (1,2) (3,4)", "24 1A " P12 " " P34 ""},
        {"draw rectangle fill (1,2) (3,4)", "24 1B " P12 " " P34 ""},
        {"draw rectangle paint (1,2) (3,4)", "24 1C " P12 " " P34 ""},
        {"draw roundrect frame (1,2) (3,4)", "24 1D " P12 " " P34 ""},
        {"draw roundrect fill (1,2) (3,4)", "24 1E " P12 " " P34 ""},
        {"draw roundrect paint (1,2) (3,4)", "24 1F " P12 " " P34 ""},
        {"draw oval frame (1,2) (3,4)", "24 20 " P12 " " P34 ""},
        {"draw oval fill (1,2) (3,4)", "24 21 " P12 " " P34 ""},
        {"draw oval paint (1,2) (3,4)", "24 22 " P12 " " P34 ""},
        {"draw segment frame (1,2) (3,4), 5, 6", "24 23 " P12 " " P34 " 85 86"},
        {"draw segment fill (1,2) (3,4), 5, 6", "24 24 " P12 " " P34 " 85 86"},
        {"draw pie frame (1,2) (3,4), 5, 6", "24 25 " P12 " " P34 " 85 86"},
        {"draw pie fill (1,2) (3,4), 5, 6", "24 26 " P12 " " P34 " 85 86"},
        {"draw pie paint (1,2) (3,4), 5, 6", "24 27 " P12 " " P34 " 85 86"},
        {"draw polygon frame", "24 28"},
        {"draw polygon fill", "24 29"},
        {"draw polygon paint", "24 2A"},
        {"draw saveclip", "24 2B"},
        {"draw restoreclip", "24 2C"},
        {"draw clip (1,2) (3,4)", "24 2D " P12 " " P34 ""},
        {"draw unclip (1,2) (3,4)", "24 2E " P12 " " P34 ""},
        {"draw text \"a\"", "24 33 " TA ""},
        {"draw border (1,2) (3,4)", "24 34 " P12 " " P34 ""},
        {"draw arrow (1,2) (3,4)", "24 35 " P12 " " P34 ""},
        {"draw arc frame (1,2) (3,4), 5, 6", "24 36 " P12 " " P34 " 85 86"},
        {"draw arc fill (1,2) (3,4), 5, 6", "24 37 " P12 " " P34 " 85 86"},
        // 38 international settings: 0-5 number, text; 6-10, 12 text; 11
        // byte; 13 two texts
        {"international decimal \"a\"", "26 06 " TA},
        {"international thousands \"a\"", "26 07 " TA},
        {"international separator \"a\"", "26 08 " TA},
        {"international currencybefore \"a\"", "26 09 " TA},
        {"international currencyafter \"a\"", "26 0A " TA},
        {"international dateorder mdy", "26 0B 00"},
        {"international dateorder dmy", "26 0B 01"},
        {"international dateorder ymd", "26 0B 02"},
        {"international commandseparator \"a\"", "26 0C " TA},
        {"international fontmap \"a\", \"b\"", "26 0D " TA " " TB},
        // 39 sound: 0 name; 1 name, duration, text
        {"sound \"a\"", "27 00 " TA},
        {"sound named \"a\", 5, \"b\"", "27 01 " TA " 85 " TB},
    };
    // Spells a raw byte the way the expected strings do. The loops need it because the command
    // line carries a number in decimal while the bytes carry it in hex: 10 is typed as "10" but
    // expected as "0A".
    auto h2 = [](int v) {
        // Two digits and the terminating null fill the buffer exactly. The largest value passed in
        // this function is 64, giving "40". Anything above 255 would need a third digit, which
        // snprintf would cut off, so 256 would wrongly read "10".
        char b[3];
        // Zero padding and capital letters are both required, because the comparison is made on
        // text: 5 must give "05" and 13 must give "0D", not "5" or "0d".
        snprintf(b, sizeof b, "%02X", v);
        // The buffer dies with the call, so the digits are copied into a string before returning.
        return std::string(b);
    };
    // Raw bytes written as digits: the byte itself.
    for (int d = 0; d <= 18; d++) {
        // The same number is spelled twice, D in decimal for the command and X in hex for the
        // bytes. Running from 0 to 18 passes both places where the spellings part: 10 gives "0A"
        // and 16 gives "10". A compiler that copied the decimal digits into the byte would pass
        // for 0 to 9 and fail from there on.
        std::string D = std::to_string(d), X = h2(d);
        // The number is stored as it is, not as 0x80 + d: "print header 5" ends in 05, where an
        // encoded argument would end in 85. For 18 the row is "03 04 12".
        r.push_back({"print header " + D, "03 04 " + X});
        // Header and footer differ only in the sub-command, 04 against 06. The codes 05 and 07
        // between and after them belong to "headercells" and "footercells" in the table above.
        r.push_back({"print footer " + D, "03 06 " + X});
        // The second byte is the replace byte, 1 for a plain "select", and 03 is the kind of
        // selection. The audit flags go into one raw byte, so "select audit 12" ends in 0C.
        r.push_back({"select audit " + D, "08 01 03 " + X});
        r.push_back({"select special " + D, "08 01 06 " + X});
        // The word "add" changes nothing but the replace byte, which becomes 00. The kind and the
        // number after it stay as in the plain form, which is why the two variants are generated
        // side by side from the same X.
        r.push_back({"select add audit " + D, "08 00 03 " + X});
        r.push_back({"select add special " + D, "08 00 06 " + X});
        // For the other matrix commands in the table the third byte is a fixed 00. Here it carries
        // the number from the command line, so "matrix regression 3" gives 14 04 03.
        r.push_back({"matrix regression " + D, "14 04 " + X});
        r.push_back({"matrix distribution " + D, "14 05 " + X});
        // Window commands mix both kinds of number. The tool number is a raw byte, so 2 gives "1A
        // 01 02", while "window zoom 2" in the table gives "1A 00 82".
        r.push_back({"window tool " + D, "1A 01 " + X});
        r.push_back({"window automove " + D, "1A 09 " + X});
        // Two raw bytes follow the sub-code 02: the on or off state first and the flag number
        // second. "set format flag on 7" is therefore 0F 05 02 01 07, and exchanging the last two
        // would still look plausible for small numbers.
        r.push_back({"set format flag on " + D, "0F 05 02 01 " + X});
        // Switching a flag off keeps the flag number and changes only the state byte to 00, so
        // "set format flag off 7" gives 0F 05 02 00 07.
        r.push_back({"set format flag off " + D, "0F 05 02 00 " + X});
    }
    // Chart types 0-20, title positions 0-5, legend positions 0-3 and 5.
    for (int d = 0; d <= 20; d++) {
        // One loop serves three ranges of different length. It runs as far as the longest, the
        // chart types, and the conditions below stop the shorter ranges early.
        std::string D = std::to_string(d), X = h2(d);
        // The type is a raw byte after part 00, so the last row, "chart type 20", expects 16 00
        // 14.
        r.push_back({"chart type " + D, "16 00 " + X});
        // Titles and subtitles take the positions 0 to 5 without a gap, which gives six rows for
        // each of them.
        if (d <= 5) {
            // The second byte names the element, 01 for the title and 02 for the subtitle, and the
            // third names the part, 00 for its position. "chart title position 3" is 16 01 00 03.
            r.push_back({"chart title position " + D, "16 01 00 " + X});
            r.push_back({"chart subtitle position " + D, "16 02 00 " + X});
        }
        // The legend has element code 03 and no row for position 4, so the loop adds five rows: 0,
        // 1, 2, 3 and 5. Merging this line into the block above would add an expectation for 4.
        if (d <= 5 && d != 4) r.push_back({"chart legend position " + D, "16 03 00 " + X});
    }
    // Pick part codes 0-8; series (4) and axes (6) all, or by index, axes
    // as titles.
    for (int d = 0; d <= 8; d++) {
        // The part number is typed in decimal and stored as a raw byte after the list of objects.
        // In each of these rows the list holds the single value 5, written 01 85 00: a 1 before
        // the item, the item, and the closing 0.
        std::string D = std::to_string(d), X = h2(d);
        // Two part codes need more bytes even when no index is typed. Series get 01, meaning all
        // of them. Axes get 01 for all and then 00 because "titles" was not asked for. The other
        // codes end with the part byte. The blank at the start of each tail is needed because it
        // is appended directly to the hex digits.
        std::string tail = d == 4 ? " 01" : d == 6 ? " 01 00" : "";
        // For part 6 the pieces join to 09 01 04 01 85 00 06 01 00: group, replace byte, kind
        // "named", the list with 5, the part, and the two tail bytes. For part 2 the row ends
        // right after the 02.
        r.push_back({"pick named 5 part " + D, "09 01 04 01 85 00 " + X + tail});
        r.push_back({"pick add named 5 part " + D, "09 00 04 01 85 00 " + X + tail});
    }
    // Runs the indexed and titled forms once as a plain "pick" and once as "pick add". The
    // trailing blank inside "add " keeps the words apart, and the empty string leaves no double
    // blank in the plain form.
    for (const char *add : {"", "add "}) {
        // The test on *add looks at the first character. For the empty string that is the
        // terminating null, so the replace byte is "01"; for "add " it is the letter a, giving
        // "00". P ends in a blank so that the part number can follow at once, while B has none
        // because the byte strings below begin with one.
        std::string P = std::string("pick ") + add + "named 5 part ", B = std::string("09 ") + (*add ? "00" : "01");
        // With an index the "all" byte turns to 00 and a list takes its place: 01 82 01 83 00
        // holds the series 2 and 3. The part code 4 is raw, whereas the indices are encoded
        // numbers.
        r.push_back({P + "4 index 2, 3", B + " 04 01 85 00 04 00 01 82 01 83 00"});
        // The two zeros at the end have different jobs. The first closes the index list 01 82, and
        // the second says that the axes themselves are meant and not their titles. Dropping one of
        // them would shift everything a reader takes after it.
        r.push_back({P + "6 index 2", B + " 04 01 85 00 06 00 01 82 00 00"});
        // Only the last byte changes when "titles" is added, from 00 to 01. The list still needs
        // its own closing 00 before it.
        r.push_back({P + "6 index 2 titles", B + " 04 01 85 00 06 00 01 82 00 01"});
        // Without an index no list is written at all: 06 for the axes, 01 for all of them, 01 for
        // their titles. Together with the plain "part 6" rows above, each combination of index and
        // titles is covered for axes.
        r.push_back({P + "6 titles", B + " 04 01 85 00 06 01 01"});
    }
    // The raw numbers of the chart options, each through its range.
    const struct {
        // Both strings are unfinished. The command lacks its number and the bytes lack their last
        // byte, and the loop below adds a blank and the value to each. They point at string
        // literals, so nothing has to be freed.
        const char *words, *bytes;
        // The values are listed one by one because not every range is a plain run: the series
        // labels take 0, 16, 32 and 64. Each value must fit one byte, since h2 writes two digits.
        std::vector<int> values;
    } ranges[] = {
        {"chart axis display", "16 04 01", {0, 1, 2, 3}},
        {"chart axis ticks", "16 04 02", {0, 1, 2, 3}},
        {"chart axis titleposition", "16 04 06", {0, 1, 2, 3, 4, 5}},
        {"chart series state", "16 05 03", {0, 1, 2, 3, 4}},
        {"chart series kind", "16 05 04", {0, 1, 2, 3}},
        {"chart series stacked", "16 05 06", {0, 1}},
        {"chart series valueaxis", "16 05 07", {0, 1}},
        {"chart series labels", "16 05 0C", {0, 16, 32, 64}},
        {"chart series labelflags", "16 05 0D", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"chart series smoothing", "16 05 0F", {0, 1}},
        {"chart options horizontal", "16 06 05", {0, 1}},
        {"chart options pieweights", "16 06 07", {0, 1}},
        {"chart options piesort", "16 06 09", {0, 1, 2}},
        {"chart options stacking", "16 06 0D", {0, 1, 2}},
        {"chart options seriesmode", "16 06 0E", {0, 1, 2, 3}},
    };
    // Gives one row for each value, typed in decimal and expected as a raw hex byte. "chart series
    // labels 64" must become 16 05 0C 40, and "chart series labelflags 15" must become 16 05 0D
    // 0F. Adding a value to a list above is enough to add its row.
    for (const auto &g : ranges)
        for (int v : g.values) r.push_back({std::string(g.words) + " " + std::to_string(v), std::string(g.bytes) + " " + h2(v)});
    // Crosses the kinds 0 to 3 with six combinations of template, ticked text and capacity. A
    // ticked text appears only together with a template, because its marker lies inside the
    // template's group of bytes. Kind 4 has a row only in the table, without these options.
    for (int k = 0; k <= 3; k++) {
        std::string D = std::to_string(k), X = h2(k);
        // After the title come 01 and the kind, 01 to open the template group, 01 and the template
        // text, 00 for no ticked text, 00 to close the group, then 01 85 for the capacity. The two
        // zeros in a row are thus an absent option and an end mark, not one padding value.
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" capacity 5",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 00 00 01 85"});
        // Here the ticked text is present, so its marker is 01 followed by the text. Of the final
        // two zeros the first closes the template group and the second says that no capacity
        // follows.
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" ticked \"a\"",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 01 " TA " 00 00"});
        // Without a template the whole group shrinks to a single 00 marker, with no closing byte
        // of its own. The second 00 is the absent capacity. For kind 3 the bytes after the title
        // are 01 03 00 00.
        r.push_back({"menu list \"a\" kind " + D, "1C 04 " TA " 01 " + X + " 00 00"});
        // Only the last marker differs from the plain form: 01 announces the capacity and 85 is
        // the encoded 5. The kind before it remains a raw byte, so both ways of writing a number
        // occur in one command.
        r.push_back({"menu list \"a\" kind " + D + " capacity 5", "1C 04 " TA " 01 " + X + " 00 01 85"});
        // The fullest form. With all options present the only 00 marker after the title is the one
        // that closes the template group, which sits between the ticked text and the capacity
        // marker.
        r.push_back({"menu list \"a\" kind " + D + " template \"b\" ticked \"a\" capacity 5",
                     "1C 04 " TA " 01 " + X + " 01 01 " TB " 01 " TA " 00 01 85"});
        // Three zeros end this form, each with its own meaning: no ticked text, end of the
        // template group, no capacity. Leaving out any of them would make the row one byte short.
        r.push_back({"menu list \"a\" kind " + D + " template \"b\"", "1C 04 " TA " 01 " + X + " 01 01 " TB " 00 00 00"});
    }
    // The first number of this command is not an argument but becomes the sub-command itself. Its
    // range ends at 5 because sub-command 6 is already "international decimal" in the table.
    for (int k = 0; k <= 5; k++) {
        std::string D = std::to_string(k), X = h2(k);
        // The two numbers are written differently: k as the raw second byte, 5 as the encoded 85.
        // For k = 3 the row is 26 03 85 00 01 61.
        r.push_back({"international dateformat " + D + " 5, \"a\"", "26 " + X + " 85 " TA});
    }
    // Window parts by the bit number of the view flags.
    const char *parts[] = {"cells",  "drawings", "titlerows", "editbar",      "tools",         "grid",   "titlegrid",
                           "headlines", "values", "controls", "fields", "titlecolumns", "formulafields", "headings"};
    // The position of a word in the array is its expected bit number, so reordering the names
    // changes the expected bytes. The bound 14 is written out and must equal the number of names:
    // a larger one would read past the array, a smaller one would leave the last parts untested.
    for (int b = 0; b < 14; b++) {
        // The third byte is the state, 01 for show, and the bit number follows as a raw byte.
        // "window show grid" gives 1A 05 01 05, and "window show headings", the last entry, gives
        // 1A 05 01 0D.
        r.push_back({std::string("window show ") + parts[b], "1A 05 01 " + h2(b)});
        // Hiding keeps the same bit number and only clears the state byte, so "window hide grid"
        // gives 1A 05 00 05.
        r.push_back({std::string("window hide ") + parts[b], "1A 05 00 " + h2(b)});
    }
    // Frames of the chart's titles and legend: a border sub-argument.
    const struct {
        // Each entry holds the end of a command and the bytes for that end alone. The same endings
        // and bytes follow "set border" and its 0F 02 in the table above, so a change to the
        // border encoding has to be made in both places.
        const char *words, *bytes;
    } borders[] = {
        {"frame none", "00 1C 00"},          {"frame single", "00 1C 04"},     {"frame double", "00 1C 08"},
        {"frame thickinner", "00 1C 0C"},    {"frame thickouter", "00 1C 10"}, {"frame button", "00 1C 14"},
        {"frame sunken", "00 1C 18"},        {"frame etched", "00 1C 1C"},     {"shadow none", "00 03 00"},
        {"shadow shaded", "00 03 01"},       {"shadow solid", "00 03 02"},     {"shadow space", "00 03 03"},
        {"offset horizontal 5", "01 01 85"}, {"offset vertical 5", "01 02 85"}, {"offset both 5", "01 03 85"},
        {"shadowbrush colour 5", "02 00 85"}, {"shadowbrush color 5", "02 00 85"},
        {"shadowbrush background 5", "02 01 85"}, {"shadowbrush pattern 5", "02 02 85"},
        {"strength 5", "03 85"},
    };
    // Puts each border ending behind three prefixes, one for each chart element that has a frame.
    // With twenty endings this gives sixty rows.
    for (auto &b : borders) {
        // The word "frame" can stand twice, first as the part of the title and then as the border
        // property: "chart title frame frame single" expects 16 01 01 00 1C 04. The third byte,
        // 01, selects the frame, where 00 selects the position and 02 the cells.
        r.push_back({std::string("chart title frame ") + b.words, std::string("16 01 01 ") + b.bytes});
        // The subtitle has element code 02 and is otherwise identical, so a mismatch in these rows
        // alone points at the subtitle's branch of the command tree and not at the border
        // encoding.
        r.push_back({std::string("chart subtitle frame ") + b.words, std::string("16 02 01 ") + b.bytes});
        // The legend has element code 03. Its frame part is 01, as for the two titles, so "chart
        // legend frame strength 5" gives 16 03 01 03 85.
        r.push_back({std::string("chart legend frame ") + b.words, std::string("16 03 01 ") + b.bytes});
    }
    return r;
}

using ConformanceTest = ScriptTest;

// Checks two directions at once. Each row must compile to its bytes, and each terminal node of the
// command tree must be the end point of at least one row. The second check is what keeps the list
// complete: a form added to the tree without a row makes this test fail even though the existing
// rows still pass.
TEST_F(ConformanceTest, EveryFormCompilesToItsHandlersBytes) {
    // Holds indices into thecmd.nodes. Several rows may end at the same node, for instance when
    // only a number differs, and the set counts such a node once.
    std::set<u16> reached;
    for (const row &r : rows()) {
        // A failed expectation does not stop the loop, so one run reports all mismatching rows.
        // The command is added to the message because many rows are generated and their text
        // cannot be found in the source. A line that does not compile yields a text such as "error
        // 4" in place of the bytes, which shows up as an ordinary mismatch.
        EXPECT_EQ(compile(r.line.c_str()), r.bytes) << r.line;
        // Both p_err and compline_terminal describe the compilation just made, so they must be
        // read before the next row is compiled. After an error the node is not counted. A row that
        // compiles to wrong bytes still counts as reaching its node, so the two checks report
        // different faults.
        if (!p_err) reached.insert(compline_terminal);
    }
    // Filled in ascending order of index, so its first entry is the lowest unreached node.
    std::vector<u16> missing;
    // Walks the whole node table and looks only at nodes whose word carries the CN_TERMINAL bit.
    // The other nodes are inner steps of a command and cannot be the end of a line, so they are
    // not expected among the reached ones.
    for (u16 i = 0; i < thecmd.nnodes; i++)
        if ((thecmd.nodes[i].word & CN_TERMINAL) && !reached.count(i)) missing.push_back(i);
    // The message gives the count and the index of the first unreached node. The index has to be
    // looked up in thecmd.nodes to learn which form lacks a row. A row that failed with an error
    // above can cause a second report here, so the mismatches are best dealt with first.
    EXPECT_TRUE(missing.empty()) << missing.size() << " terminal nodes are reached by no row, the first "
                                 << (missing.empty() ? 0 : missing[0]);
}

// The fixed command lines of the message file and the text table compile.
TEST_F(ConformanceTest, FixedLinesCompile) {
    // This local array hides the function rows() inside the test. Its lines are copies of texts
    // the program uses, kept together with their bytes, and the numbers beside them say where each
    // text comes from.
    const struct {
        // Plain pointers are enough here because each string is a literal. The capitals in "Cut",
        // "Paste" and "Clear" are deliberate parts of the expectation: they must give the same
        // bytes as the lower-case commands in the first test, 06 00, 06 02 00 and 07 00.
        const char *line, *bytes;
    } rows[] = {
        {"open \"Startup.scv\"", "00 03 00 0B 53 74 61 72 74 75 70 2E 73 63 76"},  // message 11
        {"open \"a\"", "00 03 " TA},                                                  // message 12 + a name
        {"copy", "06 01"},                                                            // 13
        {"undo", "05"},                                                               // 69
        {"select last cell", "08 01 0C"},                                                // 70
        {"run dialog", "1D 03"},                                                      // 72 (after its "@")
        {"help", "20 02 00"},                                                         // 75
        {"quit", "04 00"},                                                            // 169
        {"close", "01 00"},                                                           // texts 105, 1264
        {"window \"a\"", "08 00 09 " TA},                                                // text 1050
        {"Cut", "06 00"},                                                             // 1248
        {"Paste", "06 02 00"},                                                        // 1249
        {"Clear", "07 00"},                                                           // 1250
    };
    // Compares the bytes as the first test does but keeps no record of nodes, since completeness
    // is settled there. The command is printed on a mismatch.
    for (auto &r : rows) EXPECT_EQ(compile(r.line), r.bytes) << r.line;
    // "@call DG:DGFind()" (message 71) is no command: "call" is statement
    // word 18, the evaluation of an expression.
    EXPECT_EQ(compile("call \"a\""), "error 4");
    // Fetches five of the texts by number from the running program and does not rely on the copies
    // above. If a text is changed so that it no longer compiles, the copies would still pass and
    // only this loop would notice.
    for (u16 n : {105, 1264, 1248, 1249, 1250}) {
        char t[LSTR_BUF];
        // Has to come before the compilation, because the buffer is declared without a value and
        // gets its text from this call.
        cbufmess(n, t);
        // Success is a result other than zero. Only the fact that the text compiles is checked
        // here, and the bytes are covered by the copies in the array above. The message prints
        // both the number and the text, so a changed wording can be recognised at once.
        EXPECT_NE(compcmdline(t), 0) << n << ": " << t;
    }
}

}  // namespace
