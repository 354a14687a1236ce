// Worksheet records: creating, chaining and freeing worksheets, and the
// sheet-window operations of the engine.
#include "engine/sheet.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/extref.h"
#include "engine/fixref.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "files/files.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/resources.h"
#include "shell/wind.h"

// Creates worksheet records, keeps the open ones in a list and tears them down again, together
// with the windows that show them. A sheet is allocated, bound to its file, optionally given
// defaults and then linked at the head of firstws. The failure paths hand a half-built record to
// free_ws, so every table there must cope with being absent. Closing a window frees the sheet only
// when no other window shows it. The globals www and psswin name the current sheet and window, and
// have to be cleared or chosen anew before anything uses a freed record.
wsrec *firstws;
wsrec *www;
s16 rrr, ccc;

namespace {

u32 lastserial;

// Serial 0 means no sheet, so the counter steps from 0xFFFFFFFF to 1.
u32 newserial() {
    if (++lastserial == 0) lastserial = 1;
    return lastserial;
}

const uchar emptystr[1] = {0};

// Only r1 marks a block as absent; the other three fields keep their old values and must not be
// read without testing r1 first.
void setnone(blk *b) { b->r1 = BLK_NONE; }

// Fills the defaults of a new sheet; 0 when memory ran out.
u16 setdefaults(wsrec *ws) {
    ws->font = defappfont;
    ws->font.style |= FONT_BOLD;
    // The assignment above copied the pointer to the application font's name. It is cleared before
    // the first allocation can fail, or free_ws would free a name the sheet does not own.
    ws->font.name = nullptr;
    // The interval is in days: 1/288 of a day is 5 minutes.
    ws->saveevery = 1.0 / 288.0;
    if (!(ws->savename = stralloc(getmess(1280)))) return 0;
    if (!(ws->font.name = stralloc(defappfont.name ? defappfont.name : emptystr))) return 0;
    if (!(ws->styles = static_cast<stylerec *>(erralloc(sizeof(stylerec))))) return 0;
    // Counted as soon as the table exists, so that free_ws also releases the names of style 0 if a
    // later allocation fails.
    ws->nstyles = 1;
    if (!(ws->styles[0].fontname = stralloc(defappfont.name ? defappfont.name : emptystr))) return 0;
    if (!(ws->colsz = static_cast<sizerun *>(erralloc(2 * sizeof(sizerun))))) return 0;
    if (!(ws->rowsz = static_cast<sizerun *>(erralloc(2 * sizeof(sizerun))))) return 0;
    stylerec *s0 = &ws->styles[0];
    s0->pattern = defbgbrush;
    s0->negcolour = redrgb;
    s0->textcolour = defappfont.color;
    s0->points = defappfont.size;
    s0->fstyle = defappfont.style;
    s0->fmttext = nullptr;
    s0->uses = 0;
    ws->bgbrush = defbgbrush;
    ws->view[VIEW_ZOOM] = 100;
    ws->gridwidth = 5;
    ws->hdpen = ws->titlepen = ws->gridpen = ws->brkpen = defpen;
    ws->gridpen.color = drsetpattern(ws->gridpen.color, 4);
    ws->brkpen.color = drsetpattern(ws->brkpen.color, 7);
    ws->autocalc = 1;
    ws->nrowsz = ws->ncolsz = 2;
    // Each run reaches up to its index: the first covers index -1, the second everything from 0 to
    // LASTRC. A new sheet therefore needs just two runs per direction.
    ws->colsz[0] = sizerun{-1, 780};
    ws->colsz[1] = sizerun{LASTRC, 1480};
    ws->rowsz[0] = sizerun{-1, 300};
    ws->rowsz[1] = sizerun{LASTRC, 300};
    ws->view[VIEW_FLAGS] = 0x0904;
    ws->pgframe = ws->header.frame = ws->footer.frame = defbgborder;
    ws->header.position = ws->footer.position = TB_CENTRED;
    ws->header.padding = ws->footer.padding = 2;
    setnone(&ws->testblk);
    setnone(&ws->binblk);
    setnone(&ws->distblk);
    setnone(&ws->in2blk);
    setnone(&ws->in1blk);
    ws->prtext.r2 = ws->prtext.c2 = BLK_NONE;
    setnone(&ws->header.source);
    setnone(&ws->footer.source);
    ws->prtblk = blk{0, LASTRC, 0, LASTRC};
    ws->refstyle = 1;
    return 1;
}

// Clears the globals that name the sheet about to be freed.
void forgetsheet(wsrec *ws, u16 whole) {
    ssdropundo(ws);
    if (undo_pfrmsheet() == ws->serial) free_pfrmlst();  // kept formulas of this sheet
    if (cutws == ws->serial) cutws = 0;
    if (undocutws == ws->serial) undocutws = 0;
    if (clippictws == ws) clippictws = nullptr;
    if (!whole) return;
    if (www == ws) www = nullptr;
    if (undows == ws) undows = nullptr;
    if (clipws == ws) {
        clipws = nullptr;
        free_mkblks(&clip_mkblk);
    }
}

}  // namespace

