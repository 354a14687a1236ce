// vxchart: a headless driver of the charts for tests and benchmarks.
//
//   vxchart [--dump] [--ps FILE] [--ppm FILE] [--time N] [file]
//
// Reads lines (standard input without a file); blank lines and lines
// starting with # are skipped:
//   REF<TAB>typed text        an entry, as vxcalc reads it
//   chart <block>             the chart's source block (a bar chart with
//                             automatic series; the object layer's label
//                             detection finds its label blocks)
//   select <block>            the selected cells, for options taking blocks
//   option <part> <index> <command line>
//                             the chart command line, compiled and applied
//                             to that chart part (0 the whole chart); or a
//                             set command line, setting the part's
//                             attributes as when the part is picked
//                             (set symbol: a series' markers)
//   size <w> <h>              the chart object's size in twips (7200 x 4320)
// Then the chart is laid out and drawn as a sheet window at 100 dpi lays
// out and draws a chart object of that size (the program's own code): on
// the whole pixels of the size, its world the twips of those pixels. With
// an X server (DISPLAY, needed for --ppm) it is laid out with the metrics
// of the screen, and the page shows that layout as the program prints a
// chart it has shown; without one, on the printed page with the
// printer's metrics. Then:
//   --dump      its layout as field<TAB>value lines (the 3-D box and the
//               levels of surfaces and contours too)
//   --ps FILE   a PostScript page of it
//   --ppm FILE  an off-screen pixmap of it, read back
//   --time N    seconds per layout and per drawing over N runs, to
//               standard error
// A bad line: its number and why on standard error, status 2, no output.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../bench/xbench.h"
#include "charts/charts.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "engine/parse.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "graphics/ps.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/xlate.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "shell/appinit.h"
#include "shell/page.h"
#include "shell/wind.h"
#include "vxentry.h"

namespace {

using namespace vxentry;

struct options {
    bool dump = false;
    const char *ps = nullptr, *ppm = nullptr, *file = nullptr;
    long times = 0;
};

[[noreturn]] void usage() {
    fputs("usage: vxchart [--dump] [--ps FILE] [--ppm FILE] [--time N] [file]\n"
          "Lines: REF<TAB>text, chart <block>, select <block>,\n"
          "option <part> <index> <chart or set command line>, size <w> <h> (twips).\n",
          stderr);
    exit(1);
}

options parseargs(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--dump") {
            o.dump = true;
        } else if (a == "--ps" && i + 1 < argc) {
            o.ps = argv[++i];
        } else if (a == "--ppm" && i + 1 < argc) {
            o.ppm = argv[++i];
        } else if (a == "--time" && i + 1 < argc) {
            o.times = strtol(argv[++i], nullptr, 10);
            if (o.times < 1) usage();
        } else if (a.size() > 1 && a[0] == '-') {
            usage();
        } else if (!o.file) {
            o.file = argv[i];
        } else {
            usage();
        }
    }
    return o;
}

bool block(const std::string &text, wsrec *ws, blk *out) {
    if (text.empty() || text.size() > 64) return false;
    wsrec *on = nullptr;
    rrr = ccc = 0;
    www = ws;
    return cvttorc(out, &on, text.c_str()) && on == ws && out->r1 >= 0 && out->c1 >= 0;
}

std::string rect(const rctg &r) {
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}
std::string blocktext(const blk &b) {
    return std::to_string(b.r1) + " " + std::to_string(b.r2) + " " + std::to_string(b.c1) + " " + std::to_string(b.c2);
}
std::string number(double v) {
    char b[40];
    snprintf(b, sizeof b, "%.17g", v);
    return b;
}

