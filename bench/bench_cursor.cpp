// Cursor keys and typed entries on a 1280 x 1024 pixmap sheet window over
// 30,000 filled rows: the movement slot (repaint queue flushed, XSync), the
// cursor move alone, the slot with more keys queued (no painting), and numbers typed into the edit bar ended with Return
// (automatic recalculation on, a formula column depending on them); the
// repaint of the edit bar after a menu closed over it. Needs
// an X server in DISPLAY and VORLEX set, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 &
//   DISPLAY=:9 VORLEX=build/r/vorlex build/r/bench_cursor
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_engine.h"
#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/valstack.h"
#include "shell/event.h"
#include "sheetwin/sheetwin.h"
#include "xbench.h"

namespace {

struct cursorwin {
    Pixmap pm = 0;
    sswin *w = nullptr;
    wsrec *ws = nullptr;
    bool ok = false;
    cursorwin() {
        if (!bench_display("bench_cursor", true) || !bench_loaded("bench_cursor")) return;
        ws = bench_sheet();
        if (!ws) return;
        for (s16 r = 0; r < 30000; r++)
            for (s16 c = 0; c < 4; c++) {
                cellrec p{};
                p.v.num = r * 3.5 + c;
                enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
            }
        pm = XCreatePixmap(display, rootwin, 1280, 1024, unsigned(displayplane));
        w = static_cast<sswin *>(erralloc(sizeof(sswin)));
        w->w.winkind = WKIND_SHEET;
        w->ws = ws;
        for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
        w->onscreen = 1;
        w->iconpressed = w->iconatpress = -2;
        ctaddfield(&w->editfield, &defappfont);
        w->editfield.k.field.maxlength = 1023;
        w->ctx.painter = chcteveryinstance;
        w->w.port.drawable = pm;
        w->w.port.zoom = 100;
        DInitPort(&w->w);
        sslayout(w, LAYOUT_FULL);
        sslinkwindow(w);
        mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
        w->cursel = &w->sel;
        psswin = curw = w;
        pwin = &w->w;
        www = ws;
        rrr = ccc = 0;
        ok = true;
    }
    ~cursorwin() {
        if (w) {
            psswin = nullptr;
            pwin = nullptr;
            ssfree_window(w);
        }
        if (pm) XFreePixmap(display, pm);
    }
};

// Down keys: through the window's movement slot with an XSync after each
// (argument 1), or the cursor move alone (0). Every 2,000 keys the cursor
// goes back to the top.
void downkey(benchmark::State &state) {
    cursorwin p;
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    const bool slot = state.range(0) != 0;
    int n = 0;
    for (auto _ : state) {
        if (++n % 2000 == 0) ssmovecursor(p.w, 0xE90B, 0, 0, 0, 0);
        if (slot) {
            apmovekey(&p.w->w, 3, 0);
            XSync(display, False);
        } else {
            ssmovecursor(p.w, 3 | 0xE800, 0, 0, 0, 0);
        }
    }
    XSync(display, False);
}
BENCHMARK(downkey)->Name("BM_DownKey")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Down keys with another key press waiting in the queue: each moves the
// cursor without painting (a press put back into the queue stands for the
// keys behind it); every 2,000 keys the last of them paints the whole
// window once, as a burst's last key does.
void queueddown(benchmark::State &state) {
    cursorwin p;
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    XEvent behind{};
    behind.xkey.type = KeyPress;
    behind.xkey.display = display;
    behind.xkey.window = rootwin;
    XPutBackEvent(display, &behind);
    int n = 0;
    for (auto _ : state) {
        if (++n % 2000 == 0) {
            ssrepaintstale();
            apupdatewindow(&p.w->w, mkcoor(0, 0), mkcoor(1279, 1023));
            XSync(display, False);
            ssmovecursor(p.w, 0xE90B, 0, 0, 0, 0);
        }
        apmovekey(&p.w->w, 3, 0);
    }
    ssrepaintstale();
    XEvent e;
    while (XCheckTypedEvent(display, KeyPress, &e)) {
    }
    reset_event_state();
    XSync(display, False);
}
BENCHMARK(queueddown)->Name("BM_QueuedDownKey")->Unit(benchmark::kMicrosecond);

// A typed number ended with Return, moving down (automove), with a
// formula column that depends on the entered cells.
void typednumber(benchmark::State &state) {
    cursorwin p;
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    for (s16 r = 0; r < 1000; r++) {
        const std::string f = "=E" + std::to_string(r + 1) + "*2";
        rrr = r, ccc = 5, www = p.ws;
        ssenter(packrc(r, r), packrc(5, 5), p.ws, nullptr, nullptr, f.c_str());
    }
    p.ws->autocalc = 1;
    automove = 1;
    rrr = 0, ccc = 4;
    ssmovecursor(p.w, 0xE90B, 0, 4, 0, 0);
    int n = 0;
    for (auto _ : state) {
        if (++n % 1000 == 0) ssmovecursor(p.w, 0xE90B, 0, 4, 0, 0);
        const std::string t = std::to_string(n % 997);
        for (char ch : t) apcharkey(&p.w->w, u8(ch), 0);
        apcharkey(&p.w->w, 13, 0);
        XSync(display, False);
    }
    automove = 0;
}
BENCHMARK(typednumber)->Name("BM_TypedNumberAndReturn")->Unit(benchmark::kMillisecond);

// The repaint a menu leaves behind when it closes over the edit bar: the
// update slot over the rectangle the Edit menu covered (the edit-bar
// strip with its icons and field, the tool column and the first cells),
// with a text in the field; XSync after each.
void editbarrepaint(benchmark::State &state) {
    cursorwin p;
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    const char *text = "Hello world, a text long enough to fill the start of the edit line";
    valrec v{};
    v.type = VT_STRING;
    uchar s[LSTR_BUF + 1];
    s[0] = uchar(strlen(text));
    memcpy(s + 1, text, s[0] + 1);
    ssenter(packrc(0, 0), packrc(0, 0), p.ws, &v, s, nullptr);
    initedit(p.w, 1);
    const s16 right = s16(state.range(0));
    for (auto _ : state) {
        apupdatewindow(&p.w->w, mkcoor(0, 0), mkcoor(right, 400));
        XSync(display, False);
    }
}
BENCHMARK(editbarrepaint)->Name("BM_EditBarRepaintAfterMenu")->Arg(250)->Arg(1279)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
