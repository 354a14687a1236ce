// Every service of the upper subsystems that the lower ones call links and
// answers plainly.
#include <gtest/gtest.h>

#include <cstddef>

#include "charts/charts.h"
#include "controls/controls.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "help/help.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"

namespace {
// Adds 1 for each pointer that is not null, through a fold over arguments of mixed types. At least
// one argument is required, since an empty fold over + does not compile.
template <class... T> size_t count_nonnull(T... p) { return ((p != nullptr ? 1u : 0u) + ...); }
}  // namespace

// The main check happens at link time: taking an address forces the linker to find a definition,
// so a lost service breaks the build of this test. The expected totals must be changed together
// with the lists. The driver table slots are passed without &, so there the run-time count tests
// the stored pointers themselves.
TEST(Seams, EveryServiceLinks) {
    // graphics
    EXPECT_EQ(count_nonnull(&drinit, &ReadPrinterInfo, &DInitPort, &DKillPort, &DSetOrigin, &DGCRegionChanged,
                            &WNSetCursor, &t2s, &s2t, &t2d, &d2t, &w2vx, &w2vy, &v2wx, &v2wy, &v2wwidth, &v2wheight,
                            &w2vrctg, &DWorldToViewport, &DWToVWidth, &DWToVHeight, &DMapRect, &DQryWorldOn,
                            &DSetStdBrush, &DFillRectangle, &DFrameRectangle, &DFrameOval, &PictClipRectangle,
                            &DSetFillGC, &DSetInvertGC, &DGroupOpen, &DGroupClose, &DDrawText, &DDrawTextLen,
                            &DQryTextLength, &DQryAscent, &DQryHeight, &GetColor, &mapColor, &DFreeColor, &DFreeImage,
                            &pagesetup, &PRPageSetup, &PRPrinterSetup, &PRPrint, &PRPrintPreview),
              46u);
    EXPECT_EQ(count_nonnull(&redrgb, &greenrgb, &bluergb, &cyanrgb, &magentargb, &yellowrgb, &blackrgb, &whitergb,
                            &greyrgb, &appl_font, &Stip, &colorCache, &used_colors, &xwinfonts, &null_region,
                            &rect1_region, &rect2_region, &gcontext, &optimize_gcs, &from_page_preview, &NoImage,
                            &override_color, &printer_table, &tot_printers, &printer_ind, &curwin, &worldon,
                            &curcursor),
              28u);
    // the 28 slots of the driver table are filled
    EXPECT_EQ(count_nonnull(SSetPort, SLineTo, SMoveTo, S3DLineTo, SSegmentArc, S3DJustifyText, SJustifyText,
                            SRotateText, SStringDraw, SDrawRect, SDrawPolygon, SDrawRoundRect, SDrawPie, SDrawOval,
                            SDrawArc, SDrawPicture, SSaveClip, SRestoreClip, SIntClipRect, SExcClipRect,
                            SExcClipRoundRect, SSetFont, SSetWorldOn, SSetWorldOff, S3DMoveTo, SFillLine, SSetPen,
                            SSetBrush),
              28u);
    // controls
    EXPECT_EQ(count_nonnull(&dgmessage, &dlgmessage, &UseDialog, &ctcmd, &dgcmd, &dgset, &drawcmds, &edset,
                            &ctscript, &drawinit, &drawfini, &drawset, &drawtextlength, &drawtextheight, &ctaddfield,
                            &CTValue, &edactivate, &edwinactivate, &edloadtext, &eddispose, &edpaint, &edkey,
                            &edmovekey, &edmousedown, &edmousemove, &edselect, &edlineselect, &edinview, &edsetline,
                            &edsethoriz, &edsetjust, &edreplace, &edclipboard, &eddelete, &edcalcline, &edgetset,
                            &edlockfield, &edcalcfield, &chcteveryinstance, &hpcteveryinstance, &inpaint,
                            &SelectDialogs),
              42u);
    // worksheet window
    EXPECT_EQ(count_nonnull(&ssinvalidate, &free_pntflags, &ssupdatews, &wsinvalidate, &sscheckgrafref, &set_mkblks,
                            &sslayout, &ws_total, &sssetscrollbar, &sschangewinnr, &winpos, &cpysswin, &sscol2pix,
                            &ssrow2pix, &sspix2nr, &fetch_colsize, &fetch_rowsize, &ssrctwips, &ssblksize,
                            &ssmakepicture, &ssmovecursor, &ssunselect, &sseditblk, &sseditchar, &sslearnselection,
                            &format_item, &ssslct, &ssprint, &ssrcsize, &ssrepaint, &sswininfo, &apmenuchoice,
                            &checksave, &sssetsaveevery, &ssdocfuncs, &psswin, &painton, &sspntflags, &automove,
                            &mkblk_work, &sscurmkblk, &insmkblk, &ssfindrc, &mywsinvalid, &find_maxrc),
              45u);
    // files, objects, charts, help
    EXPECT_EQ(count_nonnull(&ssopen, &sssave, &ssputfcb, &ssrdascii, &sssavewriter, &recalconopenflag), 6u);
    EXPECT_EQ(count_nonnull(&chinit, &chcmd, &ssslctgraph, &chset, &chcreate, &chcopy, &chlistfree, &chfree,
                            &chgetgrafelt, &grknobs, &grlinkmkblks, &invalcharts, &ssgrlayout),
              13u);
    EXPECT_EQ(count_nonnull(&grafcmd, &grafref, &helpcmd, &hpdocommand, &hpfuncs), 5u);
}

