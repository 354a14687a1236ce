// The print run: the page set-up and print dialogs of the dialog library,
// the paper and printable rectangles, and the hand-over to the PostScript
// print job.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "engine/valstack.h"
#include "graphics/ps.h"
#include "lib/messages.h"
#include "lib/quote.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "shell/page.h"
#include "shell/wind.h"

namespace {

prpage currentpage{};
u16 setupdidok = 0, didoption = 0;
char *cmdbuf = nullptr;  // the print dialog's command buffer, kept between runs
u32 cmdcap = 0;

u16 get16(const u8 *b) { return u16(b[0] | (b[1] << 8)); }
void put16(u8 *b, u16 v) {
    b[0] = u8(v);
    b[1] = u8(v >> 8);
}

bool set_up(const prpage *p) { return p && p->pgkind == PAGE_KIND && p->pgdata && p->pgsize == PAGE_BLOCK; }

// Points a unit of the dialog: units outside 1-3 count as inches.
double unit_points(u16 units) { return units == 2 ? 72 / 2.54 : units == 3 ? 1.0 : 72.0; }

// Width and height of the paper in inches; papers outside 1-4 are Letter.
void paper_inches(s16 paper, double *w, double *h) {
    static const double size[4][2] = {{8.5, 11}, {8.5, 14}, {8.26, 11.69}, {7.17, 10.12}};
    int i = paper >= 1 && paper <= 4 ? paper - 1 : 0;
    *w = size[i][0];
    *h = size[i][1];
}

const char *first_printer() { return tot_printers > 0 && printer_table[0].name ? printer_table[0].name : ""; }

// The control of that number in the first selected dialog, or null.
ctrl *dialog_control(u16 number) {
    if (!SelectDialogs || !SelectDialogs->dlg) return nullptr;
    for (dlgitem *i = SelectDialogs->dlg->items; i; i = i->next)
        if (i->number == number) return i->control;
    return nullptr;
}

// The text of a control of the first selected dialog, at most max characters.
void control_text(u16 number, char *out, u32 max) {
    valrec v{};
    CTValue(number, 0, &v, 0, nullptr);
    clstr t = vstext(&v);
    u32 n = t ? (t[0] > max ? max : t[0]) : 0;
    if (n) memcpy(out, t + 1, n);
    out[n] = 0;
    vsrelease(&v);
}
// A control's number: a field's text read as a decimal number (blanks
// around it allowed; the value of a field is its length), else the
// control's value. Anything that is not a finite number gives fallback.
double control_number(u16 number, u16 item, double fallback = 0) {
    ctrl *c = dialog_control(number);
    if (c && c->ctkind == CT_FIELD) {
        char t[LSTR_BUF + 1];
        control_text(number, t, LSTR_MAX);
        char *end = nullptr;
        double d = strtod(t, &end);
        if (end == t) return fallback;
        while (*end == ' ') end++;
        return *end == 0 && std::isfinite(d) ? d : fallback;
    }
    valrec v{};
    CTValue(number, item, &v, 1, nullptr);
    double d = v.type == VT_NUMBER && std::isfinite(v.v.num) ? v.v.num : fallback;
    vsrelease(&v);
    return d;
}
dlgrec *selected_dialog() { return SelectDialogs ? SelectDialogs->dlg : nullptr; }
// A dialog the library made before its command failed is removed; one that
// was selected before is not the print run's.
void drop_dialog(dlgrec *before) {
    dlgrec *d = selected_dialog();
    if (d && d != before) RemoveDialog(d);
}

// A page field: a decimal number within 1..32767, else 0.
s16 page_field(const char *t) {
    char *end = nullptr;
    long v = strtol(t, &end, 10);
    if (end == t || v < 1 || v > 32767) return 0;
    return s16(v);
}
s16 trunc16(double d) { return realcoord(d); }

}  // namespace

// ---- The page set-up ------------------------------------------------------------