std::string dump(const graf &g) {
    std::ostringstream o;
    o << "chart\t" << rect(g.chartrect) << "\nplot\t" << rect(g.plotrect) << "\ninner\t" << rect(g.innerplot)
      << "\ndata\t" << rect(g.datarect) << "\ntoosmall\t" << g.toosmall << "\nerror\t" << g.error << "\ntype\t"
      << g.graftype << "\npoints\t" << g.npoints << "\nseries\t" << g.nseries << "\nranges\t" << g.ranges
      << "\nslots\t" << g.two.w[1] << "\ntitle.rect\t" << rect(g.title.r) << "\ntitle2.rect\t" << rect(g.title2.r)
      << "\n";
    for (s32 i = 0; g.series && i < g.nseries && i < g.seriescap; ++i) {
        const seri &s = g.series[i];
        o << "series." << i << ".range1\t" << blocktext(s.range1) << "\n";
        if (g.ranges > 1) o << "series." << i << ".range2\t" << blocktext(s.range2) << "\n";
        if (g.ranges > 2) o << "series." << i << ".range3\t" << blocktext(s.range3) << "\n";
    }
    for (s32 i = 0; i < 4; ++i) {
        const axis &a = g.axes[i];
        std::string p = "axis." + std::to_string(i) + ".";
        o << p << "use\t" << int(a.use) << "\n" << p << "role\t" << int(a.role) << "\n" << p << "position\t"
          << int(a.position) << "\n" << p << "minimum\t" << number(a.minimum) << "\n" << p << "maximum\t"
          << number(a.maximum) << "\n" << p << "major\t" << a.majordiv << "\n" << p << "minor\t" << a.minordiv
          << "\n" << p << "format\t" << a.labelformat << "\n" << p << "display\t" << int(a.display) << "\n"
          << p << "labelheight\t" << a.labelheight << "\n";
    }
    if ((g.graftype >= 5 && g.graftype <= 9) || g.graftype == GT_WIREFRAME || g.graftype == GT_SURFACE) {
        auto p3 = [](const coor3d &c) {
            return std::to_string(c.v) + " " + std::to_string(c.h) + " " + std::to_string(c.z);
        };
        o << "box.lo\t" << p3(g.box3lo) << "\nbox.hi\t" << p3(g.box3hi) << "\nbox.extent\t" << g.ext3y << " "
          << g.ext3x << " " << g.ext3z << "\nbox.base\t" << g.base3 << "\nbox.step\t" << g.dely3 << " " << g.delx3
          << " " << g.delz3 << "\nbox.divisions\t" << g.ny3 << " " << g.nx3 << "\n";
    }
    if (g.graftype >= GT_WIREFRAME && g.graftype <= GT_SURFACE) {  // the levels: the value axis's divisions
        const axis &v = g.axes[AX_VALUE];
        for (s32 k = 0; k <= v.majordiv && k <= 100; ++k)
            o << "level." << k << "\t" << number(v.minimum + (v.maximum - v.minimum) * k / std::max<s16>(v.majordiv, 1))
              << "\n";
    }
    const legd &l = g.legend;
    o << "legend.keykind\t" << int(l.keykind) << "\nlegend.position\t" << int(l.position) << "\nlegend.entries\t"
      << l.entries << "\nlegend.rows\t" << l.rows << "\nlegend.columns\t" << l.columns << "\nlegend.rect\t"
      << rect(l.r) << "\nlegend.inner\t" << rect(l.inner) << "\n";
    return o.str();
}

