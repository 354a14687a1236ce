// A worksheet as text: everything the cell operations and their undo may
// change (rows and cells, counts, formula records, names, the stored
// blocks, size runs), so that two states compare as strings. Formulas are
// shown by their code, so that equal sheets whose formula records sit in
// other slots compare equal.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lstr_util.h"

inline std::string sheetdump(wsrec *ws) {
    std::string s;
    char buf[128];
    // The old cell a pending cell-entry undo keeps is counted, but not shown.
    u32 kept = undo == UNDO_ENTRY && undoblk.ws == ws->serial && undoentryitem.flags ? 1 : 0;
    snprintf(buf, sizeof buf, "last %d cells %u uses %u\n", ws->lastrow, ws->ncells - kept, ws->nformuses);
    s += buf;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        snprintf(buf, sizeof buf, "row %d: %d-%d", r, rp->c1, rp->c2);
        s += buf;
        for (s32 c = rp->c1; c <= rp->c2; c++) {
            const cellrec &k = *rp->cell(s16(c));
            // Formula cells by their code (slots may differ), value cells
            // without their recalculation-order bookkeeping.
            snprintf(buf, sizeof buf, " [%u %u %u %u]", k.flags & ~(CF_ORDER | CF_ORDERING), k.marks, k.fmt, k.style);
            s += buf;
            if ((k.flags & CF_FORMULA) && k.formula < ws->nforms && ws->forms[k.formula])
                s += "=" + std::string(reinterpret_cast<const char *>(ws->forms[k.formula]->code()), ws->forms[k.formula]->len) + ";";
            if (cellkind(&k) == CK_LTEXT) s += S(k.v.ltext);
            else s.append(reinterpret_cast<const char *>(k.v.raw), 8);
        }
        s += "\n";
    }
    std::vector<std::string> forms;
    for (u32 i = 0; i < ws->nforms; i++)
        if (ws->forms[i] && ws->forms[i]->uses)
            forms.push_back(std::string(reinterpret_cast<const char *>(ws->forms[i]->code()), ws->forms[i]->len) + "*" +
                            std::to_string(ws->forms[i]->uses));
    std::sort(forms.begin(), forms.end());
    for (auto &f : forms) s += f + "|";
    s += "\nnames:";
    for (u32 i = 0; i < ws->nnames; i++) {
        const namerec *n = ws->names[i];
        if (!n) {
            s += " -";
            continue;
        }
        u32 len = n->codelen1 ? u32(n->codelen1 - 1) : 0;
        s += " " + S(n->name()) + "=" + std::string(reinterpret_cast<const char *>(n->code()), len);
    }
    s += "\nblocks:";
    for (const blk *b : {&ws->prtblk, &ws->dbblk, &ws->critblk, &ws->sortblk, &ws->tblblk, &ws->in1blk, &ws->in2blk,
                         &ws->distblk, &ws->binblk, &ws->testblk}) {
        snprintf(buf, sizeof buf, " %d:%d,%d:%d", b->r1, b->r2, b->c1, b->c2);
        s += buf;
    }
    s += "\nsizes:";
    for (s16 i = 0; ws->rowsz && i < ws->nrowsz; i++) s += " r" + std::to_string(s16(ws->rowsz[i].last)) + "," + std::to_string(ws->rowsz[i].twips);
    for (s16 i = 0; ws->colsz && i < ws->ncolsz; i++) s += " c" + std::to_string(s16(ws->colsz[i].last)) + "," + std::to_string(ws->colsz[i].twips);
    s += "\n";
    return s;
}
