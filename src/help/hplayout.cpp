// Layout of a help topic: the title and the text broken into lines of
// segments at the text area's width, with bullet and numbered paragraphs,
// tables of two to four columns, font runs and the index anchor.
#include <map>
#include <tuple>
#include <vector>

#include "help/help.h"
#include "help/hpview.h"
#include "lib/ustr.h"

namespace {

enum : uchar { C_NUL = 0, C_TAB = 9, C_ESC = 0x1B, C_SPACE = ' ', C_DEL = 0x7F };

// A segment while its text is laid out: positions into the 1-based text.
struct tseg {
    s32 start, end;  // end -1 while open
    s16 x, right;
    hpfont f;
};

struct tline {
    u8 kind = 1;
    s16 height = 0, ascent = 0;  // when the line has no segment
    u32 section = 0;
    std::vector<tseg> segs;
};

struct metrics {
    s16 height, ascent;
};

// The state of one layout pass (one topic at a time).
struct layout {
    hlprec *h = nullptr;
    std::vector<tline> lines;
    std::map<std::tuple<u8, u8, u8>, metrics> mcache;
    hpfont cur{};          // the current font
    u32 section = 0;
    hlprun *runs = nullptr;
    u16 nruns = 0, run = 0;  // the next run to become current
    const uchar *text = nullptr;  // bytes 1..len
    s32 len = 0;
    s16 anchor = -1;
    s32 anchorline = -1;   // text position of the anchor run, body only
    bool ended = false;
};

layout *L = nullptr;

fontrec asfont(const hpfont &f) {
    fontrec r{};
    r.color = f.color;
    r.size = f.size;
    r.style = f.style;
    r.name = L->h->fonts && f.font < L->h->nfonts ? L->h->fonts[f.font] : nullptr;
    return r;
}

metrics fontmetrics(const hpfont &f) {
    auto key = std::make_tuple(f.font, f.size, f.style);
    auto it = L->mcache.find(key);
    if (it != L->mcache.end()) return it->second;
    fontrec r = asfont(f);
    DSetFont(&r);
    metrics m{DQryHeight(), DQryAscent()};
    L->mcache[key] = m;
    return m;
}

s32 width(s32 from, s32 to, const hpfont &f) {
    if (to <= from) return 0;
    fontrec r = asfont(f);
    return hptextwidth(&r, L->text + from, to - from);
}

tline &curline() { return L->lines.back(); }

void growto(tline &l, const hpfont &f) {
    metrics m = fontmetrics(f);
    if (m.height > l.height) l.height = m.height;
    if (m.ascent > l.ascent) l.ascent = m.ascent;
}

void newline(u8 kind) {
    tline l;
    l.kind = kind;
    l.section = L->section;
    metrics m = fontmetrics(L->cur);
    l.height = m.height;
    l.ascent = m.ascent;
    L->lines.push_back(std::move(l));
}

void openseg(tline &l, s32 at, s16 x, s16 right) {
    l.segs.push_back({at, -1, x, right, L->cur});
}

// Ends the open segment of l at `at`; an empty one is dropped.
void closeseg(tline &l, s32 at) {
    if (l.segs.empty() || l.segs.back().end >= 0) return;
    tseg &s = l.segs.back();
    if (at <= s.start) {
        l.segs.pop_back();
        return;
    }
    s.end = at;
}

// The run that covers position p becomes current (positions are 1-based).
// Anchor runs other than the one the index points at turn black.
bool nextrun(s32 p) {
    bool changed = false;
    while (L->run < L->nruns && L->runs[L->run].start <= p) {
        hlprun &r = L->runs[L->run];
        if (r.color == whitergb) {
            if (L->anchor >= 0 && L->section == 1 && s32(L->anchor) + 1 == r.start)
                L->anchorline = r.start;
            else
                r.color = blackrgb;
        }
        L->cur.color = r.color;
        L->cur.font = r.font;
        L->cur.size = r.size;
        L->cur.style = r.style;
        ++L->run;
        changed = true;
    }
    return changed;
}

// Moves the segments of `from` that lie at or after `at` to the end of `to`
// (a segment that straddles `at` is split there), giving them x and right.
void carry(tline &from, tline &to, s32 at, s16 x, s16 right) {
    std::vector<tseg> moved;
    while (!from.segs.empty()) {
        tseg &s = from.segs.back();
        if (s.start >= at) {
            moved.insert(moved.begin(), s);
            from.segs.pop_back();
            continue;
        }
        if (s.end < 0 || s.end > at) {
            tseg t = s;
            t.start = at;
            moved.insert(moved.begin(), t);
            s.end = at;
        }
        break;
    }
    for (tseg &s : moved) {
        s.x = x;
        s.right = right;
        to.segs.push_back(s);
    }
}

s32 skipspaces(s32 p, s32 limit) {
    while (p <= limit && L->text[p] == C_SPACE) ++p;
    return p;
}

// Word breaking shared by ordinary lines and table cells: `line` is the
// index of the line being filled, `from` where its text began.
struct filler {
    s32 line;
    s32 linestart;     // first position on this line
    s32 wstart;        // start of the current word
    s32 mpos;          // measured up to here
    s32 wordw = 0;     // the current word's width up to mpos
    s32 linew = 0;     // the line's width before the word
    s16 x = 0, right = 0;
    s32 limit = 0;     // the width to fill
};

void fontchange(filler &fl, s32 p) {
    fl.wordw += width(fl.mpos, p, L->lines[fl.line].segs.empty() ? L->cur : L->lines[fl.line].segs.back().f);
    fl.mpos = p;
    tline &l = L->lines[fl.line];
    if (!l.segs.empty() && l.segs.back().end < 0 && l.segs.back().start == p) {
        l.segs.back().f = L->cur;
    } else {
        closeseg(l, p);
        openseg(l, p, fl.x, fl.right);
    }
    growto(l, L->cur);
}

// The font of the open segment (the one the text at mpos is in).
const hpfont &openfont(const filler &fl) {
    const tline &l = L->lines[fl.line];
    return l.segs.empty() ? L->cur : l.segs.back().f;
}

// At the last space of a run of spaces at p (or at the NUL, TAB or end
// that ends the text, space false): fits the word [wstart, p) on the line
// or breaks before it. `next` gives the line the word moves to.
template <class Next> bool word(filler &fl, s32 p, Next next, bool space = true) {
    fl.wordw += width(fl.mpos, p, openfont(fl));
    fl.mpos = p;
    bool alone = skipspaces(fl.linestart, p) >= fl.wstart;
    if (fl.linew + fl.wordw > fl.limit && !alone) {
        s32 at = skipspaces(fl.wstart, p);
        s32 to = next();
        if (to < 0) return false;
        carry(L->lines[fl.line], L->lines[to], at, fl.x, fl.right);
        if (L->lines[to].segs.empty()) openseg(L->lines[to], at, fl.x, fl.right);
        for (const tseg &s : L->lines[to].segs) growto(L->lines[to], s.f);
        fl.line = to;
        fl.linestart = at;
        fl.linew = fl.wordw;
    } else {
        fl.linew += fl.wordw;
    }
    if (space) fl.linew += width(p, p + 1, openfont(fl));
    fl.mpos = p + 1;
    fl.wstart = p + 1;
    fl.wordw = 0;
    return true;
}

struct columns {
    s16 n;
    s16 left[4];
    s16 width[4];
};

columns tablecolumns(const uchar *code) {
    s16 tw = L->h->textwidth, B = L->h->barwidth;
    columns c{};
    auto even = [&](s16 n, s16 w) {
        c.n = n;
        for (s16 k = 0; k < n; ++k) c.width[k] = w;
    };
    uchar a = code[0], b = code[1], d = code[2];
    if (a == '3') {
        even(3, s16((tw - 20) / 3));
    } else if (a == '4') {
        even(4, s16((tw - 30) / 4));
    } else if (a == '2' && b == 'W') {
        c.n = 2;
        c.width[0] = s16(2 * (tw - 10) / 3);
        c.width[1] = s16((tw - 10) / 3);
    } else if (a == '2' && b == 'N' && d == 'N') {
        even(2, s16((tw - 10) / 6));
        c.left[0] = s16(B + ((tw - 10) - 2 * c.width[0]) / 2 + 10);
        c.left[1] = s16(c.left[0] + c.width[0] + 10);
        return c;
    } else if (a == '2' && b == 'N') {
        c.n = 2;
        c.width[0] = s16((tw - 10) / 3);
        c.width[1] = s16(2 * (tw - 10) / 3);
    } else {
        // F, 2E, and any code not known: two equal columns.
        even(2, s16((tw - 10) / 2));
    }
    c.left[0] = s16(B + 10);
    for (s16 k = 1; k < c.n; ++k) c.left[k] = s16(c.left[k - 1] + c.width[k - 1] + 10);
    return c;
}

// Lays out one cell from p in column k; the row's lines are first..*last.
// Answers the position of the TAB or NUL that ended it (len + 1 at the end
// of the text).
s32 col_format(s32 p, s16 k, const columns &c, s32 first, s32 *last) {
    filler fl{};
    fl.line = first;
    fl.linestart = fl.wstart = fl.mpos = p;
    fl.x = c.left[k];
    fl.right = s16(c.left[k] + c.width[k]);
    fl.limit = c.width[k];
    nextrun(p);
    openseg(L->lines[first], p, fl.x, fl.right);
    growto(L->lines[first], L->cur);
    auto next = [&]() -> s32 {
        s32 to = fl.line + 1;
        if (to > *last) {
            L->section = L->lines[first].section;
            newline(u8(c.n));
            *last = to;
        }
        return to;
    };
    for (; p <= L->len; ++p) {
        if (nextrun(p)) fontchange(fl, p);
        uchar ch = L->text[p];
        if (ch == C_TAB || ch == C_NUL) {
            if (fl.wstart < p) word(fl, p, next, false);
            closeseg(L->lines[fl.line], p);
            return p;
        }
        if (ch == C_SPACE && (p == L->len || L->text[p + 1] != C_SPACE)) word(fl, p, next);
    }
    if (fl.wstart < p) word(fl, p, next, false);
    closeseg(L->lines[fl.line], p);
    L->ended = true;
    return p;
}

// A table from the ESC at p; answers the position after it (the character
// that ended the table, read again as text).
s32 tbl_format(s32 p) {
    if (p + 3 > L->len) {
        L->ended = true;
        return L->len + 1;
    }
    columns c = tablecolumns(L->text + p + 1);
    p += 4;
    // The table starts on a line of its own.
    tline &l = curline();
    closeseg(l, p - 4);
    if (!l.segs.empty()) {
        newline(u8(c.n));
    }
    curline().kind = u8(c.n);
    curline().segs.clear();
    nextrun(p);
    while (p <= L->len && L->text[p] == C_TAB && !L->ended) {
        s32 first = s32(L->lines.size()) - 1, last = first;
        s16 k = 0;
        while (p <= L->len && L->text[p] == C_TAB) {
            if (k < c.n) {
                p = col_format(p + 1, k, c, first, &last);
            } else {
                // Cells beyond the table's columns are not shown.
                ++p;
                while (p <= L->len && L->text[p] != C_TAB && L->text[p] != C_NUL) ++p;
            }
            ++k;
            if (L->ended) break;
        }
        if (L->ended) break;
        // p is at the row's NUL: the next row starts on a line of its own.
        L->section = L->lines[first].section;
        newline(u8(c.n));
        ++p;
        nextrun(p);
    }
    if (L->ended) return L->len + 1;
    curline().kind = 1;
    curline().segs.clear();
    return p;
}

// Lays one text out (the title, section 0, or the body, section 1) into
// the lines, going on in the line being filled.
void hplayout_text(u32 section, hlprun *runs, u16 nruns, const uchar *text, s32 len, s16 anchor) {
    L->section = section;
    L->runs = runs;
    L->nruns = nruns;
    L->run = 0;
    L->text = text;
    L->len = len;
    L->anchor = anchor;
    L->ended = false;
    nextrun(1);
    if (L->lines.empty()) newline(1);
    tline &l = curline();
    l.kind = 1;
    l.section = section;
    l.segs.clear();
    metrics m = fontmetrics(L->cur);
    l.height = m.height;
    l.ascent = m.ascent;
    s16 B = L->h->barwidth;
    s16 indent = 0;
    filler fl{};
    auto restart = [&](s32 at, s16 x) {
        fl = filler{};
        fl.line = s32(L->lines.size()) - 1;
        fl.linestart = fl.wstart = fl.mpos = at;
        fl.x = x;
        fl.limit = L->h->textwidth;
        openseg(curline(), at, x, 0);
    };
    restart(1, 0);
    // A break starts a line at the paragraph's indent.
    auto next = [&]() -> s32 {
        newline(1);
        fl.x = indent;
        return s32(L->lines.size()) - 1;
    };
    s32 p = 1;
    while (p <= len && !L->ended) {
        if (nextrun(p)) fontchange(fl, p);
        uchar ch = text[p];
        if (ch == C_SPACE) {
            if (p == len || text[p + 1] != C_SPACE) {
                word(fl, p, next);
            }
            ++p;
            continue;
        }
        if (ch == C_NUL) {
            bool spaces = p > 1 && text[p - 1] == C_SPACE && skipspaces(fl.linestart, p - 1) > p - 1;
            if (spaces && p < len && text[p + 1] == C_DEL) {
                L->ended = true;
                break;
            }
            if (fl.wstart < p) word(fl, p, next, false);
            indent = 0;
            closeseg(L->lines[fl.line], p);
            newline(1);
            restart(p + 1, 0);
            ++p;
            continue;
        }
        if (ch == C_ESC && section == 1) {
            if (p + 3 > len) {
                L->ended = true;
                break;
            }
            const uchar *code = text + p + 1;
            if (code[0] == 'B' && code[1] == 'U' && code[2] == 'L') {
                if (p + 4 > len) {
                    L->ended = true;
                    break;
                }
                tline &cl = L->lines[fl.line];
                closeseg(cl, p);
                nextrun(p + 4);
                hpfont bullet = L->cur;
                bullet.size = 18;
                cl.segs.push_back({p + 4, p + 5, fl.x, 0, bullet});
                growto(cl, bullet);
                fl.linew += width(p + 4, p + 5, bullet);
                fl.wstart = fl.mpos = p + 5;
                fl.wordw = 0;
                nextrun(p + 5);
                openseg(cl, p + 5, fl.x, 0);
                growto(cl, L->cur);
                indent = s16(B + 25);
                p += 5;
                continue;
            }
            if (code[0] == 'N' && code[1] == 'U' && code[2] == 'M') {
                tline &cl = L->lines[fl.line];
                closeseg(cl, p);
                nextrun(p + 4);
                openseg(cl, p + 4, fl.x, 0);
                fl.wstart = fl.mpos = p + 4;
                fl.wordw = 0;
                indent = s16(B + 30);
                p += 4;
                continue;
            }
            closeseg(L->lines[fl.line], p);
            p = tbl_format(p);
            if (L->ended) break;
            indent = 0;
            nextrun(p);
            restart(p, 0);
            continue;
        }
        ++p;
    }
    if (!L->ended && fl.wstart < p && p > len) word(fl, len + 1, next, false);
    if (!L->lines.empty()) closeseg(L->lines[fl.line], std::min(p, len + 1));
    // Anything left open elsewhere (a table cut short) ends at the text's end.
    for (tline &tl : L->lines)
        if (!tl.segs.empty() && tl.segs.back().end < 0) closeseg(tl, len + 1);
}

// Makes the laid-out lines (less the last two, which carry the text's
// closing codes) the window's line table. 1, or 0 with nothing allocated.
u16 materialize(hlprec *h, s32 *anchorline, const uchar *title, const uchar *body) {
    s32 n = s32(L->lines.size()) - 2;
    if (n < 0) n = 0;
    if (n == 0) {
        h->lines = nullptr;
        h->nlines = 0;
        return 1;
    }
    hlpline *lines = static_cast<hlpline *>(erralloc(u32(n) * sizeof(hlpline)));
    if (!lines) return 0;
    for (s32 i = 0; i < n; ++i) {
        tline &tl = L->lines[size_t(i)];
        hlpline &l = lines[i];
        l.kind = tl.kind;
        l.section = tl.section;
        l.height = tl.height;
        l.ascent = tl.ascent;
        // Segments longer than 255 characters are split.
        u32 count = 0;
        bool first = true;
        for (const tseg &s : tl.segs) {
            if (s.end <= s.start) continue;
            count += u32((s.end - s.start + 254) / 255);
            metrics m = fontmetrics(s.f);
            if (first) {
                l.height = m.height;
                l.ascent = m.ascent;
                first = false;
            } else {
                if (m.height > l.height) l.height = m.height;
                if (m.ascent > l.ascent) l.ascent = m.ascent;
            }
        }
        if (count > 255) count = 255;
        l.nsegs = u8(count);
        l.segs = nullptr;
        if (!count) continue;
        l.segs = static_cast<hlpseg *>(erralloc(count * sizeof(hlpseg)));
        if (!l.segs) {
            for (s32 j = 0; j < i; ++j) if_free(&lines[j].segs);
            if_free(&lines);
            return 0;
        }
        u32 k = 0;
        const uchar *buf = tl.section == 0 ? title : body;
        for (const tseg &s : tl.segs) {
            for (s32 at = s.start; at < s.end && k < count; at += 255, ++k) {
                hlpseg &g = l.segs[k];
                g.text = buf + at;
                g.len = u8(std::min<s32>(255, s.end - at));
                g.x = s.x;
                g.right = s.right;
                g.color = s.f.color;
                g.font = s.f.font;
                g.size = s.f.size;
                g.style = s.f.style;
                if (L->anchorline >= 0 && tl.section == 1 && *anchorline < 0 && at <= L->anchorline &&
                    L->anchorline < at + g.len)
                    *anchorline = i;
            }
        }
    }
    h->lines = lines;
    h->nlines = n;
    return 1;
}

}  // namespace