// Both ends of a block belong to it. Rows 0-4 and 4-6 meet in row 4 and intersect if their columns
// do, while rows 0-4 and 5-6 do not. An absent block intersects nothing.
u16 intblck(const blk *a, const blk *b) {
    if (a->r1 == BLK_NONE || b->r1 == BLK_NONE) return 0;
    return b->r1 <= a->r2 && b->c1 <= a->c2 && b->r2 >= a->r1 && b->c2 >= a->c1;
}

wsrec *ssalocws(clstr name, u16 init, s16 mode) {
    wsrec *ws = static_cast<wsrec *>(erralloc(sizeof(wsrec)));
    if (!ws) return nullptr;
    ws->lastrow = -1;
    ws->pntflags = 0x0100;
    ws->serial = newserial();
    // Remember whether the file is ours: only a file this program created
    // may be removed again when it stays empty.
    ws->madefile = name && name[0] && !FLExists(name);
    // The existence test has to come before this call, because afterwards a file created by the
    // binding could not be told from an older one.
    if (!ssputfcb(name ? name : emptystr, ws, u16(mode))) {
        free_ws(ws, 1);
        return nullptr;
    }
    if (init && !setdefaults(ws)) {
        free_ws(ws, 1);
        return nullptr;
    }
    return ws;
}

u16 ssnewws(clstr name, u16 init, wsrec **out, s16 mode) {
    wsrec *ws = ssalocws(name, init, mode);
    if (!ws) return 0;
    ws->next = firstws;
    firstws = ws;
    if (out) *out = ws;
    // External-sheet tables refer to open sheets, so this runs after the list has changed, here
    // and at the end of free_ws.
    ssfixextws();
    return 1;
}

void free_ws(wsrec *ws, u16 whole) {
    if (!ws) return;
    // The region walk below overwrites zblk, hence a guard that lives for the whole function.
    zblkguard keep;
    forgetsheet(ws, whole);

    wsrec *savew = www;
    // The sheet is made current while its objects are freed; afterwards the previous one returns,
    // unless that is the sheet being freed.
    www = ws;
    chfree(ws);
    www = savew == ws && whole ? nullptr : savew;

    if (ws->rowtab) {
        zblk.sheet = ws;
        zblk.block = blk{0, LASTRC, 0, LASTRC};
        zblk.fn = blank_item;
        zblk.prefn = nullptr;
        zblk.postfn = shrinker;
        get_region();
        for (s32 r = 0; r <= ws->lastrow; r++) if_free(&ws->rowtab[r]);  // rows that held nothing
        if_free(&ws->rowtab);
    }
    // Reset only now, since the loop over the remaining rows uses it as its bound.
    ws->lastrow = -1;
    free_orders(ws);

    if_free(&ws->sortkeys);
    ws->nsortkeys = 0;
    for (s32 i = 0; i < ws->nextws; i++) if_free(&ws->extws[i].name);
    if_free(&ws->extws);
    ws->nextws = 0;
    if_free(&ws->colsz);
    if_free(&ws->rowsz);
    if_free(&ws->brks);
    if_free(&ws->rowbrks);
    if_free(&ws->colbrks);
    // Counts go to zero along with their tables because without whole the record stays in use, and
    // a second free_ws must find nothing left to free.
    ws->ncolsz = ws->nrowsz = ws->nbrks = ws->nrowbrks = ws->ncolbrks = 0;
    for (u32 i = 0; i < ws->nnames; i++) if_free(&ws->names[i]);
    if_free(&ws->names);
    ws->nnames = 0;
    for (u32 i = 0; i < ws->nforms; i++) if_free(&ws->forms[i]);
    if_free(&ws->forms);
    ws->nforms = 0;
    ssformindexfree(ws);
    ws->nformuses = 0;
    for (u32 i = 0; i < ws->nstyles; i++) {
        if_free(&ws->styles[i].fontname);
        if_free(&ws->styles[i].fmttext);
    }
    if_free(&ws->styles);
    ws->nstyles = 0;
    for (u32 i = 0; i < ws->ncustfmts; i++) if_free(&ws->custfmts[i]);
    if_free(&ws->custfmts);
    ws->ncustfmts = 0;
    for (u32 i = 0; i < ws->nimpfiles; i++) if_free(&ws->impfiles[i].name);
    if_free(&ws->impfiles);
    ws->nimpfiles = 0;
    for (u32 i = 0; i < ws->nimpfuncs; i++) if_free(&ws->impfuncs[i].entry);
    if_free(&ws->impfuncs);
    ws->nimpfuncs = 0;
    if_free(&ws->font.name);
    ws->ncells = 0;

    free_pntflags(ws);
    if (ws->script) scfree(&ws->script);
    WNFreePage(&ws->page);
    // An emptied sheet keeps its serial, file, auto-save name and place in the list.
    if (!whole) return;

    if_free(&ws->savename);
    // Walking the links themselves lets the head be removed like any other entry. A sheet that was
    // never linked simply falls through.
    for (wsrec **pp = &firstws; *pp; pp = &(*pp)->next) {
        if (*pp == ws) {
            *pp = ws->next;
            break;
        }
    }
    // Only a file that did not exist before and still has no bytes is deleted. This needs the file
    // block, so it precedes FLFreeFCB.
    if ((ws->file.flags & FLF_OPEN) && ws->madefile && FLGetEOF(&ws->file) == 0) {
        FLClose(&ws->file);
        FLDelete(&ws->file);
    }
    FLFreeFCB(&ws->file);
    vxfree(ws);
    ssfixextws();
}

