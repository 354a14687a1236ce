// The row height and column width command, from command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formula_util.h"
#include "engine/reftext.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

using runs = std::vector<std::pair<int, int>>;

runs of(const sizerun *r, s16 n) {
    runs out;
    for (s16 i = 0; r && i < n; i++) out.push_back({r[i].last, r[i].twips});
    return out;
}
void setruns(sizerun **list, s16 *count, const runs &want) {
    if_free(list);
    *list = static_cast<sizerun *>(erralloc(u32(want.size() * sizeof(sizerun))));
    for (size_t i = 0; i < want.size(); i++) (*list)[i] = sizerun{s16(want[i].first), s16(want[i].second)};
    *count = s16(want.size());
}

class SizeCommand : public FormulaTest {
protected:
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        w = sheetwindow(ws);
        psswin = w;
        www = ws;
    }
    void TearDown() override {
        ssfree_window(w);
        psswin = nullptr;
        FormulaTest::TearDown();
    }
    runs cols() const { return of(ws->colsz, ws->ncolsz); }
    runs rows() const { return of(ws->rowsz, ws->nrowsz); }
    // Compiles the line and runs the size command; -1 when it does not compile
    // or is not a size command.
    static int run(const std::string &line) {
        u16 len = compcmdline(line.c_str());
        if (!len || cmdbuf[0] != 25) return -1;
        cmdbound b(cmdbuf + len);
        return ssrcsize(cmdbuf + 1);
    }
};

TEST_F(SizeCommand, RunListsStayShortestAndOrdered) {
    const runs fresh = {{-1, 780}, {32767, 1480}};
    const struct {
        runs before;
        const char *line;
        runs after;
    } cases[] = {
        {fresh, "width range C1..E1, 2000", {{-1, 780}, {1, 1480}, {4, 2000}, {32767, 1480}}},
        {{{-1, 780}, {1, 1480}, {4, 2000}, {32767, 1480}}, "width range C1..E1, 1480", fresh},
        // A range that splits its first run and reaches past it: the runs it
        // covers go, the one it ends in is trimmed.
        {{{-1, 780}, {1, 1480}, {4, 2000}, {32767, 1480}}, "width range B1..G1, 500",
         {{-1, 780}, {0, 1480}, {6, 500}, {32767, 1480}}},
        {fresh, "width heading 0", {{-1, 0}, {32767, 1480}}},
        {{{-1, 0}, {32767, 1480}}, "width heading 780", fresh},
        {fresh, "width heading 1480", {{32766, 1480}, {32767, 1480}}},
        {fresh, "width range A1..IV1, 1480", {{-1, 780}, {32767, 1480}}},
        {{{-1, 780}, {3, 0}, {32767, 1480}}, "width range A1..D1, 780", {{3, 780}, {32767, 1480}}},
        {fresh, "width heading -5", {{-1, 0}, {32767, 1480}}},  // negative: hidden
        // Setting the last column alone.
        {fresh, "width range IV1, 300", {{-1, 780}, {254, 1480}, {255, 300}, {32767, 1480}}},
    };
    for (auto &k : cases) {
        setruns(&ws->colsz, &ws->ncolsz, k.before);
        EXPECT_EQ(run(k.line), 1) << k.line;
        EXPECT_EQ(cols(), k.after) << k.line;
    }
    // Every index to one size, and to 0: the last run keeps the default.
    setruns(&ws->colsz, &ws->ncolsz, {{-1, 0}, {32767, 0}});
    std::vector<u8> bytes = {1, 1, 0x02, 0, 0};  // columns, the selection, size 0
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, LASTRC});
    {
        cmdbound b(bytes.data() + bytes.size());
        EXPECT_EQ(ssrcsize(bytes.data()), 1);
    }
    EXPECT_EQ(cols(), (runs{{32766, 0}, {32767, 1480}}));
    EXPECT_EQ(run("height heading 0"), 1);
    EXPECT_EQ(rows(), (runs{{-1, 0}, {32767, 300}}));
    mk_set_cells(&w->sel, MK_CELLS, blk{0, LASTRC, 0, 0});
    EXPECT_EQ(run("height 0"), 1);
    EXPECT_EQ(rows(), (runs{{32766, 0}, {32767, 240}}));
}