s16 hpbulletsize() { return s16((DQryHeight() + 2) / 4); }

s32 hptextwidth(fontrec *f, const uchar *chars, s32 n) {
    DSetFont(f);
    if (hpisbullet(chars, n)) return 2 * hpbulletsize() + 1;
    s32 w = 0;
    uchar buf[LSTR_BUF];
    while (n > 0) {
        s32 k = n > 255 ? 255 : n;
        buf[0] = uchar(k);
        for (s32 i = 0; i < k; ++i) buf[1 + i] = chars[i];
        w += DQryTextLength(buf);
        chars += k;
        n -= k;
    }
    return w;
}

void formerr(hlprec *h, s32 count) {
    if (h->lines) {
        for (s32 i = 0; i < count && i < h->nlines; ++i) if_free(&h->lines[i].segs);
    }
    if_free(&h->lines);
    h->nlines = 0;
}

void hpsettop(hlprec *h) {
    s32 t = h->target;
    if (t < 0 || t >= h->nlines) {
        h->top = 0;
        return;
    }
    s32 half = (h->win.port.portrect.bottom - h->win.port.portrect.top) / 2;
    s32 line = t;
    while (half > 0 && line > 0) {
        half -= h->lines[line].height;
        --line;
    }
    if (line == 0)
        h->top = 0;
    else if (line + 2 < t)
        h->top = line + 2;
    else
        h->top = t;  // a window of a line or two: the anchor line itself
}

