// The mouse on objects in the real program: tools picked from the sheet
// window's column and dragged with real pointer events; each gesture's
// command line in the trace, the objects in the saved file, the pixels
// after an outline, and the trace replayed as a script in a fresh program.
#include <cstdio>
#include <sstream>

#include "files/files_fixture.h"
// The toolkit's headers after the test framework's (X11 defines None).
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/toolkit_util.h"
#include "support/xharness.h"

namespace {

// Where the window shows its tool column and cell edges, relative to the
// window the harness finds by name.
struct layout {
    int dx = 0, dy = 0;      // the port's origin in the named window
    rctg tools{};            // the tool column, port pixels
    s16 toolh = 0;           // one icon's height
    std::vector<s16> col, row;  // left edges of columns, top edges of rows from 0
};

// The fields of an object record, named, for comparisons that show the
// field that differs.
std::vector<std::pair<std::string, long>> fields(const chart *o) {
    std::vector<std::pair<std::string, long>> f = {
        {"kind", o->chkind}, {"flags", o->flags}, {"id", long(o->id)}, {"r1", o->anchor.r1}, {"c1", o->anchor.c1},
        {"r2", o->anchor.r2}, {"c2", o->anchor.c2}, {"top", o->topfrac}, {"left", o->leftfrac},
        {"bottom", o->bottomfrac}, {"right", o->rightfrac},
        {"name", long(std::hash<std::string>{}(std::string(reinterpret_cast<const char *>(o->name + 1), o->name[0])))}};
    auto add = [&](const char *n, long v) { f.emplace_back(n, v); };
    auto penbrush = [&](const brush &b, const pen &p) {
        add("fill", long(b.color));
        add("fillback", long(b.back));
        add("pen", long(p.color));
        add("penback", long(p.back));
        add("width", p.width);
    };
    switch (o->chkind) {
    case CHK_LINE:
        penbrush(o->k.chline.fill, o->k.chline.line);
        add("lineflags", o->k.chline.flags);
        add("arrow", o->k.chline.arrowsize);
        break;
    case CHK_ARC:
        penbrush(o->k.charc.fill, o->k.charc.line);
        add("centre", long(o->k.charc.centre));
        add("start", o->k.charc.start);
        add("extent", o->k.charc.extent);
        break;
    case CHK_OVAL: penbrush(o->k.choval.fill, o->k.choval.line); break;
    case CHK_RECT: {
        const border &b = o->k.chrect;
        add("fill", long(b.fill));
        add("fillback", long(b.fillback));
        add("frame", long(b.frame.color));
        add("framewidth", b.frame.width);
        break;
    }
    case CHK_POLYGON:
        penbrush(o->k.chpoly.fill, o->k.chpoly.line);
        add("polyflags", o->k.chpoly.flags);
        add("npoints", o->k.chpoly.npoints);
        for (s16 i = 0; i < o->k.chpoly.npoints; i++) add("point", long(o->k.chpoly.points[i]));
        break;
    case CHK_CONTROL:
        add("ctkind", o->k.control ? o->k.control->ctkind : -1);
        break;
    default: break;
    }
    return f;
}

}  // namespace