void setup_dialog_ok(ctresp *r) {
    if (!r || r->event != 4 || !currentpage.pgdata) return;
    setupdidok = 1;
    u8 *b = currentpage.pgdata;
    // Answers that are not numbers, or out of range, keep what the record had.
    double res = control_number(15, 0, -1);
    if (res >= 1 && res <= 32767) {
        s16 dpi = trunc16(res);
        put16(b + PAGE_DPI, u16(dpi));
        currentpage.vres = currentpage.hres = dpi;
    }
    double units = control_number(4, 0);
    if (units >= 1 && units < 4) put16(b + PAGE_UNITS, u16(trunc16(units)));
    double u = unit_points(get16(b + PAGE_UNITS));
    static const int order[4] = {0, 1, 3, 2};  // top, left, right, bottom
    for (int k = 0; k < 4; k++) {
        double m = control_number(u16(6 + 2 * k), 0, -1);
        if (m >= 0 && u * m <= 32767) currentpage.margins[order[k]] = trunc16(u * m);
    }
    double paper = control_number(13, 0), orient = control_number(14, 0);
    if (paper >= 1 && paper < 5) put16(b + PAGE_PAPER, u16(trunc16(paper)));
    if (orient >= 1 && orient < 3) put16(b + PAGE_ORIENT, u16(trunc16(orient)));
    u16 opts = u16(currentpage.pgopts & ~7);
    for (u16 i = 0; i < 3; i++)
        if (control_number(16, u16(i + 1)) != 0) opts = u16(opts | (1 << i));
    currentpage.pgopts = opts;
    override_color = (opts & 1) ? 0 : 1;
}

size_t pr_setup_command(const prpage *p, char *out, size_t cap) {
    const u8 *b = p->pgdata;
    double u = unit_points(get16(b + PAGE_UNITS));
    return size_t(VX_sprintf(out, cap, "@call DG:DGPreview(%f, %f, %f, %f, %d, %d, %d, %d, %d, %d, %d)",
                             p->margins[1] / u, p->margins[0] / u, p->margins[3] / u, p->margins[2] / u,
                             p->pgopts & 1, p->pgopts & 2, p->pgopts & 4, s16(get16(b + PAGE_UNITS)),
                             s16(get16(b + PAGE_ORIENT)), s16(get16(b + PAGE_PAPER)), s16(get16(b + PAGE_DPI))));
}

u16 pagesetup(prpage *page, s16 kind) {
    if (!page) return 0;
    currentpage = *page;
    u8 *fresh = nullptr;
    if (!set_up(page)) {
        fresh = static_cast<u8 *>(erralloc(PAGE_BLOCK));
        if (!fresh) return 0;
        WNDefaultPageBlock(fresh, first_printer());
        currentpage = prpage{{72, 54, 72, 54}, 72, 72, PAGE_BLOCK, PAGE_KIND, 5, fresh};
    } else {
        // The dialog edits a copy: the caller's block changes only on confirmation.
        fresh = static_cast<u8 *>(erralloc(PAGE_BLOCK));
        if (!fresh) return 0;
        memcpy(fresh, page->pgdata, PAGE_BLOCK);
        currentpage.pgdata = fresh;
    }
    auto take = [&]() {
        WNFreePage(page);
        *page = currentpage;
        currentpage.pgdata = nullptr;
        return u16(1);
    };
    if (kind != 0) return take();
    WNSetCursor(0);
    char cmd[512];
    pr_setup_command(&currentpage, cmd, sizeof cmd);
    dlgrec *before = selected_dialog();
    u16 ok = apcommand(cmd);
    if (ok && selected_dialog() && selected_dialog() != before) {
        SetControlEvents(selected_dialog(), 1, setup_dialog_ok);
        setupdidok = 0;
        ok = apcommand(getcmessage(72));
        if (ok && setupdidok) return take();
    } else {
        drop_dialog(before);
    }
    vxfree(fresh);
    currentpage.pgdata = nullptr;
    return 0;
}

u16 PRPageSetup(prpage *page) { return pagesetup(page, 0); }
u16 PRPrinterSetup() { return 1; }

// ---- The print dialog ---------------------------------------------------------------