// The chart object being driven and its pixel rectangle, for the page
// function; with pagelayouts it is first laid out that many times on the
// page (the printer's metrics), taking layouttime.
chart *driven = nullptr;
rctg pixels{};
long pagelayouts = 0;
double layouttime = 0;
double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
// Lays the object out on the current port as drawing it would after a
// change of the sheet.
void relayout(chart *o) {
    o->k.chgraf.g->stamp = u16(www->changes - 1);
    chgrplace(o, &pixels);
    DSetWorldOff();
}
// Draws the object as the sheet window's painting does.
void draw(chart *o) {
    rctg rects[2] = {pixels, pixels};
    chartrend(o, rects);
}
u16 drawpage(wind *, u32 *) {
    if (pagelayouts) {
        auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < pagelayouts; ++i) relayout(driven);
        layouttime = since(t0) / double(pagelayouts);
        pagelayouts = 0;
    }
    draw(driven);
    return 0;
}
std::string psout;
s32 keepfile(char *const argv[]) {
    int n = 0;
    while (argv[n]) n++;
    std::ifstream in(argv[n - 1], std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    psout = s.str();
    return 0;
}

using clock_type = std::chrono::steady_clock;

// A PostScript page of the chart; the text, or empty on failure.
std::string postscript(chart *o) {
    static const char *fonts[] = {"Helvetica", "Helvetica-Bold", "Symbol", nullptr};
    std::vector<char> buf(PS_BUFSIZE);
    prtinfo printer{};
    printer.name = const_cast<char *>("vxchart");
    printer.flags = PRT_COLOUR;
    printer.fonts = const_cast<char **>(fonts);
    printer_table = &printer;
    tot_printers = 1;
    printer_ind = 0;
    ps_run_command = keepfile;
    drvr_prbuf = buf.data();
    u8 data[1034] = {};
    data[2] = 1;
    data[4] = 100;
    prpage pg{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    s32 h = pixels.bottom + 1, w = pixels.right + 1;
    const s32 info[8] = {0, 0, h - 1, w - 1, 0, 0, h - 1, w - 1};
    memcpy(ps_prinfo, info, sizeof info);
    driven = o;
    wind pw{};
    psout.clear();
    lastPage = 1;
    PSPrint(&pw, drawpage, 0, &pg, 1);
    lastPage = 32767;
    drvr_prbuf = nullptr;
    printer_table = nullptr;
    tot_printers = 0;
    return psout;
}

// An off-screen port of the chart's pixels at 100 dpi on the display, as
// white as a new window; its pixmap freed with it.
struct screenport {
    wind port{};
    Pixmap pm = 0;
    int w = pixels.right + 1, h = pixels.bottom + 1;
    screenport() {
        pm = XCreatePixmap(display, rootwin, unsigned(w), unsigned(h), unsigned(displayplane));
        port.port.drawable = pm;
        DInitPort(&port);
        current();
        port.port.portrect = rctg{0, 0, s16(h - 1), s16(w - 1)};
        SSetBrush(whitergb, whitergb);
        DFillRectangle(port.port.portrect);
    }
    void current() {
        DSetPort(&port);
        dport &p = port.port;
        p.dpix = p.dpiy = p.zdpix = p.zdpiy = 100;
        p.zoom = 100;
    }
    ~screenport() {
        DKillPort(&port);
        XFreePixmap(display, pm);
    }
};

// The chart drawn on the port, as a binary PPM.
std::string pixmap(screenport &sp, chart *o, long times, double *drawing) {
    const int w = sp.w, h = sp.h;
    Pixmap pm = sp.pm;
    sp.current();
    auto t0 = clock_type::now();
    for (long i = 0; i < std::max(times, 1L); ++i) draw(o);
    XSync(display, False);
    *drawing = since(t0) / double(std::max(times, 1L));
    XImage *im = XGetImage(display, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::map<unsigned long, XColor> known;
    for (int y = 0; im && y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long px = XGetPixel(im, x, y);
            auto it = known.find(px);
            if (it == known.end()) {
                XColor c{};
                c.pixel = px;
                XQueryColor(display, colormap, &c);
                it = known.emplace(px, c).first;
            }
            out += char(it->second.red >> 8);
            out += char(it->second.green >> 8);
            out += char(it->second.blue >> 8);
        }
    if (im) XDestroyImage(im);
    return out;
}

// Writes the file through the file layer's safe save: a new name is made
// with O_EXCL and never through a link; a file there is replaced whole, and
// only while its name still leads to the file that was opened.
bool writefile(const char *path, const std::string &text) {
    std::string name(path);
    if (name.empty() || name.size() > 255) return false;
    fname_ec2wc(reinterpret_cast<uchar *>(name.data()), u32(name.size()));
    uchar n[LSTR_BUF];
    n[0] = uchar(name.size());
    memcpy(n + 1, name.data(), name.size());
    fcb f{};
    f.descriptor = -1;
    if (FLSetFCB(&f, n, 0, FLM_NOLOCK) != FL_OK) return false;
    bool ok = FLStartWriting(&f) == FL_OK && FLSetEOF(&f, 0) == FL_OK &&
              FLWrite(&f, text.data(), u32(text.size())) == FL_OK;
    if (!ok && fstatus == FL_OK) fstatus = FL_FAIL;
    ok = FLEndWriting(&f) == FL_OK && ok;
    FLFreeFCB(&f);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    options opt = parseargs(argc, argv);
    const char *home = getenv("VORLEX");
    if (!home || !*home) {
        fprintf(stderr, "vxchart: VORLEX must name the installation directory\n");
        return 1;
    }
    vorlex_dir = home;
    if (!loadcommands("vxchart", std::string(home) + "/.vorlex_cmds")) return 1;
    FILE *in = stdin;
    if (opt.file && !(in = fopen(opt.file, "r"))) {
        fprintf(stderr, "vxchart: cannot read %s: %s\n", opt.file, strerror(errno));
        return 2;
    }
    const char *inname = opt.file ? opt.file : "the standard input";
    wsrec *ws = nullptr;
    if (!ssnewws(reinterpret_cast<const uchar *>("\x06Sheet1"), 1, &ws, 0) || !ws) {
        fprintf(stderr, "vxchart: cannot make a worksheet\n");
        return 1;
    }
    www = ws;
    clippictws = ws;
    sswin win{};
    win.ws = ws;
    win.w.winkind = WKIND_SHEET;
    psswin = &win;
    struct holder {
        graf g{};
        ~holder() {
            if_free(&g.series);
            free_mkblks(psswin ? &psswin->sel : nullptr);
        }
    } chartrec;
    graf *g = &chartrec.g;
    bool made = false;
    rctg size{0, 0, 4320, 7200};

    std::string line;
    long lineno = 0;
    auto bad = [&](const std::string &why) {
        fprintf(stderr, "vxchart: line %ld: %s\n", lineno, why.c_str());
        return 2;
    };
    while (readline("vxchart", in, inname, line)) {
        lineno++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            s16 row, col;
            std::string mac;
            if (!cellref(line.substr(0, tab), ws, &row, &col))
                return bad("not a cell reference: " + excerpt(line.substr(0, tab)));
            if (const char *why = texterror(line.substr(tab + 1), mac)) return bad(std::string("the text ") + why);
            reset_errors();
            if (!enter(ws, row, col, mac)) return bad("entry refused");
            continue;
        }
        std::istringstream words(line);
        std::string word, arg;
        words >> word;
        if (word == "chart" || word == "select") {
            blk b;
            if (!(words >> arg) || !block(arg, ws, &b)) return bad("not a block: " + excerpt(arg));
            if (word == "select") {
                free_mkblks(&win.sel);
                mk_set_cells(&win.sel, MK_CELLS, b);
                continue;
            }
            if (made) if_free(&g->series);
            *g = graf{};
            grafcreate(g, &b);
            g->data = b;
            g->collabels = g->rowlabels = blk{BLK_NONE, 0, 0, 0};
            chgrlabels(g);
            made = true;
        } else if (word == "size") {
            long w = 0, h = 0;
            if (!(words >> w >> h) || w < 720 || h < 720 || w > 32767 || h > 32767) return bad("not a size");
            size = rctg{0, 0, s16(h), s16(w)};
        } else if (word == "option") {
            long part = -1, index = -1;
            if (!made) return bad("no chart yet");
            if (!(words >> part >> index) || part < 0 || part > 8 || index < 0 || index > 32767)
                return bad("not a part and index");
            std::string rest;
            std::getline(words, rest);
            size_t at = rest.find_first_not_of(' ');
            rest = at == std::string::npos ? "" : rest.substr(at);
            std::string mac;
            if (const char *why = texterror(rest, mac)) return bad(std::string("the command line ") + why);
            reset_errors();
            p_err = 0;
            u16 n = compcmdline(mac.c_str());
            const u8 group = n ? cmdbuf[0] : 0;
            if (group != 22 && group != 15) return bad("not a chart or set command line");
            // The series as the program's last drawing of the chart left
            // them when a part of it is picked; a series option makes the
            // series record as picking the series does.
            chgrlabels(g);
            if (g->graftype < GT_WIREFRAME || g->graftype > GT_SURFACE) {
                seriesadd(g);
                seriesdel(g);
            }
            grafpars(g);
            if (part == GP_SERIES && index > g->seriescap && !seriesall(g, s16(index)))
                return bad("no room for series " + std::to_string(index));
            cmdend = cmdbuf + n;
            u32 before = errcount;
            u16 ok = group == 22 ? grafopts(g, s16(part), s16(index), cmdbuf + 1)
                                 : setgraf(g, u16(part), s16(index), cmdbuf + 1);
            cmdend = nullptr;
            if (!ok || errcount != before) return bad("the option failed (error " + std::to_string(lerror) + ")");
        } else {
            return bad("unknown line: " + excerpt(line));
        }
    }
    if (in != stdin) fclose(in);
    if (!made) {
        fprintf(stderr, "vxchart: no chart line\n");
        return 2;
    }
    ws->calcall = 1;
    if (ws->ordstale && ws->nformuses) ssbuildorder(ws);
    ssrecalc(ws, nullptr);

    zerowind.port.dpix = zerowind.port.dpiy = zerowind.port.zdpix = zerowind.port.zdpiy = 100;
    zerowind.port.zoom = 100;
    curwin = &zerowind;
    // The chart object of the sheet window, on the whole pixels of its size.
    chart obj{};
    obj.chkind = CHK_CHART;
    obj.k.chgraf.piece = 5;  // the whole chart
    obj.k.chgraf.g = g;
    pixels = rctg{0, 0, t2d(100, size.bottom), t2d(100, size.right)};
    zerowind.port.portrect = pixels;
    long runs = std::max(opt.times, 1L);
    double layout = 0, drawing = 0;
    std::string ps;
    const char *x = getenv("DISPLAY");
    std::optional<screenport> screen;
    if ((opt.ppm || (x && *x)) && bench_display("vxchart", true)) screen.emplace();
    if (opt.ppm && !screen) {
        fprintf(stderr, "vxchart: cannot write %s (an X server in DISPLAY is needed)\n", opt.ppm);
        return 1;
    }
    if (screen) {  // laid out with the screen's metrics, as the window does
        auto t0 = clock_type::now();
        for (long i = 0; i < runs; ++i) relayout(&obj);
        layout = since(t0) / double(runs);
    } else {  // no display: laid out on the printed page, with its metrics
        pagelayouts = runs;
        ps = postscript(&obj);
        layout = layouttime;
        if (ps.empty()) {
            fprintf(stderr, "vxchart: cannot lay the chart out on a page\n");
            return 1;
        }
    }
    std::string out;
    if (opt.dump) out = dump(*g);
    if (opt.ps) {
        auto t1 = clock_type::now();
        for (long i = 0; i < runs; ++i) ps = postscript(&obj);
        drawing = since(t1) / double(runs);
        if (ps.empty() || !writefile(opt.ps, ps)) {
            fprintf(stderr, "vxchart: cannot write %s\n", opt.ps);
            return 1;
        }
    }
    if (opt.ppm) {
        std::string ppm = pixmap(*screen, &obj, opt.times, &drawing);
        if (ppm.empty() || !writefile(opt.ppm, ppm)) {
            fprintf(stderr, "vxchart: cannot write %s (an X server in DISPLAY is needed)\n", opt.ppm);
            return 1;
        }
    }
    fwrite(out.data(), 1, out.size(), stdout);
    if (opt.times) fprintf(stderr, "layout %.6f\ndrawing %.6f\n", layout, drawing);
    clippictws = nullptr;
    return 0;
}
