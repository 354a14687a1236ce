// Copy: the cells of a source block repeated across and down a destination
// block, in the same worksheet or into another one.
#pragma once
#include "engine/sheet.h"

struct namerec;

enum { ERR_DESTOUTSIDE = 1004, ERR_BLOCKSOVERLAP = 1005 };
enum { NOREMAP = 65535 };

// Copies (source rows, source columns) of the source sheet onto
// (destination rows, destination columns) of the destination sheet with
// the copy type (CT_..., engine/cells.h); blocks as packed pairs. A
// one-cell destination takes the source's size. 1 on success, 0 on failure
// or when there was nothing to do.
u16 sscopy(u32 srows, u32 scols, wsrec *sws, u32 drows, u32 dcols, wsrec *dws, s16 type);
// Copy right (flag 0) or copy down (flag 1) over the selection of the
// current sheet window. The result of the last copy (1 when none was
// needed).
u16 sscopyrtdn(s16 flag);

// Carrying over between sheets (the source block and sheets of the copy
// under way).
u16 copystuff(wsrec *sws, const blk &sb, wsrec *dws, s16 type);
void decstuffcounts(wsrec *sws, s16 type);
// Remaps the names, other-sheet references and imported script names of
// the code (len bytes) from the source sheet to the destination sheet, in
// place. 1, or 0 on failure.
u16 fixform(u8 *code, u32 len, wsrec *sws, wsrec *dws);
// Finds a name of the record's text in the sheet (case ignored) or adds
// one made from the record (its code remapped from the source sheet of the
// copy under way); the index in thenamenr. 1, or 0 on failure.
u16 ssgetnamenr(wsrec *ws, namerec *nr);
extern u16 thenamenr;

void copy_reset();