void print_dialog_ok(ctresp *r) {
    if (!r || r->event != 4) return;
    didoption = 1;
    char t[12];
    if (trunc16(control_number(4, 0)) == 1) {
        firstPage = 1;
        lastPage = 32767;
    } else {
        control_text(5, t, 11);
        firstPage = page_field(t);
        control_text(6, t, 11);
        lastPage = strcmp(t, "last") == 0 ? 32767 : page_field(t);
    }
    double copies = control_number(7, 0, 1);
    s16 n = copies >= 1 ? trunc16(copies) : 1;
    VX_sprintf(print_copies, sizeof print_copies, "%s%d", pr_copiesopt, n);
    char name[LSTR_BUF + 1];
    control_text(8, name, LSTR_MAX);
    if (currentpage.pgdata) {
        memset(currentpage.pgdata + PAGE_NAME, 0, PAGE_NAMELEN);
        memcpy(currentpage.pgdata + PAGE_NAME, name, strlen(name));
    }
    VX_sprintf(print_name, sizeof print_name, "%s%s", pr_printeropt, name);
}

// Appends text to the command buffer, doubling it as needed; 0 when out of memory.
static u16 cmdadd(u32 *len, const char *text) {
    size_t n = strlen(text);
    while (*len + n + 40 >= cmdcap) {
        u32 cap = cmdcap ? cmdcap * 2 : 1024;
        if (!lbrealloc(reinterpret_cast<u8 **>(&cmdbuf), cmdcap, cap)) return 0;
        cmdcap = cap;
    }
    memcpy(cmdbuf + *len, text, n + 1);
    *len += u32(n);
    return 1;
}

u16 pr_print_commands(u16 pageno, char **first, char **items) {
    // The page argument, the first printer's name quoted.
    char quoted[2 * 1024 + 3];
    cmdquote(quoted, sizeof quoted, reinterpret_cast<const uchar *>(first_printer()), strlen(first_printer()));
    char pagearg[16];
    VX_sprintf(pagearg, sizeof pagearg, pageno ? "%d" : "-1", pageno);
    u32 len = 0;
    if (!cmdadd(&len, "@call DG:DGPrint(") || !cmdadd(&len, quoted) || !cmdadd(&len, ", ") ||
        !cmdadd(&len, pagearg) || !cmdadd(&len, ")"))
        return 0;
    if (!alloccpy(cmdbuf, first, len + 1)) return 0;
    *items = nullptr;
    if (tot_printers <= 1) return 1;
    len = 0;
    if (!cmdadd(&len, "@control additems")) return 0;
    for (s16 i = 1; i < tot_printers; i++) {
        const char *n = printer_table[i].name ? printer_table[i].name : "";
        cmdquote(quoted, sizeof quoted, reinterpret_cast<const uchar *>(n), strlen(n));
        if (!cmdadd(&len, " ") || !cmdadd(&len, quoted) || !cmdadd(&len, ",")) return 0;
    }
    char tail[64];
    VX_sprintf(tail, sizeof tail, getcmessage(79), printer_ind + 1);
    len--;  // over the last comma
    cmdbuf[len] = 0;
    if (!cmdadd(&len, tail)) return 0;
    return alloccpy(cmdbuf, items, len + 1);
}

u16 create_print_dialog(prpage *page, s16 kind, u16 pageno) {
    if (kind != 0) {
        firstPage = pageno ? s16(pageno) : 1;
        lastPage = pageno ? s16(pageno) : 32767;
        const char *name = printer_ind >= 0 && printer_ind < tot_printers && printer_table[printer_ind].name
                               ? printer_table[printer_ind].name
                               : "";
        VX_sprintf(print_copies, sizeof print_copies, "%s1", pr_copiesopt);
        VX_sprintf(print_name, sizeof print_name, "%s%s", pr_printeropt, name);
        return 1;
    }
    // The dialog's callback writes the printer name into the record's own
    // block, which only a confirmation reaches.
    currentpage = *page;
    char *first = nullptr, *items = nullptr;
    dlgrec *before = selected_dialog();
    u16 ok = pr_print_commands(pageno, &first, &items);
    if (ok) ok = apcommand(first);
    if (ok && items) ok = apcommand(items);
    vxfree(first);
    vxfree(items);
    if (ok && selected_dialog() && selected_dialog() != before) {
        SetControlEvents(selected_dialog(), 1, print_dialog_ok);
        didoption = 0;
        ok = apcommand(getcmessage(72));
    } else {
        drop_dialog(before);
        ok = 0;
    }
    if (ok && didoption) *page = currentpage;
    currentpage = prpage{};
    if (!ok || !didoption) return 0;
    if (firstPage == 0 || lastPage < firstPage) {
        dlgmessage(getmessage(178));
        error(178);
        return 0;
    }
    return 1;
}

