// Worksheet records and lifecycle.
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "controls/controls.h"
#include "engine/clip.h"
#include "engine/extref.h"
#include "engine/fixref.h"
#include "engine/insdel.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "engine_fixture.h"
#include "engine/valstack.h"
#include "script/script.h"
#include "objects/objects.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "support/window_util.h"
#include "engine/reftext.h"
#include "support/resets.h"

using SheetTest = EngineTest;

TEST_F(SheetTest, NewSheetDefaults) {
    wsrec *ws = sheet("Budget");
    ASSERT_TRUE(ws);
    EXPECT_EQ(firstws, ws);
    EXPECT_NE(ws->serial, 0u);

    struct { const char *what; long got, want; } table[] = {
        {"lastrow", ws->lastrow, -1},
        {"rows", ws->rowtab != nullptr, 0},
        {"nstyles", ws->nstyles, 1},
        {"style 0 uses", ws->styles[0].uses, 0},
        {"ncolsz", ws->ncolsz, 2},
        {"nrowsz", ws->nrowsz, 2},
        {"heading column run", ws->colsz[0].last, -1},
        {"heading column width", ws->colsz[0].twips, 780},
        {"column run", ws->colsz[1].last, 32767},
        {"column width", ws->colsz[1].twips, 1480},
        {"heading row run", ws->rowsz[0].last, -1},
        {"heading row height", ws->rowsz[0].twips, 300},
        {"row run", ws->rowsz[1].last, 32767},
        {"row height", ws->rowsz[1].twips, 300},
        {"refstyle", ws->refstyle, 1},
        {"autocalc", ws->autocalc, 1},
        {"display flags", ws->view[VIEW_FLAGS], 0x0904},
        {"zoom", ws->view[VIEW_ZOOM], 100},
        {"gridwidth", ws->gridwidth, 5},
        {"pntflags", ws->pntflags, 0x0100},
        {"prtblk r1", ws->prtblk.r1, 0},
        {"prtblk r2", ws->prtblk.r2, 32767},
        {"prtblk c1", ws->prtblk.c1, 0},
        {"prtblk c2", ws->prtblk.c2, 32767},
        {"dbblk r2", ws->dbblk.r2, 0},
        {"testblk", ws->testblk.r1, -2},
        {"binblk", ws->binblk.r1, -2},
        {"distblk", ws->distblk.r1, -2},
        {"in1blk", ws->in1blk.r1, -2},
        {"in2blk", ws->in2blk.r1, -2},
        {"prtext r2", ws->prtext.r2, -2},
        {"prtext c2", ws->prtext.c2, -2},
        {"header source", ws->header.source.r1, -2},
        {"footer source", ws->footer.source.r1, -2},
        {"header position", ws->header.position, 4},
        {"footer padding", ws->footer.padding, 2},
        {"grid pen pattern", drpattern(ws->gridpen.color), 4},
        {"break pen pattern", drpattern(ws->brkpen.color), 7},
        {"heading pen", ws->hdpen.color == defpen.color, 1},
        {"sheet font bold", ws->font.style & FONT_BOLD, FONT_BOLD},
        {"style 0 not bold", ws->styles[0].fstyle, defappfont.style},
        {"style 0 negative colour", ws->styles[0].negcolour == redrgb, 1},
        {"style 0 points", ws->styles[0].points, defappfont.size},
        {"order", ws->order, 0},
        {"ncells", long(ws->ncells), 0},
    };
    for (auto &t : table) EXPECT_EQ(t.got, t.want) << t.what;
    EXPECT_DOUBLE_EQ(ws->saveevery, 1.0 / 288.0);
    EXPECT_NE(ws->font.name, defappfont.name);  // own copies
    EXPECT_NE(ws->styles[0].fontname, defappfont.name);
    EXPECT_EQ(S(ws->styles[0].fontname), S(defappfont.name));
    EXPECT_EQ(S(ws->savename), "Autosave");  // text 1280
    EXPECT_EQ(ws->styles[0].fmttext, nullptr);
    // The records taken whole from the program's defaults.
    auto same = [](const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; };
    EXPECT_TRUE(same(&ws->pgframe, &defbgborder, sizeof(border)));
    EXPECT_TRUE(same(&ws->header.frame, &defbgborder, sizeof(border)));
    EXPECT_TRUE(same(&ws->footer.frame, &defbgborder, sizeof(border)));
    EXPECT_TRUE(same(&ws->bgbrush, &defbgbrush, sizeof(brush)));
    EXPECT_TRUE(same(&ws->styles[0].pattern, &defbgbrush, sizeof(brush)));
    EXPECT_EQ(ws->styles[0].textcolour, defappfont.color);
    EXPECT_EQ(ws->header.padding, 2);
    EXPECT_EQ(ws->footer.position, 4);
    EXPECT_EQ(ws->header.angle, 0);
    for (const blk *b : {&ws->critblk, &ws->sortblk, &ws->tblblk, &ws->dbblk})
        EXPECT_TRUE(b->r1 == 0 && b->r2 == 0 && b->c1 == 0 && b->c2 == 0);
    EXPECT_EQ(drpattern(ws->titlepen.color), drpattern(defpen.color));
    EXPECT_EQ(ws->font.size, defappfont.size);
    EXPECT_EQ(ws->modified, 0);
    EXPECT_EQ(ws->nforms, 0);
    EXPECT_EQ(ws->nnames, 0);

    wsrec *other = sheet("Other");
    EXPECT_NE(other->serial, ws->serial);
    EXPECT_EQ(firstws, other);
    EXPECT_EQ(other->next, ws);
}

