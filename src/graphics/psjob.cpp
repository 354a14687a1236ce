// The print job: print files of at most fifteen pages, each with its header,
// the prolog that defines the short names the driver writes, and the pages.
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/startup.h"

namespace {
// The prolog is cut into strings that write_header puts out in a fixed order: prolog_head,
// prolog_cf, prolog_mid, one of the two SS endings, prolog_tail. Procedures run across the cuts:
// CF opens in prolog_cf and ends in prolog_mid, and SS opens on the last line of prolog_mid and
// ends in the string chosen by orientation. A piece moved, dropped or added between them breaks
// the PostScript.
const char *const prolog_head[] = {
    "/AC /arc load def\n",
    "/AN /arcn load def\n",
    "/AT /arcto load def\n",
    "/BIO { /yb exch def /xb exch def bstring yb bwidth mul xb 8 idiv add get 1 7 xb 8 mod sub bitshift and 0 ne } bind def\n",
};
// This string is a ps_put format, so the two conversions take d, and a literal percent sign added
// here would have to be doubled. Scaling by d undoes the page's own scale: at 300 dots per inch
// the page has 0.24 and d is about 4.167, so the 8 by 8 pattern cells come out in points whatever
// the resolution. CF fills solid with the foreground for pattern 1; for others it fills the
// background and tiles the pattern over it, except 20, which stops at the background.
const char *const prolog_cf = "/CF { /cliptype exch def /pndex exch def /bgb exch def /bgg exch def /bgr exch def /fgb exch def /fgg exch def /fgr exch def GS %.3z %.3z SL GS flattenpath pathbbox 2 index sub /height exch cvi def 2\n";
const char *const prolog_mid[] = {
    "index sub /width exch cvi def /iy exch cvi def /ix exch cvi def GR cliptype cvx exec pndex 1 eq { fgr fgg fgb SC FL } { bgr bgg bgb SC FL pndex 20 ne { fgr fgg fgb SC ix iy TR 0 8\n",
    "height { /yoff exch def 0 8 width { /xoff exch def GS xoff yoff TR 8 8 true matrix {pats pndex get} imagemask GR } for } for } if } ifelse GR } bind def\n",
    "/CL /clip load def\n",
    "/CN /concat load def\n",
    "/CP /closepath load def\n",
    "/CR { /y2 exch def /x2 exch def /y1 exch def /x1 exch def NP x1 y1 MT x2 y1 LT x2 y2 LT x1 y2 LT CP CL NP } bind def\n",
    "/DL { /y2 exch def /x2 exch def /y1 exch def /x1 exch def NP x1 y1 MT x2 y2 LT SP } bind def\n",
    "/DR { /y2 exch def /x2 exch def /y1 exch def /x1 exch def NP x1 y1 MT x2 y1 LT x2 y2 LT x1 y2 LT CP } bind def\n",
    "/DS { scrfreq scrang scrproc cvx setscreen } bind def\n",
    "/EC /eoclip load def\n",
    "/EF /eofill load def\n",
    "/FL /fill load def\n",
    "/GS /gsave load def\n",
    "/GR /grestore load def\n",
    "/LT /lineto load def\n",
    "/LW /setlinewidth load def\n",
    "/MOF { /uid exch def /sw exch def /nfn exch def /bfn exch def /bfd bfn findfont def /nent bfd maxlength 1 add def bfd\n",
    "/UniqueID known not { /nent nent 1 add def } if /ofd nent dict def bfd { exch dup /FID ne { exch ofd 3 1 roll put } { pop pop } ifelse } forall\n",
    "ofd /FontName nfn put ofd /PaintType get 0 eq { ofd /PaintType 2 put } if ofd /StrokeWidth sw put ofd /UniqueID uid put nfn ofd definefont pop } bind def\n",
    "/MT /moveto load def\n",
    "/NP /newpath load def\n",
    "/RE { /nfn exch def /bfn exch def /bfd bfn findfont def /nf bfd maxlength dict def bfd { exch dup /FID ne {dup /Encoding eq {exch dup length array copy\n",
    "nf 3 1 roll put } {exch nf 3 1 roll put} ifelse } {pop pop} ifelse } forall bfn (Symbol) ne { nf /FontName nfn put vect aload pop vect length 2 idiv {nf /Encoding get 3 1 roll put} repeat }\n",
    "if nfn nf definefont pop } bind def\n",
    "/RL /rlineto load def\n",
    "/RM /rmoveto load def\n",
    "/RO /rotate load def\n",
    "/SC /setrgbcolor load def\n",
    "/SD { /stl exch def /hud exch def /sz exch def /udof exch def /sof exch def /uw exch def /str exch def /len str stringwidth pop def\n",
    "currentrgbcolor /blue exch def /green exch def /red exch def 0.333 SG GS sof 0 RM str SH hud 1 eq { GS str stringwidth pop neg 0 RM stl 2 eq { uw LW sof udof RM len 0\n",
    "RL } if stl 6 eq { sz 72 div LW /off uw 2 div def /yoff udof off sub def sof yoff RM len 0 RL GS SK GR len neg uw RM len 0 RL } if\n",
    "SK GR } if red green blue SC str stringwidth pop /x exch def /xoff sof x add def /yoff sof neg def xoff neg yoff RM str SH\n",
    "hud 1 eq { GS str stringwidth pop neg 0 RM stl 2 eq { uw LW 0 udof RM len 0 RL } if stl 6 eq { sz 72 div LW /off uw 2 div def /yoff udof\n",
    "off sub def 0 yoff RM len 0 RL GS SK GR len neg uw RM len 0 RL } if SK GR } if GR str stringwidth pop sof RM } bind def\n",
    "/SF { exch findfont exch [ exch 0 0 2 index neg 0 0 ] makefont setfont } bind def\n",
    "/SG /setgray load def\n",
    "/SH /show load def\n",
    "/SL /scale load def\n",
    "/SK /stroke load def\n",
    "/SP /strokepath load def\n",
    "/SS {/freq exch def /bwidth exch def /bpside exch def /pndex exch def /bstring pats pndex get def /onbits 0 def /offbits 0 def freq 0 {/y exch def /x exch def /xindex x 1 add 2 div bpside mul cvi def /yindex y 1\n",
};
// The two endings of SS differ only in the order of the indexes handed to BIO, which swaps the
// pattern's rows and columns for the turned page. The spot function counts the bits as it is
// called, and the gray set afterwards is offbits over the total: 16 bits on and 48 off give 0.75.
const char *const prolog_ss_landscape = "add 2 div bpside mul cvi def yindex xindex BIO {/onbits onbits 1 add def 1} {/offbits offbits 1 add def 0} ifelse} setscreen {} settransfer offbits offbits onbits add div SG} bind def\n";
const char *const prolog_ss_portrait = "add 2 div bpside mul cvi def xindex yindex BIO {/onbits onbits 1 add def 1} {/offbits offbits 1 add def 0} ifelse} setscreen {} settransfer offbits offbits onbits add div SG} bind def\n";
// The tables vect and pats may stand after RE, CF and SS, which use them, because those names are
// looked up when a procedure runs; they need only be defined before the first page.
const char *const prolog_tail[] = {
    "/ST { /stl exch def /hud exch def /sz exch def /udof exch def /uw exch def /str exch def /len str stringwidth pop def hud 1 eq { GS stl 0 eq { uw LW 0 udof RM len 0 RL } if stl\n",
    "4 eq { sz 72 div LW /off uw 2 div def /yoff udof off sub def 0 yoff RM len 0 RL GS SK GR len neg uw RM len 0 RL } if SK GR } if str SH } bind def\n",
    "/TR /translate load def\n",
    "/vect [ 8#260  /Adieresis 8#265  /Aring 8#276  /Ccedilla 8#300  /Eacute 8#311 /Ntilde 8#314  /Odieresis 8#321  /Udieresis 8#322  /aacute 8#323 /agrave  8#324  /acircumflex 8#325  /adieresis 8#326  /atilde\n",
    "8#327  /aring 8#330  /ccedilla  8#331  /eacute 8#332  /egrave 8#333  /ecircumflex 8#334  /edieresis 8#335  /iacute  8#336  /igrave 8#337  /icircumflex 8#340  /idieresis 8#342  /ntilde 8#344  /oacute\n",
    "8#345  /ograve 8#346  /ocircumflex 8#347  /odieresis 8#354  /otilde 8#355  /uacute  8#356  /ugrave 8#357  /ucircumflex 8#360  /udieresis 8#362  /Agrave 8#363  /Atilde  8#364  /Otilde 8#366  /ydieresis\n",
    "8#367  /Ydieresis 8#374  /Acircumflex  8#375  /Ecircumflex 8#376  /Aacute 8#377  /Edieresis 8#177  /Egrave 8#200  /Iacute  8#201  /Icircumflex 8#202  /Idieresis 8#203  /Igrave 8#204  /Oacute 8#205  /Ocircumflex\n",
    "8#206  /Ograve 8#207  /Uacute 8#210  /Ucircumflex 8#211  /Ugrave 8#365  /dotlessi ]def\n",
    "/pats [ <00 00 00 00 00 00 00 00> <FF FF FF FF FF FF FF FF> <dd ff 77 ff dd ff 77 ff> <dd 77 dd 77 dd 77 dd 77> <AA 55 AA 55 AA 55 AA 55> <55 ff 55 ff 55 ff 55 ff> <AA AA AA AA AA AA AA AA> <EE DD BB 77 EE DD BB 77>\n",
    "<88 88 88 88 88 88 88 88> <8D 0C C0 D8 1B 03 30 B1> <01 08 40 04 80 10 02 20> <FF 88 88 88 FF 88 88 88> <FF 80 80 80 FF 08 08 08> <80 00 00 00 00 00 00 00> <01 02 04 00 40 20 10 00> <82 44 39 44 82 01 01 01> <1F 2E 44 E2 F1 E8 44 8E>\n",
    "<55 A0 40 40 55 0A 04 04> <20 50 88 88 88 88 05 02> <BF 00 BF BF B0 B0 B0 B0> <00 00 00 00 00 00 00 00> <80 00 08 00 80 00 08 00> <88 00 22 00 88 00 22 00> <88 22 88 22 88 22 88 22> <AA 00 AA 00 AA 00 AA 00> <FF 00 FF 00 FF 00 FF 00>\n",
    "<11 22 44 88 11 22 44 88> <FF 00 00 00 FF 00 00 00> <01 02 04 08 10 20 40 80> <AA 00 80 00 88 00 80 00> <FF 80 80 80 80 80 80 80> <08 1C 22 C1 80 01 02 04> <88 14 22 41 88 00 AA 00> <40 A0 00 00 04 0A 00 00> <03 84 48 30 0C 02 01 01>\n",
    "<80 80 41 3E 08 08 14 E3> <10 20 54 AA FF 02 04 08> <77 89 8F 8F 77 98 F8 F8> <00 08 14 2A 55 2A 14 08> <FF FF FF FF FF FF FF FF> ] def\n",
};

// A job of 32 pages makes files of 15, 15 and 2 pages, and the print command runs once for each.
enum { PAGES_PER_FILE = 15 };

// The login name of the session comes first; without one, or without an entry for it, the real
// user id decides. The result can be null, and it points to storage that the next password lookup
// may overwrite, so callers copy what they need.
const passwd *user_entry() {
    const passwd *pw = nullptr;
    if (const char *l = getlogin()) pw = getpwnam(l);
    if (!pw) pw = getpwuid(getuid());
    return pw;
}

// The text goes through "%s" so that the percent signs of the structure comments are not taken for
// conversions. The check comes first because it may write out the buffer to make room; a string
// longer than 255 would count on PS_RESERVE.
void put_line(const char *s) {
    prCheckLen(255);
    ps_put("%s", s);
}

// The user's full name (up to the first comma) and login name, or false.
bool user_names(std::string &full, std::string &login) {
    const passwd *pw = ps_password_entry();
    if (!pw || !pw->pw_name) return false;
    full = pw->pw_gecos ? pw->pw_gecos : "";
    // Without a comma find gives npos and the whole text stays; "Print User,Room 5" becomes "Print
    // User".
    full = full.substr(0, full.find(','));
    login = pw->pw_name;
    // A comment line ends at a line feed: no controls inside it.
    for (std::string *s : {&full, &login}) {
        if (s->size() > 200) s->resize(200);
        for (char &c : *s)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    }
    return true;
}

// Needs printscalefactor and ps_prinfo set, and an open print file, since any of the checks may
// write to it. The page count is left to the trailer that close_file writes.
void write_header(bool landscape, double d) {
    put_line("%!PS-Adobe-2.0 EPSF-1.2\n");
    prCheckLen(255);
    ps_put("%%%%Creator: VorlexRT %s\n", getcmessage(115));
    char date[64] = "";
    time_t now = time(nullptr);
    struct tm tmv;
    if (localtime_r(&now, &tmv)) strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tmv);
    prCheckLen(255);
    ps_put("%%%%CreationDate: %s\n", date);
    std::string full, login;
    if (user_names(full, login)) {
        prCheckLen(255);
        ps_put("%%%%For: %s (%s)\n", full.c_str(), login.c_str());
    }
    // The bounding box in default user space (points, y upwards).
    const s32 *r = ps_prinfo;
    double f = printscalefactor;
    s32 llx, lly, urx, ury;
    if (landscape) {
        llx = s32(r[4] * f), lly = s32(r[5] * f), urx = s32((r[6] + 1) * f), ury = s32((r[7] + 1) * f);
    } else {
        // The port's y runs downwards, so the bottom edge is taken from the page height r[2]. At
        // 300 dots per inch (f = 0.24), with r[2] 3300, top 75, left 80, bottom 3224 and right
        // 2470, the box is 19 18 593 774. The added 1 takes in the last dot.
        llx = s32(r[5] * f), lly = s32((r[2] - r[6]) * f), urx = s32((r[7] + 1) * f), ury = s32((r[2] - r[4] + 1) * f);
    }
    prCheckLen(255);
    ps_put("%%%%BoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    put_line("%%Pages: (atend)\n");
    put_line("%%EndComments\n");
    put_line("\n%%BeginProlog\n");
    for (const char *l : prolog_head) put_line(l);
    prCheckLen(255);
    ps_put(prolog_cf, d, d);
    for (const char *l : prolog_mid) put_line(l);
    put_line(landscape ? prolog_ss_landscape : prolog_ss_portrait);
    for (const char *l : prolog_tail) put_line(l);
    put_line("%%EndProlog\n");
}

// The page number runs on through the job while the ordinal restarts in each file: the 16th page
// of a job begun at 1 is written as "16 1". The save made here is undone by the restore that
// PSPrint writes after the page.
void write_page_head(u32 page, u32 ordinal, bool landscape) {
    prCheckLen(255);
    ps_put("\n%%%%Page: %d %d\n", page, ordinal);
    put_line("save\n");
    // Keeps the printer's own halftone screen so that DS can set it again after SS has changed it.
    // The procedure is stored as a literal, or naming it would run it; DS turns it back with cvx.
    put_line("currentscreen /scrproc exch cvlit def /scrang exch def /scrfreq exch def\n");
    put_line("1.000 LW\n");
    put_line("2 setlinecap\n");
    prCheckLen(255);
    ps_put("%.3z %.3z SL\n", printscalefactor, printscalefactor);
    prCheckLen(255);
    // Portrait flips y and moves the origin to the top left of the print area. Landscape mirrors
    // and then turns by 90 degrees, so that a port point (x, y) lands at (y + ps_prinfo[4], x +
    // ps_prinfo[5]), in line with the bounding box.
    if (landscape)
        ps_put("[-1 0 0 1 %d %d] CN 90 RO\n", ps_prinfo[4], ps_prinfo[5]);
    else
        ps_put("[1 0 0 -1 %d %d] CN\n", ps_prinfo[5], ps_prinfo[2] - ps_prinfo[4] + 1);
}

// Low byte first, with sign: FF FF gives -1.
s16 rd16(const u8 *p) { return s16(u16(p[0] | (p[1] << 8))); }

// Ends the current print file: trailer, flush, close, the command, deleted.
// A spoilt file is deleted unprinted. 1 when the job may go on.
bool close_file(u32 pages) {
    prCheckLen(255);
    ps_put("\n%%%%Trailer\n");
    prCheckLen(255);
    ps_put("%%%%Pages: %d\n", pages);
    prCheckLen(10000);
    // The check above can write the buffer and so set ps_write_failed; the flag is therefore read
    // only after it.
    bool ok = !ps_write_failed;
    if (ok) {
        FLClose(&printfcb);
        if (fstatus != FL_OK) {
            FLError();
            ok = false;
        }
    }
    FLFreeFCB(&printfcb);
    // The command gets the file by name, and send_to_printer returns only when the command has
    // ended or been stopped, so the file must not be removed before this.
    if (ok) ok = send_to_printer();
    remove_printfile();
    return ok;
}
}  // namespace

