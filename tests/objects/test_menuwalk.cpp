// The standard menu bar walked item by item: the start-up script builds the
// bar, each item is chosen through the menu-choice handler on a sheet made
// so that the item's state enables it (cells, two or three blocks, an
// object, a group, a chart, an axis or a series of it), with the dialog
// library's questions answered; then no error may be reported, the item's
// effect must be there, and an item that has a ticked state must show it.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cmd_util.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "script/menu.h"
#include "script/menustate.h"
#include "script/script.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "support/effects_table.h"

namespace {

std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }
std::string bare(clstr s) {
    std::string t = str(s), out;
    for (char c : t)
        if (c != '~') out += c;
    return out;
}

std::string source(const char *file) {
    const char *home = getenv("VORLEX");
    std::ifstream in(std::string(home ? home : ".") + "/" + file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The dialog library with its two kinds of dialog answered: every question
// (DGAskIn) takes the next of the answers given, the colour dialog (DGColor)
// gives the colour. The rest of the library is the installed one.
std::string answered_dg(const std::vector<std::string> &answers, long colour) {
    std::string dg = source("DG");
    auto replace_body = [&](const std::string &head, const std::string &body) {
        size_t at = dg.find(head);
        size_t end = dg.find("end function", at);
        if (at == std::string::npos || end == std::string::npos) return false;
        dg.replace(at, end - at, head + "\r" + body);
        return true;
    };
    std::string ask = " dgturn = dgturn + 1\r DGAskLast = 1\r";
    for (size_t i = 0; i < answers.size(); i++)
        ask += " if dgturn = " + std::to_string(i + 1) + "\r  return \"" + answers[i] + "\"\r end if\r";
    ask += " return \"\"\r";
    EXPECT_TRUE(replace_body("function DGAskIn(q, kind, t, v)", ask));  // DGAsk and the titled forms end here
    EXPECT_TRUE(replace_body("function DGColor(red, green, blue)",
                             " keptok = 1\r return " + std::to_string(colour) + "\r"));
    return "define dgturn\r" + dg;
}

// The shown text of a number in a cell's format.
std::string shown(double v, u16 fmt) {
    uchar out[256];
    if ((fmt & FMT_KIND) == 0) fmt = u16((fmt & ~0x0F) | 10);  // cells show General with 10 digits
    nformat(&v, out, fmt, nullptr);
    return str(out);
}


// A cell name ("B3") as (row, column).
std::pair<s16, s16> cellname(const std::string &n) {
    s16 c = 0, r = 0;
    size_t i = 0;
    while (i < n.size() && n[i] >= 'A' && n[i] <= 'Z') c = s16(c * 26 + (n[i++] - 'A' + 1));
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') r = s16(r * 10 + (n[i++] - '0'));
    return {s16(r - 1), s16(c - 1)};
}
std::string cellof(s16 r, s16 c) {
    std::string col;
    for (int k = c + 1; k > 0; k = (k - 1) / 26) col.insert(col.begin(), char('A' + (k - 1) % 26));
    return col + std::to_string(r + 1);
}
std::string blockof(const blk &b) {
    if (b.r1 < 0) return "none";
    std::string a = cellof(b.r1, b.c1), z = cellof(b.r2, b.c2);
    return a == z ? a : a + ".." + z;
}
std::string hex(unsigned long v) {
    char b[32];
    snprintf(b, sizeof b, "0x%06lX", v);
    return b;
}
using vxeffects::trim;

// The table of effects (support/effects_table.h): the rows marked "window:"
// are checked in the running program (test_menuwindows_mwm.cpp).
using effectrow = vxeffects::row;
std::map<std::string, effectrow> effecttable() { return vxeffects::table(); }

// A font table as an X server lists it: two families at the common sizes.
struct fakefonts {
    uchar helv[11] = "\x09helvetica", times[7] = "\x05times";
    u16 sizes[6] = {8, 10, 12, 14, 18, 24};
    lstr names[2] = {helv, times};
    fontinforec info[2] = {{6, sizes, 3}, {6, sizes, 3}};
    lstr *oldnames = fontnames;
    fontinforec *oldinfo = fontinfo;
    u16 oldcount = total_fonts;
    fakefonts() {
        fontnames = names;
        fontinfo = info;
        total_fonts = 2;
    }
    ~fakefonts() {
        fontnames = oldnames;
        fontinfo = oldinfo;
        total_fonts = oldcount;
    }
};

class MenuWalk : public ObjTest {
protected:
    scriptrec *dg = nullptr, *vx = nullptr;
    chart *chartobj = nullptr;

    void SetUp() override {
        ObjTest::SetUp();
        firstss = w;  // the window command zooms every window of the sheet
        w->nextss = nullptr;
        script_reset();
        menu_reset();
        reset_errors();
    }
    void TearDown() override {
        menu_reset();
        scfree(&vx);
        scfree(&dg);
        firstss = nullptr;
        ObjTest::TearDown();  // frees the scripts attached to the sheet
        script_reset();
    }
    void loaddg(const std::vector<std::string> &answers, long colour) {
        scfree(&dg);
        std::string src = answered_dg(answers, colour);
        dg = scload(reinterpret_cast<const uchar *>("\x02" "DG"), SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(),
                    nullptr, nullptr);
        ASSERT_NE(dg, nullptr) << lerror << " " << str(scerrstr);
    }
    void loadbar() {
        std::string text = source("VXScript");
        vx = scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
        ASSERT_NE(vx, nullptr) << lerror;
        ASSERT_EQ(scrun(vx), 1);
        ASSERT_NE(showbar, nullptr);
    }
    // The sheet every item starts from: numbers in A1..C4, the current
    // cell A1; with a chart of them at E2..J15 when asked.
    void base(bool withchart) {
        for (s16 r = 0; r < 4; r++)
            for (s16 c = 0; c < 3; c++) num(ws, r, c, r * 3 + c + 1);
        chartobj = nullptr;
        if (withchart) {
            ASSERT_EQ(line("object add chart E2..J15, A1..C4"), 1);
            chartobj = ws->objs;
            ASSERT_NE(chartobj, nullptr);
        }
        unselect(w);
        cells({{0, 2, 0, 1}});
    }
    // The selection: cell blocks, the current cell at the first one's start.
    void cells(std::vector<blk> blocks) {
        unselect(w);
        mkblk *m = &w->sel;
        for (size_t i = 0; i < blocks.size(); i++) {
            if (i) {
                m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
                m = m->next;
            }
            m->kind = MK_CELLS;
            m->b = blocks[i];
        }
        rrr = blocks[0].r1;
        ccc = blocks[0].c1;
        grlinkmkblks();
    }
    // One more selection entry: an object, or a part of the chart.
    void add(chart *o, u16 kind, u16 part = 0, u16 index = 0) {
        mkblk *m = &w->sel;
        if (m->kind != MK_NONE) {
            while (m->next) m = m->next;
            m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
            m = m->next;
        }
        m->kind = kind;
        m->g.obj = o;
        m->g.part = part;
        m->g.index = index;
        grlinkmkblks();
    }
    const cellrec *cellp(s16 r, s16 c) {
        getcell(ws, r, c);
        return &aitem;
    }
    u16 fmt00() {
        getcell(ws, 0, 0);
        return aitem.fmt;
    }
    stylerec &style00() {
        getcell(ws, 0, 0);
        static stylerec none{};
        return ws->styles && aitem.style < ws->nstyles ? ws->styles[aitem.style] : none;
    }
    graf *g() { return chartobj ? chartobj->k.chgraf.g : nullptr; }
    void type(s16 t) {
        ASSERT_NE(g(), nullptr);
        g()->graftype = t;
    }
    // What a probe of the table of effects reads, as text.
    std::string probe(const std::string &name) {
        std::string fn = name, arg, arg2;
        if (size_t o = name.find('('); o != std::string::npos) {
            fn = name.substr(0, o);
            arg = name.substr(o + 1, name.size() - o - 2);
            if (size_t comma = arg.find(','); comma != std::string::npos) {
                arg2 = arg.substr(comma + 1);
                arg = arg.substr(0, comma);
            }
        }
        if (fn == "ticked") {  // an item of the bar, once the menus were brought up to date
            apmenuupdate();
            for (u16 li = 0; li < showbar->count; li++)
                for (u16 ii = 0; ii < showbar->lists[li].count; ii++) {
                    const mnitem &it = showbar->lists[li].items[ii];
                    if (it.text && bare(showbar->lists[li].title) + "/" + bare(it.text) == arg)
                        return (it.flags & MI_TICKED) ? "1" : "0";
                }
            return "no item " + arg;
        }
        auto [r, c] = cellname(arg);
        if (fn == "shown") {  // the cell's text as the window shows it, or a number's in its format
            if (!arg2.empty()) {
                getcell(ws, r, c);
                return shown(std::stod(arg2), aitem.fmt);
            }
            getcell(ws, r, c);
            if (aitem.fmt & 0x800) return "";  // hidden: the painter draws nothing
            uchar out[LSTR_BUF + 1];
            format_item(ws, u16(w->view[12]), out, r, c, 10);
            return trim(str(out));
        }
        getcell(ws, r, c);
        const cellrec cell = aitem;
        static stylerec none{};
        const stylerec &st = ws->styles && cell.style < ws->nstyles ? ws->styles[cell.style] : none;
        if (fn == "value") return cellkind(&cell) == CK_EMPTY ? "empty" : std::to_string(at(r, c)).substr(0, 8);
        if (fn == "formula") return std::to_string((cell.flags & CF_FORMULA) ? 1 : 0);
        if (fn == "fmtkind") return std::to_string((cell.fmt >> 4) & 15);
        if (fn == "decimals") return std::to_string(cell.fmt & 15);
        if (fn == "fmtflags") return hex(cell.fmt & 0x0F00);
        if (fn == "align") return std::to_string((cell.fmt >> 12) & 3);
        if (fn == "points") return std::to_string(st.points);
        if (fn == "font") return str(st.fontname);
        if (fn == "fstyle") return std::to_string(st.fstyle);
        if (fn == "colour") return hex(st.textcolour & 0xFFFFFF);
        if (fn == "negative") return hex(st.negcolour & 0xFFFFFF);
        if (fn == "pattern") return std::to_string(st.pattern.color >> 24);
        if (fn == "locked") return std::to_string((cell.flags & CF_LOCKED) ? 1 : 0);
        if (fn == "marks") return hex(cell.marks);
        if (fn == "colwidth") return std::to_string(ssrctwips(ws->colsz, c));
        if (fn == "rowheight") return std::to_string(ssrctwips(ws->rowsz, r));
        // The sheet and the window.
        if (fn == "sel") {
            std::string out;
            for (mkblk *m = &w->sel; m; m = m->next) {
                if (!out.empty()) out += ",";
                out += m->kind == MK_CELLS ? blockof(m->b) : m->kind == MK_NONE ? "none" : "object";
            }
            return out;
        }
        if (fn == "names") return std::to_string(ws->nnames);
        if (fn == "refstyle") return std::to_string(ws->refstyle);
        if (fn == "autocalc") return std::to_string(ws->autocalc);
        if (fn == "order") return std::to_string(ws->order);
        if (fn == "protect") return std::to_string(ws->protect);
        if (fn == "header") return std::to_string(ws->header.position);
        if (fn == "headercells") return blockof(ws->header.source);
        if (fn == "footer") return std::to_string(ws->footer.position);
        if (fn == "footercells") return blockof(ws->footer.source);
        if (fn == "gridwidth") return std::to_string(ws->gridwidth);
        if (fn == "zoom") return std::to_string(w->w.port.zoom);
        if (fn == "hide") return hex(u16(w->view[12]) & std::stoul(arg, nullptr, 0));
        if (fn == "undo") return std::to_string(undo);
        if (fn == "clipboard") return clipws ? "1" : "0";
        if (fn == "sheets") {
            int n = 0;
            for (wsrec *x = firstws; x; x = x->next) n++;
            return std::to_string(n);
        }
        if (fn == "othersheets") {  // the names of the other sheets, "+file" for one bound to a file
            std::string out;
            for (wsrec *x = firstws; x; x = x->next)
                if (x != ws) out += (out.empty() ? "" : ",") + str(x->file.basename) + (x->hasfile ? "+file" : "");
            return out;
        }
        // Objects, front to back.
        if (fn == "objects") {
            std::string out;
            for (chart *o = ws->objs; o; o = o->next)
                out += (out.empty() ? "" : ",") + std::string(o == chartobj ? "chart" : "other") +
                       ((o->chkind & 0x7FFF) == CHK_GROUP ? "group" : "") + ((o->flags & CHF_LOCKED) ? "locked" : "");
            return out;
        }
        if (fn == "script") return ws->script ? "attached" : "none";
        // The chart.
        graf *gr = g();
        if (!gr) return "no chart";
        axis &ax = gr->axes[valueaxis()];
        seri *se = gr->series && gr->seriescap > 0 ? &gr->series[0] : nullptr;
        if (fn == "type") return std::to_string(gr->graftype);
        if (fn == "horizontal") return std::to_string(gr->two.w[3]);
        if (fn == "error") return std::to_string(gr->error);
        if (fn == "title") return std::to_string(gr->title.position) + " " + blockof(gr->title.source);
        if (fn == "subtitle") return std::to_string(gr->title2.position) + " " + blockof(gr->title2.source);
        if (fn == "legend") return std::to_string(gr->legend.position);
        if (fn == "axis.scale") return std::to_string(ax.scale);
        if (fn == "axis.manual") return std::to_string(ax.manual);
        if (fn == "axis.display") return std::to_string(ax.display);
        if (fn == "axis.title") return std::to_string(ax.title.position) + " " + blockof(ax.title.source);
        if (fn == "axis.angle") return std::to_string(ax.title.angle);
        if (fn == "series") return std::to_string(gr->nseries);
        if (fn == "series.state") return se ? std::to_string(se->state) : "none";
        if (fn == "series.smoothing") return se ? std::to_string(se->smoothing) : "none";
        if (fn == "series.explode") return se ? std::to_string(se->explode) : "none";
        if (fn == "series.valueaxis") return se ? std::to_string(se->valueaxis) : "none";
        if (fn == "series.labels") return se ? hex(se->labelflags) : "none";
        if (fn == "series.kind") return se ? std::to_string(se->kind) : "none";
        if (fn == "series.ranges") return se ? blockof(se->range1) + " " + blockof(se->range2) : "none";
        if (fn == "series.symbol") return se ? std::to_string(se->mark.color >> 24) : "none";  // the shape
        if (fn == "series.states") {  // every series' state, the first first
            std::string out;
            for (s32 i = 0; i < gr->nseries && i < gr->seriescap; i++)
                out += (i ? "," : "") + std::to_string(gr->series[i].state);
            return out;
        }
        if (fn == "stacking") return std::to_string(gr->stacking);
        if (fn == "seriesmode") return std::to_string(gr->seriesmode & 3);
        if (fn == "layout") return std::to_string(gr->manual);
        if (fn == "source") return blockof(gr->source);
        if (fn == "categories") return blockof(gr->catlabels);
        if (fn == "seriesnames") return blockof(gr->seriesnames);
        if (fn == "rotation") return std::to_string(gr->three.view.rotation);
        if (fn == "steps") return std::to_string(gr->three.smoothsteps);
        if (fn == "datapen") return std::to_string(gr->datapen.width);
        if (fn == "databrush") return hex(gr->databrush.color & 0xFFFFFF);
        if (fn == "floorbrush") return hex(gr->three.floor.color & 0xFFFFFF);
        if (fn == "floorpen") return std::to_string(gr->three.floorpen.width);
        if (fn == "basebrush") return hex(gr->three.base.color & 0xFFFFFF);
        if (fn == "frame") return std::to_string(gr->frame.fillback >> 24);
        if (fn == "shading") return std::to_string(gr->three.shading.back >> 24);
        return "no probe " + fn;
    }
    // The index of an axis with the value role (its scale items apply).
    u16 valueaxis() {
        for (u16 i = 0; i < 4; i++)
            if (g()->axes[i].use && g()->axes[i].role == 2) return i;
        g()->axes[1].use = 1;
        g()->axes[1].role = 2;
        return 1;
    }
};

// The answers of the questions an item asks, and the colour of the colour
// dialog.
struct answers {
    std::vector<std::string> asked;
    long colour = 0x0080FF;  // orange: red 255, green 128, blue 0
};
const std::map<std::string, answers> &questions() {
    static const std::map<std::string, answers> m = {
        {"Format/Column Width...", {{"30"}}},
        {"Format/Row Height...", {{"18"}}},
        {"Sheet/Define Name...", {{"Rates", "A1..B3"}}},
        {"Sheet/Put Value...", {{"42", "D1..D2"}}},
        {"Sheet/Attach Script...", {{"define x"}}},
        {"Size/Other...", {{"11"}}},
        {"Number/Custom...", {{"0.000"}}},
        {"Number/Decimals...", {{"3"}}},
        {"View/Other Zoom...", {{"150"}}},
        {"3-D/Rotation...", {{"45"}}},
        {"3-D/Surface Steps...", {{"5"}}},
        {"3-D/Floor Pen...", {{"2"}}},
        {"3-D/Shading...", {{"100"}}},
        {"Chart/Plot Area Pen...", {{"3"}}},
    };
    return m;
}

// The state numbers whose rule ticks the item that was chosen.
bool tickrule(int n) {
    static const std::set<int> one = {51, 52, 90, 93, 153, 154, 166, 188, 199, 202, 203};
    const int runs[][2] = {{16, 20},   {22, 39},   {41, 49},   {53, 67},   {69, 72},   {77, 88},  {94, 108},
                           {111, 130}, {132, 135}, {137, 145}, {147, 151}, {157, 160}, {167, 171}};
    for (auto &r : runs)
        if (n >= r[0] && n <= r[1]) return true;
    return one.count(n) > 0;
}

}  // namespace

TEST_F(MenuWalk, EveryItemOfTheStandardBarDoesWhatItsLabelSays) {
    const fakefonts fonts;
    // A defined name: the Names list, brought up to date, holds one item
    // made from it;
    // and a loaded library (a script listed in menus): the Scripts list
    // holds one item made from it.
    auto named = [&] {
        ASSERT_EQ(line("name define \"B2..C3\", \"Totals\""), 1);
        scriptrec *s = scload(nullptr, SCF_USE | SCF_LIST | SCF_NODUP, "define toolx", nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        uchar n[LSTR_BUF];
        ASSERT_EQ(scputfcb(c2pcopy("tools.scv", n), s, 0), 1);
        s->flags |= SCF_MENU;
    };
    loaddg({}, 0);
    loadbar();
    named();
    const std::map<std::string, effectrow> table = effecttable();
    std::set<std::string> seen;
    std::string windowlist;  // the title of the window list
    const bool dump = getenv("VX_MENUWALK_DUMP") != nullptr;  // prints what each item did

    for (u16 li = 0; li < showbar->count; li++) {
        mnlist *l = &showbar->lists[li];
        if (l->kind != ML_PLAIN && l->kind != ML_WINDOWS && l->kind != ML_FONTS && l->kind != ML_NAMES &&
            l->kind != ML_SCRIPTS)
            continue;
        if (l->kind == ML_WINDOWS) windowlist = bare(l->title);
        if (l->kind == ML_NAMES || l->kind == ML_SCRIPTS) apmenuupdate();
        for (u16 ii = 0; ii < l->count; ii++) {
            mnitem *it = &l->items[ii];
            if (!it->text || (it->flags & MI_SUBMENU) || it->number == MN_WINITEM) continue;
            const std::string title = bare(l->title), name = title + "/" + bare(it->text);
            seen.insert(name);
            const auto row = table.find(name);
            EXPECT_NE(row, table.end()) << name << " has no row in the table of effects";
            if (row == table.end() || !row->second.window.empty()) continue;
            SCOPED_TRACE(name + " (" + std::to_string(it->number) + ")");
            const int n = it->number;
            // The sheet this item's state enables it on.
            base((n >= 110 && n <= 175) || n == 187 || (n >= 195 && n <= 197) || (n >= 223 && n <= 225) ||
                 n == 231 || n == 236 || n == 166 || n == 202 || n == 203 || n == 182 || n == 183 ||
                 n == 184 || n == 75);
            if (n == 179 || n == 181) cells({{0, 1, 0, 1}, {0, 1, 4, 5}});
            if (n == 181) {  // data that is no exact combination of its columns
                for (s16 r = 5; r < 10; r++) num(ws, r, 0, r), num(ws, r, 1, r * r), num(ws, r, 2, (r * 7) % 5);
                cells({{5, 9, 0, 2}, {5, 7, 4, 4}});
            }
            if (n == 179 && bare(it->text) == "Determinant") cells({{0, 1, 0, 1}, {0, 0, 4, 4}});
            if (n == 179 && bare(it->text) == "Solve") cells({{0, 1, 0, 2}, {0, 1, 4, 4}});
            if (n == 180) cells({{0, 1, 0, 1}, {2, 3, 0, 1}, {0, 1, 4, 5}});
            if (n == 8) {
                ASSERT_EQ(line("clear"), 1);
            }
            if (n == 88 || n == 87) ws->protect = n == 88 ? 1 : 0;
            if (n == 86) {
                ASSERT_EQ(line("set lock on"), 1);
            }
            if (n == 10 && bare(it->text) == "Sort") cells({{0, 3, 0, 2}});
            if (chartobj) {
                graf *gr = g();
                unselect(w);
                if (n >= 146 && n <= 154) {
                    if (n == 152) cells({{0, 0, 0, 0}});
                    add(chartobj, MK_CHARTPART, GP_AXIS, valueaxis());
                    if (n == 153) {
                        gr->axes[valueaxis()].title.source = blk{0, 0, 0, 0};
                        gr->axes[valueaxis()].title.position = TB_CENTRED;
                    }
                    if (n == 154) {
                        gr->axes[valueaxis()].title.source = blk{0, 0, 0, 0};
                        gr->axes[valueaxis()].title.position = TB_CENTRED;
                    }
                } else if (n >= 155 && n <= 163) {
                    if (n == 156) cells({{0, 3, 0, 2}});
                    if (n == 158 || n == 162) type(GT_LINE);
                    if (n == 159) type(GT_PIE);
                    if (n == 163) type(GT_COMBINATION);
                    add(chartobj, MK_CHARTPART, GP_SERIES, 1);
                } else {
                    if (n == 136 || n == 236 || n == 131 || n == 231 || n == 174 || n == 225 || n == 173)
                        cells({{0, 0, 0, 0}});
                    if (n == 164 || n == 195 || n == 196 || n == 197 || n == 223) type(5);
                    if (n == 165) type(GT_WIREFRAME);
                    if (n == 111 || n == 121) type(GT_LINE);  // the bar items turn a line chart into bars
                    if ((n >= 132 && n <= 135) || (n >= 137 && n <= 140)) {
                        gr->title.source = gr->title2.source = blk{0, 0, 0, 0};
                    }
                    if (n >= 141 && n <= 145 && !gr->legend.keykind) gr->legend.keykind = 1;
                    if (n == 183) {  // a second object, behind or in front of the chart
                        ASSERT_EQ(line("object add chart E20..J25, A1..C4"), 1);
                        unselect(w);
                        if (bare(it->text) == "Group Objects") add(ws->objs == chartobj ? ws->objs->next : ws->objs, MK_OBJECT);
                        add(chartobj, MK_OBJECT);
                    } else if (n == 184) {
                        ASSERT_EQ(line("object add chart E20..J25, A1..C4"), 1);
                        add(ws->objs, MK_OBJECT);
                        add(chartobj, MK_OBJECT);
                        ASSERT_EQ(line("object group on"), 1);
                        ASSERT_NE(w->sel.g.obj, nullptr);
                    } else {
                        add(chartobj, MK_OBJECT);
                    }
                    if (n == 203) chartobj->flags |= CHF_LOCKED;
                    if (n == 172)  // the series hidden or left out of the legend
                        for (s32 i = 0; i < gr->seriescap; i++) gr->series[i].state = u8(i % 2);
                }
            }
            for (const std::string &c : row->second.prep) EXPECT_EQ(line(c.c_str()), 1) << c;
            std::vector<std::string> asked;
            long colour = 0x0080FF;
            if (auto q = questions().find(name); q != questions().end()) {
                asked = q->second.asked;
                colour = q->second.colour;
            }
            loaddg(asked, colour);
            apmenuupdate();
            EXPECT_TRUE(it->flags & MI_ENABLED) << "not enabled on its sheet";
            const bool wasticked = it->flags & MI_TICKED;
            // A row whose checks all hold already cannot see the item fail.
            bool held = true;
            for (const auto &[p, want] : row->second.checks) held = held && probe(p) == want;
            EXPECT_FALSE(held) << "its checks hold before it is chosen";
            apmenuupdate();
            reset_errors();
            apmenuchoice(&w->w, l, it);
            EXPECT_EQ(cerror, 0) << "error " << cerror;
            apmenuupdate();
            if (it->tcommand) {
                EXPECT_NE(bool(it->flags & MI_TICKED), wasticked) << "the tick does not follow";
            } else if (tickrule(n) || l->kind == ML_FONTS) {
                EXPECT_TRUE(it->flags & MI_TICKED) << "not ticked after it ran";
            }
            for (const auto &[p, want] : row->second.checks) {
                const std::string got = probe(p);
                EXPECT_EQ(got, want) << p;
                if (dump) printf("%s\t%s=%s\n", name.c_str(), p.c_str(), got.c_str());
            }
            // The next item starts from a fresh sheet.
            TearDown();
            SetUp();
            loaddg({}, 0);
            loadbar();
            named();
            l = &showbar->lists[li];
            if (l->kind == ML_NAMES || l->kind == ML_SCRIPTS) apmenuupdate();
            it = &l->items[ii];
        }
    }
    // A window row of the window list other than its own items names a
    // window of the running program: the window walk chooses it there.
    for (auto &e : table)
        EXPECT_TRUE(seen.count(e.first) || (!e.second.window.empty() && !windowlist.empty() &&
                                            e.first.rfind(windowlist + "/", 0) == 0))
            << e.first << " is no item";
    for (auto &q : questions()) EXPECT_TRUE(seen.count(q.first)) << q.first << " is no item";
}

// A defined name chosen from Go To Names selects the cells it stands for.
TEST_F(MenuWalk, ANameChosenSelectsItsCells) {
    loaddg({}, 0);
    base(false);
    ASSERT_EQ(line("name define \"B2..C3\", \"Rates\""), 1);
    loadbar();
    apmenuupdate();
    mnlist *names = nullptr;
    for (u16 li = 0; li < showbar->count; li++)
        if (showbar->lists[li].kind == ML_NAMES) names = &showbar->lists[li];
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count, 1);
    mnitem *it = &names->items[0];
    EXPECT_EQ(bare(it->text), "Rates");
    EXPECT_TRUE(it->flags & MI_ENABLED);
    reset_errors();
    apmenuchoice(&w->w, names, it);
    EXPECT_EQ(cerror, 0);
    EXPECT_EQ(w->sel.kind, MK_CELLS);
    EXPECT_EQ(w->sel.next, nullptr);
    EXPECT_EQ((std::vector<int>{w->sel.b.r1, w->sel.b.r2, w->sel.b.c1, w->sel.b.c2}), (std::vector<int>{1, 2, 1, 2}));
}