TEST_F(SizeCommand, SelectionBlocksAnotherSheetAndTheQueue) {
    // Two blocks and an object: the blocks' columns are set, the object skipped.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 3, 1, 1});
    addblk(w, blk{0, 0, 0, 0}, MK_OBJECT)->g.obj = nullptr;
    addblk(w, blk{5, 6, 3, 4});
    ws->modified = 0;
    u16 changes = ws->changes;
    EXPECT_EQ(run("width 2000"), 1);
    EXPECT_EQ(cols(), (runs{{-1, 780}, {0, 1480}, {1, 2000}, {2, 1480}, {4, 2000}, {32767, 1480}}));
    EXPECT_EQ(ws->modified, 1);
    EXPECT_EQ(ws->changes, u16(changes + 1));
    // The whole sheet with its headings (their letters and numbers move).
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{-1, LASTRC, -1, LASTRC, 0x107}}));
    EXPECT_EQ(run("height 400"), 1);
    EXPECT_EQ(rows(), (runs{{-1, 300}, {3, 400}, {4, 300}, {6, 400}, {32767, 300}}));

    // A block on another sheet changes that sheet only, and marks it modified.
    wsrec *other = sheet("Other");
    runs mine = cols();
    other->modified = 0;
    EXPECT_EQ(run("width range Other:B1..C1, 100"), 1);
    EXPECT_EQ(of(other->colsz, other->ncolsz), (runs{{-1, 780}, {0, 1480}, {2, 100}, {32767, 1480}}));
    EXPECT_EQ(other->modified, 1);
    EXPECT_EQ(cols(), mine);

    // Nothing selected in cells: nothing set.
    for (mkblk *m = &w->sel; m; m = m->next) m->kind = MK_EMPTY;
    EXPECT_EQ(run("width 100"), 0);
}

TEST_F(SizeCommand, BadBytesAndFailedGrowthChangeNothing) {
    runs before = cols();
    const std::vector<std::vector<u8>> cuts = {
        {}, {1}, {1, 0}, {1, 1}, {1, 2}, {1, 2, 0x00, 1, 'x'}, {1, 7, 0x85},
    };
    for (auto &c : cuts) {
        std::vector<u8> bytes = c;
        bytes.push_back(0);
        cmdbound b(bytes.data() + c.size());
        EXPECT_EQ(ssrcsize(bytes.data()), 0) << c.size();
        EXPECT_EQ(cols(), before);
    }
    reset_errors();
    u16 len = compcmdline("width range C1..E1, 2000");
    ASSERT_GT(len, 0);
    cmdbound b(cmdbuf + len);
    vxfailalloc(0);
    EXPECT_EQ(ssrcsize(cmdbuf + 1), 0);
    vxfailalloc(-1);
    EXPECT_EQ(cols(), before);
    EXPECT_EQ(lerror, 21);
}

// The size drags' command lines compile to what the command decodes.
TEST_F(SizeCommand, DragTextsCompileToSizeCommands) {
    char t[256];
    auto text = [&t](u16 n) { return std::string(cbufmess(n, t)); };
    char line[300];
    // Heading widths and heights: "%s %d".
    EXPECT_EQ(run(text(1091) + " 500"), 1);
    EXPECT_EQ(cols().front(), (std::pair<int, int>{-1, 500}));
    EXPECT_EQ(run(text(1092) + " 0"), 1);
    EXPECT_EQ(rows().front(), (std::pair<int, int>{-1, 0}));
    // Blocks: text 1093 with the word of 1094 or 1095, the reference, the size.
    uchar ref[LSTR_BUF];
    ssmakeblk(ref, 1, 3, 2, 4, 0, 0);
    std::string r(reinterpret_cast<char *>(ref + 1), ref[0]);
    for (u16 word : {1094, 1095}) {
        std::snprintf(line, sizeof line, text(1093).c_str(), text(word).c_str(), r.c_str(), 900);
        u16 len = compcmdline(line);
        ASSERT_GT(len, 3) << line;
        EXPECT_EQ(cmdbuf[0], 25) << line;
        EXPECT_EQ(cmdbuf[1], word == 1094 ? 1 : 0) << line;
        EXPECT_EQ(cmdbuf[2], 2) << line;
        EXPECT_EQ(run(line), 1) << line;
    }
    EXPECT_EQ(cols(), (runs{{-1, 500}, {1, 1480}, {4, 900}, {32767, 1480}}));
    EXPECT_EQ(rows(), (runs{{-1, 0}, {0, 300}, {3, 900}, {32767, 300}}));
}

}  // namespace
