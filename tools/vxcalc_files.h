// vxcalc's file options: opening a worksheet file before the entries,
// saving after them, and the reports of a sheet's settings and cells.
#pragma once
#include <string>
#include <vector>

#include "engine/sheet.h"

struct vxfileopts {
    const char *open = nullptr;                        // --open FILE
    std::vector<std::pair<int, std::string>> saves;    // --save KIND FILE
    const char *pwfile = nullptr;                      // --password-file FILE
    const char *answers = nullptr;                     // --answers FILE
    bool norecalc = false, quiet = false, info = false, cellinfo = false;
    double reading = 0, writing = 0;                   // seconds, for --time
    bool warned = false;  // an open or save left something out: exit status 5
};
extern vxfileopts vxfiles;

// Takes the file option at argv[i] and its values: 1 when it was one (i
// is left on its last value), 0 when it is none of them, -1 when it is
// malformed (a missing value or an unknown save kind).
int vxfileoption(int argc, char **argv, int &i);
// The usage lines of the file options.
extern const char *const vxfileusage;
// Hands the answers of the password file to the dialog layer. 0 when it
// cannot be read.
bool vxloadpasswords();
// Hands the lines of the answers file to the dialog layer's answers (and
// loads the dialog library that asks the questions). 0 when it cannot be
// read.
bool vxloadanswers();
// Opens the --open file as the sheet; null after "CODE<TAB>text" on
// standard error.
wsrec *vxopen();
// Saves the sheet as every --save asks; false after "CODE<TAB>text".
bool vxsaveall(wsrec *ws);
// The lines of --info.
std::string vxinfo(wsrec *ws);
// The further fields of a cell for --cellinfo (each with its tab).
std::string vxcellinfo(const cellrec *cell);