// Called without a null check by user_names, so it must point to a function, though that function
// may return null.
const struct passwd *(*ps_password_entry)() = user_entry;

// These values have to match what the printer holds when a page begins: the restore after each
// page drops its graphics state, and write_page_head sets the line width to 1.
void ps_page_reset() {
    psprevwidth = 1.0;
    psprevpatt = 39;
    psdidpatt = 0;
    psprevrgb = 0;
    psprevfontsize = 0.0;
    psprevfontname[0] = 0;
}

// Runs the job: for each page it writes the head, lets func draw through the installed PostScript
// driver, and ends the page; a file is opened before its first page and closed and printed after
// its last. Every way out of the loop reaches the lines that put back the screen's resolution,
// scale and driver.
void PSPrint(wind *port, pspagefunc func, s16, prpage *page, u32 first) {
    s16 orient = 1, res = 72;
    // Six bytes cover both fields read here; with less data the job is portrait at 72 dots per
    // inch.
    if (page && page->pgdata && page->pgsize >= 6) {
        orient = rd16(page->pgdata + 2);
        res = rd16(page->pgdata + 4);
    }
    if (res <= 0) res = 72;
    bool landscape = orient == 2;
    double d = res / 72.0;
    printscalefactor = 1 / d;
    s32 keepx = screen_xperinch, keepy = screen_yperinch;
    if (port && func && drvr_prbuf) {
        port->port.dpix = port->port.dpiy = res;
        screen_xperinch = screen_yperinch = res;
        PSInitPort(port);
        // p is the page number, c counts the pages of the job and infile those of the current
        // file.
        u32 p = first ? first : 1, c = 0, infile = 0;
        for (;;) {
            if (c % PAGES_PER_FILE == 0) {
                // Bytes left in the buffer must not run into the new file.
                drvr_prlen = 0;
                if (!create_printfile()) break;
                infile = 0;
                write_header(landscape, d);
            }
            infile++;
            write_page_head(p, infile, landscape);
            ps_page_reset();
            // A copy, so that func cannot disturb the job's own numbering.
            u32 pageno = p;
            u16 m = func(port, &pageno);
            p++;
            c++;
            put_line("restore\n");
            put_line("showpage\n");
            ps_free_page_fonts();
            u16 abort = WNAbort();
            // p is already the next page: with lastPage 3 the job stops after page 3, when p is 4.
            // A negative lastPage counts as 0, since as an unsigned number it would never be
            // reached. The test follows the drawing, so one page is drawn even when first lies
            // beyond lastPage. After an abort the pages already done are still printed.
            bool more = m != 0 && !abort && p <= u32(s32(lastPage) < 0 ? 0 : lastPage);
            if (ps_write_failed) {
                // The file is spoilt: deleted unprinted, and the job ends.
                FLFreeFCB(&printfcb);
                remove_printfile();
                break;
            }
            // Closing a full file at once, and opening the next only when another page follows,
            // keeps a job of exactly 30 pages at two files.
            if (c % PAGES_PER_FILE == 0 || !more) {
                // A file that fails to close or print ends the job, and the remaining pages are
                // not drawn.
                if (!close_file(infile)) break;
            }
            if (!more) break;
        }
        drvr_prlen = 0;
    }
    printscalefactor = 1.0;
    printer_factor = 1.0;
    screen_xperinch = keepx;
    screen_yperinch = keepy;
    DInstallDriver(&screen_driver);
}

// Clears only the driver's memory of a job: buffered text is dropped unwritten, and the print file
// is neither closed nor deleted here.
void ps_reset() {
    drvr_prlen = 0;
    ps_write_failed = 0;
    pictcnt = 0;
    ps_page_reset();
    ps_free_page_fonts();
    ps_clip_reset();
    PSfontsize = 0;
    IsUnderlined = IsOutlined = IsShadowed = 0;
    UnderlineType = 0;
}