class WinMouseUi : public FilesTest {
protected:
    std::string d;
    layout g;
    void SetUp() override {
        FilesTest::SetUp();
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
        ASSERT_TRUE(tk::program_started());
    }
    void TearDown() override {
        while (psswin) ssclose(psswin);
        while (firstws) free_ws(firstws, 1);
        tk::run_for(50);
        free_printer_info();  // read by the start-up here; print tests install their own
        FilesTest::TearDown();
    }
    // Compiles the text into a script file the open command runs.
    bool writescript(const std::string &file, const std::string &text) {
        scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
        if (!s) return false;
        FILE *f = fopen(file.c_str(), "wb");
        bool ok = f && fwrite("VRLXVXSC0110", 1, 12, f) == 12 &&
                  scwrite(s, scwriter([f](const void *b, u32 n) -> u16 { return fwrite(b, 1, n, f) == n; }));
        if (f && fclose(f) != 0) ok = false;
        scfree(&s);
        return ok;
    }
    // An empty native sheet in the reference style.
    void book(const std::string &name, u8 refstyle = RS_A1) {
        wsrec *ws = sheet("Book");
        ws->refstyle = refstyle;
        ASSERT_TRUE(save(ws, path(name.c_str()))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
    // The layout of the file's window, opened here as the program opens it.
    void measure(const std::string &name) {
        reset_errors();
        ASSERT_TRUE(sscommand(("open \"" + path(name.c_str()) + "\"").c_str())) << cerror;
        sswin *w = psswin;
        ASSERT_TRUE(w);
        unsigned long named = vxt::wait_window(d, name, 20);
        ASSERT_NE(named, 0u);
        tk::run_for(200);
        int nx = 0, ny = 0, px = 0, py = 0;
        Window child;
        ASSERT_TRUE(vxt::window_origin(d, named, &nx, &ny));
        XTranslateCoordinates(display, Window(w->w.port.drawable), DefaultRootWindow(display), 0, 0, &px, &py, &child);
        g.dx = px - nx;
        g.dy = py - ny;
        g.tools = w->toolrect;
        g.toolh = toolheight;
        SSetPort(&w->w);
        curw = w;
        for (s16 c = 0; c < 12; c++) g.col.push_back(s16(sscol2pix(c, 0, 0)));
        for (s16 r = 0; r < 40; r++) g.row.push_back(s16(ssrow2pix(r, 0, 0)));
        ssclose(w);
        while (firstws) free_ws(firstws, 1);
        tk::run_for(100);
    }
    // A point of the named window: the top-left corner of the cell, moved.
    int x(int c, int off = 0) const { return g.dx + g.col[size_t(c)] + off; }
    int y(int r, int off = 0) const { return g.dy + g.row[size_t(r)] + off; }
    // Picks tool t in the column.
    void tool(int t) {
        vxt::click(d, win, g.dx + (g.tools.left + g.tools.right) / 2, g.dy + g.tools.top + t * (g.toolh + 1) + g.toolh / 2);
        vxt::pause_ms(60);
    }
    // The program on the file, its layout measured first, ready for input.
    vxt::program p;
    unsigned long bar = 0, win = 0;
    void launch(const std::string &name) {
        ASSERT_NO_FATAL_FAILURE(measure(name));
        p.args = {path(name.c_str())};
        ASSERT_TRUE(p.start());
        bar = vxt::wait_window(d, "Vorlex", 30);
        win = vxt::wait_window(d, name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        ASSERT_TRUE(p.wait_trace("command\topen \"" + path(name.c_str()) + "\""));
        vxt::pause_ms(300);
    }
    void expect(const std::string &line) { EXPECT_TRUE(p.wait_trace("command\t" + line, 5)) << line; }
    // Ctrl+S saves the sheet in its file; the quit ends the program.
    void saveinplace() {
        vxt::move(d, win, x(9), y(25));
        vxt::key(d, "ctrl+s");
        ASSERT_TRUE(p.wait_trace("command\tsave"));
    }
    void quit() {
        ASSERT_TRUE(vxt::send_delete(d, bar));
        EXPECT_EQ(p.wait(30), 0) << p.stderr_text();
    }
    // The visible windows of that name.
    std::vector<unsigned long> named(const std::string &name) {
        auto r = vxt::run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, {{"DISPLAY", d}});
        std::vector<unsigned long> v;
        std::istringstream in(r.out);
        for (unsigned long id; in >> id;) v.push_back(id);
        return v;
    }
    void drag(int x0, int y0, int x1, int y1) {
        vxt::move(d, win, x0, y0);
        vxt::press(d, win, x0, y0);
        vxt::move(d, win, (x0 + x1) / 2, (y0 + y1) / 2);
        vxt::move(d, win, x1, y1);
        vxt::release(d);
    }
};


// One program run: the tools of the column dragged on an A1 sheet, each
// gesture's command line in the trace; the objects in the saved file; an
// outline drawn and removed leaves the pixels as they were. Then the
// trace's command lines, run as a script in a fresh program, give the
// same records.
TEST_F(WinMouseUi, ToolsDragsAndTheReplay) {
    book("book.vxs");
    book("fresh.vxs");
    ASSERT_NO_FATAL_FAILURE(launch("book.vxs"));

    // Box tools: the box from the press to the release; the selection is
    // dropped first.
    tool(CHK_RECT);
    drag(x(1), y(1), x(4), y(5));
    expect("select nothing object add rectangle FRACBLOCK(B2..D5, 0, 0, 255, 255)");
    // A drag of the new rectangle (selected) by a column and two rows:
    // the move command. (Selecting by a click is not traced outside learn
    // mode, so the transforms act on the new object for the replay.)
    drag(x(2, 10), y(2, 5), x(3, 10), y(4, 5));
    expect("object transform edges FRACBLOCK(C4..E7, 0, 0, 255, 255)");
    // Its right-middle knob pulled a column further: the scale command.
    vxt::pause_ms(200);
    drag(x(5, 2), y(5), x(6, 2), y(5));
    expect("object transform scale FRACBLOCK(C4..F7, 0, 0, 255, 255)");

    // The rigid outline of a drag that comes back to its grab point: drawn,
    // then removed without a trace of it; no command.
    int ox = 0, oy = 0;
    ASSERT_TRUE(vxt::window_origin(d, win, &ox, &oy));
    const int left = ox + x(1), top = oy + y(1), wide = x(10) - x(1), high = y(22) - y(1);
    auto grab = [&](const char *f) { return vxt::screenshot(d, left, top, wide, high, path(f)); };
    auto differ = [&](const char *a, const char *b) { return vxt::compare_images(path(a), path(b)); };
    // Waits (up to 2 s) until the area's difference from before.png is
    // what is wanted; the last difference.
    auto settle = [&](const char *f, bool same) {
        long n = -1;
        for (int i = 0; i < 20; i++, vxt::pause_ms(100))
            if (grab(f) && ((n = differ("before.png", f)) == 0) == same) break;
        return n;
    };
    vxt::move(d, win, x(3, 20), y(5));
    // before.png once the window stops changing
    for (int i = 0; i < 20; i++, vxt::pause_ms(100))
        if (grab("before.png") && (vxt::pause_ms(100), grab("again.png")) && differ("before.png", "again.png") == 0) break;
    size_t lines = p.trace_lines().size();
    vxt::press(d, win, x(3, 20), y(5));
    vxt::move(d, win, x(4, 30), y(8));
    EXPECT_GT(settle("during.png", false), 100);
    vxt::move(d, win, x(3, 20), y(5));
    vxt::release(d);
    EXPECT_EQ(settle("after.png", true), 0);
    EXPECT_EQ(p.trace_lines().size(), lines);

    tool(CHK_OVAL);
    drag(x(5), y(1), x(7), y(3));
    expect("select nothing object add oval FRACBLOCK(F2..G3, 0, 0, 255, 255)");
    // The browse tool came back: a Shift press brings the oval back, and
    // Shift keeps the selection (no "select nothing").
    vxt::keydown(d, "shift");
    drag(x(5), y(5), x(7), y(7));
    vxt::keyup(d, "shift");
    expect("object add oval FRACBLOCK(F6..G7, 0, 0, 255, 255)");
    // Control snaps both ends to the nearest grid lines; the end point is
    // the bottom-right corner of the cell above and left of it.
    tool(CHK_LINE);
    vxt::keydown(d, "ctrl");
    drag(x(1, 5), y(8, 4), x(3, -4), y(10, 3));
    vxt::keyup(d, "ctrl");
    expect("select nothing object add line FRACBLOCK(B9, 0, 0, 1, 1), FRACBLOCK(C10, 255, 255, 255, 255)");
    // An arc leaving its press horizontally: quarter 1.
    tool(CHK_ARC);
    vxt::move(d, win, x(1), y(12));
    vxt::press(d, win, x(1), y(12));
    vxt::move(d, win, x(1, 20), y(12, 2));
    vxt::move(d, win, x(3), y(15));
    vxt::release(d);
    expect("select nothing object add arc FRACBLOCK(B13..C15, 0, 0, 255, 255), 1");
    // Polygons: closed on the first point, and ended by a double click
    // (whose point is not added).
    tool(CHK_POLYGON);
    for (auto pt : {std::pair{1, 17}, {3, 17}, {3, 20}}) vxt::click(d, win, x(pt.first), y(pt.second));
    vxt::click(d, win, x(1, 1), y(17, 1));
    expect("select nothing object add polygon closed FRACBLOCK(A17, 255, 255, 255, 255), "
           "FRACBLOCK(C17, 255, 255, 255, 255), FRACBLOCK(C20, 255, 255, 255, 255)");
    tool(CHK_POLYGON);
    vxt::click(d, win, x(5), y(17));
    vxt::click(d, win, x(7), y(18));
    vxt::move(d, win, x(6), y(20));
    vxt::run({"xdotool", "click", "--repeat", "2", "--delay", "40", "1"}, {{"DISPLAY", d}});
    expect("select nothing object add polygon FRACBLOCK(E17, 255, 255, 255, 255), "
           "FRACBLOCK(G18, 255, 255, 255, 255), FRACBLOCK(F20, 255, 255, 255, 255)");

    // The chart tool while no cell block is selected: the message, and no
    // command.
    lines = p.trace_lines().size();
    tool(CHK_CHART);
    drag(x(8), y(1), x(10), y(5));
    for (int i = 0; i < 40 && named("Vorlex").size() < 2; i++) vxt::pause_ms(50);
    std::vector<unsigned long> boxes = named("Vorlex");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(p.trace_lines().size(), lines);
    unsigned long box = boxes[0] == bar ? boxes[1] : boxes[0];
    vxt::move(d, box, 20, 10);
    vxt::key(d, "Return");
    for (int i = 0; i < 40 && named("Vorlex").size() > 1; i++) vxt::pause_ms(50);
    EXPECT_EQ(named("Vorlex").size(), 1u);

    ASSERT_NO_FATAL_FAILURE(saveinplace());
    std::vector<std::string> gestures;
    for (const std::string &l : p.trace_lines())
        if (l.rfind("command\t", 0) == 0 && l.rfind("command\topen", 0) != 0 && l != "command\tsave")
            gestures.push_back(l.substr(8));
    ASSERT_NO_FATAL_FAILURE(quit());

    // The objects of the saved file, front to back, each at the block of
    // its line (every box from a top-left corner to a bottom-right one).
    wsrec *made = open(path("book.vxs"));
    ASSERT_TRUE(made) << cerror;
    struct want {
        u16 kind;
        s16 r1, c1, r2, c2;
        bool operator==(const want &) const = default;
    };
    std::vector<want> got;
    for (chart *o = made->objs; o; o = o->next) {
        got.push_back({o->chkind, o->anchor.r1, o->anchor.c1, o->anchor.r2, o->anchor.c2});
        EXPECT_TRUE(o->topfrac == 0 && o->leftfrac == 0 && o->bottomfrac == 255 && o->rightfrac == 255) << o->chkind;
    }
    const std::vector<want> made_objects = {
        {CHK_POLYGON, 17, 5, 19, 6},  // F18, H19, G21 (open)
        {CHK_POLYGON, 17, 1, 19, 2},  // B18, D18, D21 (closed)
        {CHK_ARC, 12, 1, 14, 2},      {CHK_LINE, 8, 1, 9, 2},  {CHK_OVAL, 5, 5, 6, 6},
        {CHK_OVAL, 1, 5, 2, 6},       {CHK_RECT, 3, 2, 6, 5},  // moved and scaled: C4..F7
    };
    EXPECT_EQ(got, made_objects);
    ASSERT_EQ(got.size(), made_objects.size());
    EXPECT_EQ(made->objs->next->k.chpoly.flags & 1, 1);  // the closed one
    EXPECT_EQ(made->objs->k.chpoly.flags & 1, 0);
    EXPECT_EQ(made->objs->k.chpoly.npoints, 3);
    EXPECT_EQ(made->objs->next->k.chpoly.npoints, 3);
    EXPECT_EQ(made->objs->next->next->k.charc.start, 0);  // quarter 1

    // The replay: the same lines as a script in a fresh program.
    std::string text;
    for (const std::string &l : gestures) text += l + "\n";
    text += "save into native \"" + path("replayed.vxs") + "\"\n";
    ASSERT_TRUE(writescript(path("replay.scv"), text)) << text;
    vxt::program q;
    q.args = {path("fresh.vxs"), path("replay.scv")};
    ASSERT_TRUE(q.start());
    ASSERT_TRUE(q.wait_trace("command\topen \"" + path("replay.scv") + "\"", 30)) << q.stderr_text();
    unsigned long qbar = vxt::wait_window(d, "Vorlex", 10);
    // The script's lines are not traced: its last one writes the file.
    for (int i = 0; i < 100 && readbytes(path("replayed.vxs")).empty(); i++) vxt::pause_ms(50);
    ASSERT_TRUE(vxt::send_delete(d, qbar));
    EXPECT_EQ(q.wait(30), 0) << q.stderr_text();
    wsrec *again = open(path("replayed.vxs"));
    ASSERT_TRUE(again) << cerror;
    const chart *a = made->objs, *b = again->objs;
    for (; a && b; a = a->next, b = b->next) EXPECT_EQ(fields(a), fields(b));
    EXPECT_FALSE(a || b) << "as many objects";
}

// On an R1C1 sheet the lines carry R1C1 references; the control and field
// tools place a push button and a text field; the new field takes typed
// characters and movement keys.
TEST_F(WinMouseUi, R1C1SheetAndTheControlTools) {
    book("rc.vxs", RS_R1C1);
    ASSERT_NO_FATAL_FAILURE(launch("rc.vxs"));
    tool(CHK_RECT);
    drag(x(1), y(1), x(4), y(5));
    expect("select nothing object add rectangle FRACBLOCK(R2C2..R5C4, 0, 0, 255, 255)");
    tool(2);
    drag(x(5), y(1), x(7), y(3));
    expect("select nothing control add button \"Button\" at FRACBLOCK(R2C6..R3C7, 0, 0, 255, 255)");
    tool(3);
    drag(x(5), y(5), x(8), y(6));
    expect("select nothing control add field at FRACBLOCK(R6C6..R6C8, 0, 0, 255, 255)");
    vxt::pause_ms(200);
    vxt::type(d, "abc");
    vxt::key(d, "Left");
    vxt::type(d, "X");
    vxt::pause_ms(200);
    ASSERT_NO_FATAL_FAILURE(saveinplace());
    ASSERT_NO_FATAL_FAILURE(quit());

    // The saved file: the field (with the text typed around the Left key),
    // the button and the rectangle, front to back.
    wsrec *made = open(path("rc.vxs"));
    ASSERT_TRUE(made) << cerror;
    std::vector<std::pair<u16, int>> kinds;
    for (chart *o = made->objs; o; o = o->next)
        kinds.emplace_back(o->chkind, o->chkind == CHK_CONTROL && o->k.control ? o->k.control->ctkind : -1);
    ASSERT_EQ(kinds, (std::vector<std::pair<u16, int>>{{CHK_CONTROL, CT_FIELD}, {CHK_CONTROL, CT_BUTTON}, {CHK_RECT, -1}}));
    const edrec &e = made->objs->k.control->k.field;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.text), size_t(e.length)), "abXc");
    const chart *button = made->objs->next;
    EXPECT_TRUE(button->anchor.r1 == 1 && button->anchor.c1 == 5 && button->anchor.r2 == 2 && button->anchor.c2 == 6);
}