TEST_F(SheetTest, PrivateSheetWithoutDefaults) {
    wsrec *ws = ssalocws(L("CLIPWS"), 0, 0);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->lastrow, -1);
    EXPECT_EQ(ws->pntflags, 0x0100);
    EXPECT_EQ(ws->nstyles, 0);
    EXPECT_EQ(firstws, nullptr);  // not linked
    free_ws(ws, 1);
}

TEST_F(SheetTest, FreeWithoutWholeKeepsTheSheetListed) {
    wsrec *ws = sheet("Keep");
    ASSERT_TRUE(num(ws, 2, 2, 5));
    ASSERT_TRUE(text(ws, 3, 1, "a long text over seven"));
    free_ws(ws, 0);
    EXPECT_EQ(firstws, ws);
    EXPECT_EQ(S(ws->file.basename), "Keep");
    EXPECT_NE(ws->savename, nullptr);
    EXPECT_EQ(ws->lastrow, -1);
    EXPECT_EQ(ws->ncells, 0u);
    EXPECT_EQ(ws->nstyles, 0);
    wsrec *found = nullptr;
    EXPECT_TRUE(find_ws(L("keep"), &found));
    EXPECT_EQ(found, ws);
}

TEST_F(SheetTest, FreeingClearsEveryGlobalThatNamesTheSheet) {
    wsrec *a = sheet("A");
    wsrec *b = sheet("B");
    u32 sa = a->serial;
    ASSERT_EQ(ssfindserial(sa), a);

    // A pending cell-entry undo on A that owns a long text, a formula and a
    // style use.
    ASSERT_TRUE(text(a, 0, 0, "text that the undo record owns"));
    getcell(a, 0, 0);
    undoentryitem = *apitem;
    apitem->flags = 0;  // the cell now "holds" the new entry: empty here
    a->ncells--;
    ssstyleinc(a, 0);   // the record holds one use, the stored copy none
    a->styles[0].uses--;
    a->ncells++;
    undo = UNDO_ENTRY;
    undoblk.ws = sa;
    expectok(a);

    www = a;
    clippictws = a;
    cutws = sa;
    undocutws = sa;
    free_ws(a, 1);
    EXPECT_EQ(www, nullptr);
    EXPECT_EQ(clippictws, nullptr);
    EXPECT_EQ(cutws, 0u);
    EXPECT_EQ(undocutws, 0u);
    EXPECT_EQ(undo, UNDO_NONE);  // the record belonged to A: discarded
    EXPECT_EQ(ssfindserial(sa), nullptr);
    EXPECT_EQ(firstws, b);

    // A record of another sheet survives.
    undo = UNDO_INSERT;
    undoblk.ws = b->serial;
    wsrec *c = sheet("C");
    free_ws(c, 1);
    EXPECT_EQ(undo, UNDO_INSERT);
    sskillundo();
    EXPECT_EQ(undo, UNDO_NONE);
}