// Boxes answer from a queue and are logged, so the calls below depend on their order: each one
// adds a record, and each queued answer is used once.
TEST(Seams, MessageBoxIsScripted) {
    // The log size and box counts further down hold only when counting starts from nothing.
    reset_controls_state();
    // Texts carry their length in the first byte. "\x06" is split from "Cancel" because C is a hex
    // digit and would otherwise be read as part of the escape.
    uchar text[] = "\x05Retry", ok[] = "\x02OK", cancel[] = "\x06" "Cancel", title[] = "\x07Message";
    // The first item is the message, and the rest are the button labels, numbered from 1.
    const uchar *items[] = {text, ok, cancel};
    // nothing queued: the default button
    EXPECT_EQ(dgmessage(items, 3, 1, 2, title), 1);
    const uchar *items2[] = {text, ok, cancel};
    // The same box with default 2 returns 2, which shows that the answer follows the default
    // argument and is not a fixed 1.
    EXPECT_EQ(dgmessage(items2, 3, 2, 2, title), 2);
    // Two answers for the next two boxes, taken in this order; the third box falls back to its
    // default again.
    queue_box_answers({2, 0});
    EXPECT_EQ(dgmessage(items, 3, 1, 2, title), 2);
    EXPECT_EQ(dgmessage(items, 3, 1, 2, title), 0);  // as when a box is already up
    EXPECT_EQ(dgmessage(items, 3, 1, 2, title), 1);  // the script is used up
    ASSERT_EQ(box_log().size(), 5u);
    // The record of the first call, whose default was 1 and cancel 2.
    const boxrec &b = box_log()[0];
    EXPECT_EQ(b.text, "Retry");
    EXPECT_EQ(b.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(b.title, "Message");
    EXPECT_EQ(b.def, 1);
    EXPECT_EQ(b.cancel, 2);

    // null labels make no button; the default counts buttons shown
    uchar yes[] = "\x03Yes", no[] = "\x02No";
    // Default 3 points at the label No. The null at index 1 shows no button, so Yes becomes button
    // 1 and No button 2, and the answer is 2. The call also passes a null title.
    const uchar *sparse[] = {text, nullptr, yes, no};
    EXPECT_EQ(dgmessage(sparse, 4, 3, 3, nullptr), 2);
    EXPECT_EQ(box_log().back().buttons, (std::vector<std::string>{"Yes", "No"}));

    EXPECT_EQ(dlgmessage(text), 1);
    EXPECT_TRUE(box_log().back().notice);
    // A null text is accepted and logged as an empty string.
    EXPECT_EQ(dlgmessage(nullptr), 1);
    EXPECT_EQ(box_log().back().text, "");
    // Every box is counted, the notices (dlgmessage's) among them.
    EXPECT_EQ(box_count(), 8);
    // With true only the notices are counted: the 8 boxes are six from dgmessage and two from
    // dlgmessage.
    EXPECT_EQ(box_count(true), 2);
}

TEST(Seams, ServicesOfTheUpperLayersAnswerPlainly) {
    reset_controls_state();
    reset_sheetwin_state();


    // A successful drawinit raises inpaint and drawfini lowers it again, so the two calls belong
    // together as a pair.
    EXPECT_EQ(drawinit(mkcoor(1, 2), mkcoor(3, 4)), 1);
    EXPECT_EQ(inpaint, 1);
    drawfini();
    EXPECT_EQ(inpaint, 0);


    // a chart visits its blocks and stops when told
    graf g{};
    int seen = 0;
    // The callback is passed as a plain function pointer, so the lambda cannot capture seen. A
    // static pointer can be used inside it without a capture.
    static int *pseen;
    pseen = &seen;
    // The callback returns 1 on the third block. grafref must stop there and hand the 1 back, so
    // seen stays at 3 even if more blocks would follow.
    EXPECT_EQ(grafref(&g, [](blk *) -> u16 { return ++*pseen == 3; }), 1);
    EXPECT_EQ(seen, 3);

    // the print preview needs a port, a page callback and a page record
    EXPECT_EQ(PRPrintPreview(nullptr, [](wind *, u16 *) -> u16 { return 0; }, nullptr), 0);
}

TEST(Seams, TwipsConversions) {
    // A twip is 1/1440 inch, so 1 twip at 72 dots per inch is 0.05 dot. A nonzero length still
    // gives at least one dot, with its sign kept, and only 0 gives 0.
    EXPECT_EQ(t2s(1, 72), 1);
    EXPECT_EQ(t2s(-1, 72), -1);
    EXPECT_EQ(t2s(0, 96), 0);
    // 720 twips are half an inch, hence 48 dots at 96 per inch.
    EXPECT_EQ(t2s(720, 96), 48);
    // Exactly half a dot, 10 * 72 / 1440, comes out as 1.
    EXPECT_EQ(t2s(10, 72), 1);
    // The way back multiplies by 1440 and divides by the resolution: 3 * 1440 / 96 = 45.
    EXPECT_EQ(s2t(3, 96), 45);
    // d2t takes the resolution first and the length second, the reverse of s2t: 1 * 1440 / 96 =
    // 15.
    EXPECT_EQ(d2t(96, 1), 15);
    EXPECT_EQ(s2t(1, 72), 20);
}

TEST(Seams, SelectionNodeHoldsNativePointers) {
    chart obj{};
    mkblk m{};
    // Sets the kind together with the object, part and index, so that mk_is_object, which is asked
    // below, agrees with what the node holds.
    mk_set_chartpart(&m, &obj, GP_SERIES, 7);
    EXPECT_EQ(m.kind, MK_CHARTPART);
    EXPECT_EQ(m.g.obj, &obj);
    EXPECT_EQ(m.g.part, GP_SERIES);
    EXPECT_EQ(m.g.index, 7);
    EXPECT_TRUE(mk_is_object(&m));
    // Reuses the node that held a chart part. The kind has to change along with the cells, or the
    // node would still count as an object.
    mk_set_cells(&m, MK_CELLS, blk{1, 2, 3, 4});
    EXPECT_EQ(m.b.r1, 1);
    EXPECT_EQ(m.b.c2, 4);
    EXPECT_FALSE(mk_is_object(&m));
    // The null pointer is never followed, because sizeof only looks at the type. The check asks
    // for room for a full native pointer plus four bytes.
    static_assert(sizeof(((mkblk *)nullptr)->g) >= sizeof(chart *) + 4, "object and part fit");
}
