// The help viewer on a pixmap port: loading and laying out a topic of about
// 5000 lines with tables, laying it out again at another width, and one-line
// and page scrolls with their painting. Needs DISPLAY; run from the build
// directory (it compiles its help file with ./mkhelp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "help/help.h"
#include "help/hpview.h"
#include "lib/ustr.h"
#include "xbench.h"

namespace {

std::string helpfile() {
    static std::string path;
    if (!path.empty()) return path;
    std::string src = "/tmp/vx_bench_help.txt", out = "/tmp/vx_bench_help.hlp";
    std::ofstream f(src);
    f << "= [big] A long topic\n";
    // Short paragraphs and empty lines, with a table every fifty: about
    // 5000 lines within a topic's 32767 characters.
    for (int p = 0; p < 2000; ++p) {
        f << "Line " << p << "\n\n";
        if (p % 50 == 0) {
            f << ".table 2W\n";
            for (int r = 0; r < 10; ++r) f << "| c" << r << " | d |\n";
            f << "\n";
        }
    }
    f.close();
    std::string cmd = "./mkhelp " + out + " " + src;
    if (std::system(cmd.c_str()) != 0) return "";
    path = out;
    return path;
}

struct helpport {
    Pixmap pm;
    hlprec h{};
    bool ok = false;
    helpport() : pm(XCreatePixmap(display, rootwin, 1000, 800, unsigned(displayplane))) {
        h.win.port.drawable = pm;
        h.win.winkind = WKIND_HELP;
        h.win.funcs = hpfuncs;
        DInitPort(&h.win);
        h.curtopic = -1;
        h.target = -1;
        uchar name[LSTR_BUF];
        c2pcopy(helpfile().c_str(), name);
        ok = hpreadtables(&h, name) == 1;
    }
    ~helpport() {
        hpfreetpcinfo(&h);
        hpfreetbls(&h);
        DKillPort(&h.win);
        XFreePixmap(display, pm);
    }
    void paint() {
        const rctg &p = h.win.port.portrect;
        hppaintwindow(&h.win, mkcoor(p.left, p.top), mkcoor(p.right, p.bottom));
    }
};

void BM_OpenTopic(benchmark::State &st) {
    if (!bench_display("bench_help", true) || helpfile().empty()) return st.SkipWithError("no display or mkhelp");
    helpport hp;
    if (!hp.ok) return st.SkipWithError("the help file did not read");
    for (auto _ : st) {
        hp.h.top = 0;
        if (!hpdotopic(0, -1, &hp.h.win)) return st.SkipWithError("the topic did not load");
    }
    st.counters["lines"] = hp.h.nlines;
}
BENCHMARK(BM_OpenTopic)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State &st) {
    if (!bench_display("bench_help", true) || helpfile().empty()) return st.SkipWithError("no display or mkhelp");
    helpport hp;
    if (!hp.ok || !hpdotopic(0, -1, &hp.h.win)) return st.SkipWithError("the topic did not load");
    hp.h.top = 2000;
    bool wide = false;
    for (auto _ : st) {
        hp.h.win.port.portrect.right = s16(wide ? 999 : 699);
        wide = !wide;
        if (!hpformat(&hp.h, -1)) return st.SkipWithError("no layout");
        hp.paint();
    }
    XSync(display, False);
    st.counters["lines"] = hp.h.nlines;
}
BENCHMARK(BM_Resize)->Unit(benchmark::kMillisecond);

// One line forward and back: pixels copied, one line drawn each.
void BM_ScrollLine(benchmark::State &st) {
    if (!bench_display("bench_help", true) || helpfile().empty()) return st.SkipWithError("no display or mkhelp");
    helpport hp;
    if (!hp.ok || !hpdotopic(0, -1, &hp.h.win)) return st.SkipWithError("the topic did not load");
    hp.h.top = 1000;
    hp.paint();
    bool down = true;
    for (auto _ : st) {
        hpscrollwindow(&hp.h.win, down ? 3 : 1, 0);
        down = !down;
    }
    XSync(display, False);
}
BENCHMARK(BM_ScrollLine)->Unit(benchmark::kMicrosecond);

// A page forward and back with the text area painted afresh.
void BM_ScrollPage(benchmark::State &st) {
    if (!bench_display("bench_help", true) || helpfile().empty()) return st.SkipWithError("no display or mkhelp");
    helpport hp;
    if (!hp.ok || !hpdotopic(0, -1, &hp.h.win)) return st.SkipWithError("the topic did not load");
    hp.h.top = 1000;
    bool down = true;
    for (auto _ : st) {
        hpscrollwindow(&hp.h.win, down ? 7 : 5, 0);
        hp.paint();
        down = !down;
    }
    XSync(display, False);
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