TEST_F(SheetTest, FreeingThePrivateSheetsClearsTheirPointers) {
    clipws = ssalocws(L("CLIPWS"), 0, 0);
    mkblk *extra = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
    extra->kind = MK_CELLS;
    clip_mkblk.kind = MK_CELLS;
    clip_mkblk.next = extra;
    free_ws(clipws, 1);
    EXPECT_EQ(clipws, nullptr);
    EXPECT_EQ(clip_mkblk.next, nullptr);
    EXPECT_EQ(clip_mkblk.kind, MK_EMPTY);

    undows = ssalocws(L("UNDOWS"), 0, 0);
    u32 s = undows->serial;
    EXPECT_EQ(ssfindserial(s), undows);
    free_ws(undows, 1);
    EXPECT_EQ(undows, nullptr);
    EXPECT_EQ(ssfindserial(s), nullptr);

    // An undo record that belongs to a private sheet goes with it.
    wsrec *priv = ssalocws(L("PRIVATE"), 1, 0);
    www = priv;
    sssetupundo(UNDO_DOWN);
    undows = ssalocws(L("UNDOWS"), 0, 0);
    free_ws(priv, 1);
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(undows, nullptr);  // freed with the record
    EXPECT_EQ(www, nullptr);
}

TEST_F(SheetTest, EmptyBoundFileIsDeletedOnlyWhenThisProgramMadeIt) {
    char dir[] = "/tmp/vxengineXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string made = std::string(dir) + "/made.wkv";
    std::string before = std::string(dir) + "/before.wkv";

    // A file created for the sheet and never written goes again.
    wsrec *ws = nullptr;
    ASSERT_TRUE(ssnewws(L(made.c_str()), 1, &ws, 1));
    EXPECT_EQ(ws->madefile, 1);
    EXPECT_TRUE(ws->file.flags & FLF_OPEN);  // binding with mode 1 created it
    EXPECT_EQ(access(made.c_str(), F_OK), 0);
    free_ws(ws, 1);
    EXPECT_NE(access(made.c_str(), F_OK), 0);

    // An empty file that was there before stays.
    { std::ofstream f(before); }
    ASSERT_TRUE(ssnewws(L(before.c_str()), 1, &ws, 1));
    EXPECT_EQ(ws->madefile, 0);
    EXPECT_TRUE(ws->file.flags & FLF_OPEN);
    free_ws(ws, 1);
    EXPECT_EQ(access(before.c_str(), F_OK), 0);

    unlink(before.c_str());
    rmdir(dir);
}

TEST_F(SheetTest, ModifiedStateFoldsFieldsAndEveryScriptWindow) {
    wsrec *ws = sheet("Mod");
    wsrec *other = sheet("Else");
    EXPECT_FALSE(sssetmodified(ws));

    // A text field on the sheet edited by the user.
    ctrl *field = static_cast<ctrl *>(erralloc(sizeof(ctrl)));
    field->ctkind = CT_FIELD;
    field->k.field.flags = EDF_CHANGED;
    chart *obj = static_cast<chart *>(erralloc(sizeof(chart)));
    obj->chkind = CHK_CONTROL;
    obj->k.control = field;
    ws->objs = obj;
    EXPECT_TRUE(sssetmodified(ws));
    EXPECT_EQ(ws->modified, 1);
    EXPECT_EQ(field->k.field.flags & EDF_CHANGED, 0);
    ws->objs = nullptr;
    vxfree(obj);
    vxfree(field);

    // A changed script window of the sheet that is not the current (front)
    // script window still counts.
    ws->modified = 0;
    scwin_fake(ws, 1);
    scwin_fake(other, 0);  // in front
    EXPECT_TRUE(sssetmodified(ws));
    EXPECT_FALSE(sssetmodified(other));
}

