// What a save in a foreign format cannot keep, counted before the save,
// and the question that offers this program's own format instead.
#pragma once
#include <string>

#include "lib/vxtypes.h"

struct wsrec;

struct savelosses {
    u32 objects = 0;    // drawings and pictures
    u32 charts = 0;
    u32 controls = 0;
    u32 scripts = 0;    // the sheet's own script
    u32 formats = 0;    // cells whose number format the file has no field for
    u32 styles = 0;     // cells with fonts, colours or borders it cannot hold
    u32 formulas = 0;   // formulas it cannot write: their values are saved
    u32 letters = 0;    // letters outside its character set
    u32 pastedge = 0;   // cells past its last row or column
    u32 placeholders = 0;  // texts that lost letters when the file was read
    u32 emptytexts = 0;    // empty texts, which DIF and text write as empty cells
    double cells = 0;   // the cells of a rectangle too large to be useful
    bool any() const {
        return objects || charts || controls || scripts || formats || styles || formulas || letters || pastedge || placeholders || emptytexts || cells;
    }
};

// The rectangle of a DIF save that is asked about first.
enum : u32 { DIF_MAXCELLS = 1000000 };

// What a save of the sheet in the type (1 DIF, 2 WKS, 3 WK1, 4 text,
// 5 SYLK) cannot keep.
savelosses savesurvey(wsrec *ws, u8 type);
// The kinds and counts, joined for the question ("objects: 2, ...").
std::string savelosslist(const savelosses &l);
// The name with its extension replaced by .wkv (length-prefixed, at most
// 255 characters).
void wkvname(clstr name, lstr out);

// Set while a save goes on after the question was answered: the writers'
// own size questions are taken as answered.
extern u16 saveasked;
// Set by the last foreign save when it dropped something, so that the
// sheet still counts as changed.
extern u16 savedropped;