wsrec *ssfindserial(u32 serial) {
    if (!serial) return nullptr;
    for (wsrec *ws = firstws; ws; ws = ws->next)
        if (ws->serial == serial) return ws;
    if (clipws && clipws->serial == serial) return clipws;
    if (undows && undows->serial == serial) return undows;
    return nullptr;
}

// The changed flag of a text field is cleared once it is counted, so the same edit does not mark
// the sheet again after modified has been reset. The state of script windows is only read.
u16 sssetmodified(wsrec *ws) {
    for (chart *o = ws->objs; o; o = o->next) {
        if (o->chkind != CHK_CONTROL || !o->k.control) continue;
        ctrl *c = o->k.control;
        if (c->ctkind == CT_FIELD && (c->k.field.flags & EDF_CHANGED)) {
            ws->modified = 1;
            c->k.field.flags &= u16(~EDF_CHANGED);
        }
    }
    // Every script window that edits this sheet counts, wherever it stands.
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SCRIPT) continue;
        scwin *s = reinterpret_cast<scwin *>(w);
        if (scwinowner(s) == ws && scwinchanged(s)) ws->modified = 1;
    }
    return ws->modified != 0;
}

void chk_recalc() {
    for (wsrec *ws = firstws; ws; ws = ws->next) {
        if (!ws->autocalc || !(ws->calcall || ws->calcpend || ws->ordstale) || sscalcheld(ws)) continue;
        // A recalculation that returns 0 ends the whole pass; sheets further down the list keep
        // their pending flags for a later call.
        if (!ssrecalc(ws, nullptr)) break;
    }
}

void sssetpsswin() {
    psswin = nullptr;
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind == WKIND_SHEET) {
            psswin = reinterpret_cast<sswin *>(w);
            break;
        }
    }
    www = psswin ? psswin->ws : nullptr;
}

void ssclose(sswin *w) {
    wsrec *ws = w->ws;
    if (&w->w == maccfocus) {
        // The script gets its close message while sheet and window still exist.
        if (ws && ws->script) scmessage(ws->script, SCH_CLOSE, nullptr);
        sskillundo();
    }
    sswin *other = nullptr;
    u16 others = 0;
    for (wind *x = pwin; x; x = x->next) {
        if (x == &w->w || x->winkind != WKIND_SHEET) continue;
        sswin *s = reinterpret_cast<sswin *>(x);
        if (s->ws == ws) {
            others++;
            other = s;
        }
    }
    if (others == 0) {
        free_ws(ws, 1);  // also drops an undo record that belongs to it
        // Closing and freeing the window come next and must not reach the freed sheet through it.
        w->ws = nullptr;
    } else if (others == 1) {
        // With a single window left, that window goes back to number 0.
        sschangewinnr(other, 0);
    }
    WNCloseWindow(&w->w);
    ssfree_window(w);
    sssetpsswin();
}

u16 ssfree_window(sswin *w) {
    if (!w) return 0;
    // The edit bar's field lives inside the window: its edit record and
    // the header's names are freed here.
    eddispose(&w->editfield);
    if_free(&w->editfield.name);
    if_free(&w->editfield.title);
    if_free(&w->editfield.labelfont.name);
    if_free(&w->editfield.font.name);
    free_mkblks(&w->sel);
    grlayfree(w);
    if_free(&w->cols.ents);
    if_free(&w->rows.ents);
    if_free(&w->w.title);
    // No global may keep pointing at the window once its memory is released, and it must leave the
    // window list first as well.
    if (psswin == w) psswin = nullptr;
    if (curw == w) curw = nullptr;
    if (curwin == &w->w) SSetPort(nullptr);
    ssunlinkwindow(w);
    vxfree(w);
    return 1;
}

void refit_window(sswin *w) {
    if (!w) return;
    w->rows.firstscrolled = w->view[8];
    w->cols.firstscrolled = w->view[9];
    sslayout(w, 109);
    // The area is read after the layout, then widened by one unit above and below before it is
    // redrawn.
    rctg r = w->area.r;
    r.top = s16(r.top - 1);
    r.bottom = s16(r.bottom + 1);
    SSetPort(&w->w);
    WNInvalidateRectangle(r);
    if (w->editrect.top != -2) WNInvalidateRectangle(w->editrect);
    sssetscrollbar(w);
}

wind *find_window(clstr name) {
    for (wind *w = pwin; w; w = w->next) {
        if (w->winclass != WCLASS_DOC || !w->title) continue;
        if (cistrcmp(w->title, name) == 0) return w;
    }
    return nullptr;
}

void sheet_reset() {
    while (firstws) free_ws(firstws, 1);
    // The loop above ends because free_ws with whole takes the head off the list each time.
    www = nullptr;
    rrr = ccc = 0;
}