namespace {
sswin *newwin(wsrec *ws, u16 nr) {
    sswin *w = sheetwindow(ws);
    w->w.winclass = WCLASS_DOC;
    w->winnr = nr;
    w->w.next = pwin;
    pwin = &w->w;
    return w;
}
}  // namespace

TEST_F(SheetTest, ClosingWindowsRenumbersThenFreesAndUnbinds) {
    wsrec *budget = sheet("Budget");
    wsrec *user = sheet("User");
    ASSERT_TRUE(ssgetextwsnr(user, L("budget")));
    EXPECT_EQ(user->extws[0].ws, budget);

    sswin *w1 = newwin(budget, 1);
    sswin *w2 = newwin(budget, 2);
    sswin *wu = newwin(user, 0);
    maccfocus = &wu->w;

    // w2 closes from behind: w1 is the only window left and loses its number.
    ssclose(w2);
    EXPECT_EQ(w1->winnr, 0);
    EXPECT_EQ(firstws->next, budget);
    EXPECT_EQ(psswin, wu);
    EXPECT_EQ(www, user);

    // A pending undo of Budget goes when its last window closes from behind.
    undo = UNDO_INSERT;
    undoblk.ws = budget->serial;
    ssclose(w1);
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(firstws, user);
    EXPECT_EQ(user->next, nullptr);
    EXPECT_EQ(user->extws[0].ws, nullptr);  // unbound

    // The active window tells the sheet's script and discards the undo.
    // Its handler 8 counts in a variable; one more use keeps the script
    // after the sheet lets it go.
    scriptrec *script = scload(nullptr, SCF_USE | SCF_NODUP, "define n\ron DEACTIVATE\rlet n = n + 8\rend DEACTIVATE", nullptr, nullptr);
    ASSERT_NE(script, nullptr);
    script->uses++;
    user->script = script;
    undo = UNDO_INSERT;
    undoblk.ws = 12345;
    ssclose(wu);
    ASSERT_EQ(script->uses, 1);
    EXPECT_EQ(scglobal(script, 0)->v.num, 8);
    scfree(&script);
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(firstws, nullptr);
    EXPECT_EQ(psswin, nullptr);
    EXPECT_EQ(www, nullptr);
    EXPECT_EQ(pwin, nullptr);
}

TEST_F(SheetTest, FindWindowAndCurrentSheetWindow) {
    wsrec *ws = sheet("S");
    sswin *w = newwin(ws, 0);
    w->w.title = stralloc(L("Sales Report"));
    scwin_fake(nullptr, 0);  // a script window in front
    EXPECT_EQ(find_window(L("sales report")), &w->w);
    EXPECT_EQ(find_window(L("Sales")), nullptr);
    www = nullptr;
    sssetpsswin();
    EXPECT_EQ(psswin, w);
    EXPECT_EQ(www, ws);
    scwin_fakes_free();  // unlinks the script window
    if_free(&w->w.title);
    pwin = nullptr;
    ssfree_window(w);
    EXPECT_EQ(psswin, nullptr);
}

TEST_F(SheetTest, ChkRecalcClearsSheetsThatNeedNothing) {
    wsrec *a = sheet("A");
    wsrec *b = sheet("B");
    a->ordstale = 1;
    b->calcpend = 1;
    b->autocalc = 0;
    chk_recalc();
    EXPECT_EQ(a->ordstale, 0);
    EXPECT_EQ(b->calcpend, 1);  // automatic recalculation off
}

TEST_F(SheetTest, BlockIntersection) {
    struct { blk a, b; u16 want; } table[] = {
        {{0, 5, 0, 5}, {5, 9, 5, 9}, 1},
        {{0, 5, 0, 5}, {6, 9, 0, 5}, 0},
        {{0, 5, 0, 5}, {0, 5, 6, 9}, 0},
        {{2, 3, 2, 3}, {0, 32767, 0, 32767}, 1},
        {{-2, 5, 0, 5}, {0, 5, 0, 5}, 0},
        {{0, 5, 0, 5}, {-2, 5, 0, 5}, 0},
    };
    for (auto &t : table) EXPECT_EQ(intblck(&t.a, &t.b), t.want);
}