u16 hpformat(hlprec *h, s16 anchor) {
    hpbuttonfit(h);
    s16 w = s16(h->win.port.portrect.right - h->win.port.portrect.left + 1);
    s16 tw = s16(w - h->barwidth);
    if (tw > 20) tw = s16(tw - 20);
    h->textwidth = tw;
    // After a resize the same text stays at the top.
    const uchar *toptext = nullptr;
    u32 topsection = 0;
    bool before = h->nlines > 0;
    if (before && h->top >= 0 && h->top < h->nlines) {
        for (s32 i = h->top; i < h->nlines && !toptext; ++i)
            if (h->lines[i].nsegs) {
                toptext = h->lines[i].segs[0].text;
                topsection = h->lines[i].section;
            }
    }
    formerr(h, h->nlines);
    layout lay;
    lay.h = h;
    layout *outer = L;
    L = &lay;
    hplayout_text(0, h->tpcheadruns, h->ntpcheadruns, h->title, h->titlelen, anchor);
    hplayout_text(1, h->tpcbodyruns, h->ntpcbodyruns, h->text, h->textlen, anchor);
    s32 anchorline = -1;
    u16 ok = materialize(h, &anchorline, h->title, h->text);
    L = outer;
    if (!ok) return 0;
    h->target = anchorline;
    if (h->top < 0) hpsettop(h);
    if (toptext) {
        h->top = 0;
        for (s32 i = 0; i < h->nlines; ++i) {
            const hlpline &l = h->lines[i];
            if (l.section == topsection && l.nsegs && l.segs[0].text >= toptext) {
                h->top = i;
                break;
            }
        }
    }
    if (h->top >= h->nlines) h->top = h->nlines ? h->nlines - 1 : 0;
    if (h->top < 0) h->top = 0;
    hpsetscrollbars(h);
    return 1;
}