// ---- The rectangles and the run ------------------------------------------------------

u16 PRQryPrinter(wind *port, s32 out[8], prpage *page, s16 kind) {
    if (!page || !out) return 0;
    if (!set_up(page) && !pagesetup(page, kind)) return 0;
    const u8 *b = page->pgdata;
    if (port) {
        port->wflags = u16(port->wflags & ~(1 | 2 | 8));
        if (!(page->pgopts & 1)) port->wflags |= 1;
        if (page->pgopts & 2) port->wflags |= 2;
        if (page->pgopts & 4) port->wflags |= 8;
    }
    s16 r = from_page_preview ? 72 : s16(get16(b + PAGE_DPI));
    if (r <= 0) return 0;
    if (port) {
        dport &p = port->port;
        s16 zoom = p.zoom ? p.zoom : 100;
        p.dpix = p.dpiy = r;
        p.zdpix = p.zdpiy = s16((s32(r) * zoom + 50) / 100);
    }
    double wi, hi;
    paper_inches(s16(get16(b + PAGE_PAPER)), &wi, &hi);
    s32 w = s32(wi * r), h = s32(hi * r);
    bool portrait = s16(get16(b + PAGE_ORIENT)) == 1;
    out[0] = out[1] = 0;
    out[2] = portrait ? h - 1 : w - 1;
    out[3] = portrait ? w - 1 : h - 1;
    double d = r / 72.0;
    out[4] = s32(page->margins[0] * d);
    out[5] = s32(page->margins[1] * d);
    out[6] = s32(out[2] - page->margins[2] * d);
    out[7] = s32(out[3] - page->margins[3] * d);
    return out[5] < out[7] && out[4] < out[6] ? 1 : 0;
}

namespace {
prpagefunc runfunc = nullptr;
u16 run_page(wind *port, u32 *pageno) {
    u16 n = u16(*pageno > 65535 ? 65535 : *pageno);
    u16 r = runfunc(port, &n);
    *pageno = n;
    return r;
}
}  // namespace

u16 PRPrint(wind *port, prpagefunc func, s16 kind, prpage *page, u16 pageno) {
    if (!page || !func) return 0;
    if (!set_up(page) && !pagesetup(page, kind)) return 0;
    if (!create_print_dialog(page, kind, pageno)) return 0;
    drvr_prbuf = static_cast<char *>(erralloc(PS_BUFSIZE));
    if (!drvr_prbuf) return 0;
    drvr_prlen = 0;
    wind *before = curwin;
    if (!PRQryPrinter(port, ps_prinfo, page, 1)) {
        if_free(&drvr_prbuf);
        error(179);  // no printable area: the command fails visibly
        return 0;
    }
    char name[PAGE_NAMELEN];
    memcpy(name, page->pgdata + PAGE_NAME, PAGE_NAMELEN - 1);
    name[PAGE_NAMELEN - 1] = 0;  // a name from a file may lack its end
    put16(page->pgdata + PAGE_PRINTER, u16(printer_index(name)));
    runfunc = func;
    PSPrint(port, run_page, kind, page, u32(firstPage));
    if_free(&drvr_prbuf);
    SSetPort = DSetPort;
    DKillPort(port);
    SSetPort(before == port ? nullptr : before);
    return 1;
}

void prrun_reset() {
    if_free(&cmdbuf);
    cmdcap = 0;
    vxfree(currentpage.pgdata);
    currentpage = prpage{};
    setupdidok = didoption = 0;
}