TEST_F(SheetTest, PopulatedSheetFreesClean) {
    wsrec *ws = sheet("Full");
    wsrec *other = sheet("Other");
    www = ws;
    static const u8 code1[] = {3, 0, 0, 0, 0, 255};
    static const u8 code2[] = {3, 1, 0, 0, 0, 255};
    for (s16 r = 0; r < 40; r++) {
        ASSERT_TRUE(num(ws, r, 0, r * 1.5));
        ASSERT_TRUE(text(ws, r, 3, r % 2 ? "short" : "a text long enough to be owned"));
        ASSERT_TRUE(formula(ws, r, 5, r % 2 ? code1 : code2, 6, 1.0));
    }
    stylerec proto = ws->styles[0];
    proto.points = 18;
    L pct("0.00%");
    proto.fmttext = pct.b;
    u16 st;
    ASSERT_TRUE(ssstylealloc(ws, &proto, &st));
    getcell(ws, 7, 0);
    ssstylefree(ws, apitem->style);
    apitem->style = st;
    ASSERT_TRUE(ssaddname(L("Total"), L("A1..A40")));
    ASSERT_TRUE(ssgetextwsnr(ws, L("Other")));
    expectok(ws);
    EXPECT_EQ(ws->nforms, 2);
    EXPECT_EQ(ws->nformuses, 40u);
    EXPECT_EQ(ws->ncells, 120u);
    free_ws(ws, 1);
    EXPECT_EQ(firstws, other);
}

TEST_F(SheetTest, CreationSurvivesEveryFailedAllocation) {
    // Each allocation of the creation fails in turn: the result is null
    // with nothing kept (the sanitizer sees every block), and error 21.
    for (int k = 0; k < 40; k++) {
        reset_errors();
        vxfailalloc(k);
        wsrec *ws = ssalocws(L("Fails"), 1, 0);
        vxfailalloc(-1);
        if (ws) {
            free_ws(ws, 1);
            EXPECT_GT(k, 3);
            break;
        }
        EXPECT_EQ(lerror, 21) << k;
    }
}

TEST_F(SheetTest, PendingEntryUndoIsCountedAndReleased) {
    wsrec *ws = sheet("U");
    ASSERT_TRUE(text(ws, 0, 0, "the old text the undo keeps"));
    // A cell entry over it: the old cell moves into the undo record and the
    // new value is stored without releasing it.
    getcell(ws, 0, 0);
    undoentryitem = *apitem;
    www = ws;
    sssetupundo(UNDO_ENTRY);
    cellrec p = proto();
    p.v.num = 1;
    ASSERT_TRUE(enter_item(ws, 0, 0, nullptr, &p, EK_NUMBER, 0));
    EXPECT_EQ(ws->ncells, 2u);  // the kept cell still counts
    expectok(ws);
    // Left pending: the reset gives the kept text back (the sanitizer
    // checks that nothing leaks).
}

TEST_F(SheetTest, FreeingASheetDropsTheFormulasKeptForItsUndo) {
    wsrec *ws = sheet("Kept");
    rrr = ccc = 0;
    u16 n = ssparser("A12*2");
    ASSERT_TRUE(n);
    ASSERT_TRUE(formula(ws, 0, 0, tokbuf, s16(n), 0));
    ASSERT_TRUE(ssdelins(packrc(10, 12), packrc(0, LASTRC), ws, 0));
    ASSERT_NE(undopfrmlst, nullptr);  // no undo record names the sheet
    EXPECT_EQ(undo_pfrmsheet(), ws->serial);
    free_ws(ws, 1);
    EXPECT_EQ(undopfrmlst, nullptr);
    EXPECT_EQ(undo_pfrmsheet(), 0u);
}

namespace {


}  // namespace
