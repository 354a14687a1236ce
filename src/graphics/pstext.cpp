// PostScript text: every character written as PostScript string syntax for
// the re-encoded fonts, the characters those lack in the printer's Symbol.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/ustr.h"

namespace {
// Octal codes of the re-encoded fonts for 0x80..0xFF (0250: no glyph).
const u16 high_codes[128] = {
    0260, 0265, 0276, 0300, 0311, 0314, 0321, 0322, 0323, 0324, 0325, 0326, 0327, 0330, 0331, 0332,
    0333, 0334, 0335, 0336, 0337, 0340, 0342, 0344, 0345, 0346, 0347, 0354, 0355, 0356, 0357, 0360,
    0262, 0250, 0242, 0243, 0247, 0267, 0266, 0373, 0250, 0250, 0250, 0302, 0310, 0250, 0341, 0351,
    0250, 0250, 0250, 0250, 0245, 0250, 0250, 0250, 0250, 0250, 0250, 0343, 0353, 0250, 0361, 0371,
    0277, 0241, 0250, 0250, 0250, 0250, 0250, 0253, 0273, 0274, 0250, 0362, 0363, 0364, 0352, 0372,
    0261, 0320, 0252, 0272, 0301, 0302, 0250, 0250, 0366, 0367, 0244, 0250, 0254, 0255, 0256, 0257,
    0263, 0267, 0270, 0271, 0275, 0374, 0375, 0376, 0377, 0177, 0200, 0201, 0202, 0203, 0204, 0205,
    0250, 0206, 0207, 0210, 0211, 0365, 0303, 0304, 0305, 0306, 0307, 0312, 0313, 0315, 0316, 0317,
};
// Characters the re-encoded fonts lack and Symbol has: code, Symbol code.
const u16 symbol_pairs[24][2] = {
    {0xA1, 0260}, {0xA8, 0322}, {0xA9, 0323}, {0xAA, 0324}, {0xAD, 0271}, {0xB0, 0245},
    {0xB1, 0261}, {0xB2, 0243}, {0xB3, 0263}, {0xB5, 0155}, {0xB6, 0266}, {0xB7, 0345},
    {0xB8, 0325}, {0xB9, 0160}, {0xBA, 0362}, {0xBD, 0127}, {0xC2, 0330}, {0xC3, 0326},
    {0xC4, 0246}, {0xC5, 0273}, {0xC6, 0140}, {0xCA, 0040}, {0xD6, 0270}, {0xD7, 0340},
};

// wcs and syms point into this object's own text and sym arrays, so a copy would still refer to
// the original. T() therefore keeps one static instance and hands out a reference.
struct tables {
    char text[256][8];
    char sym[256][8];
    const char *wcs[256];
    const char *syms[256];
    tables() {
        for (int c = 0; c < 256; c++) {
            u16 code = 0250;
            // Plain ASCII stands for itself. Parentheses and the backslash have a meaning inside a
            // PostScript string, so they are written as octal escapes, as is the percent sign: an
            // opening parenthesis becomes \050. Control characters and 127 keep the no-glyph code.
            if (c >= 32 && c < 127 && c != '%' && c != '(' && c != ')' && c != '\\') {
                text[c][0] = char(c);
                text[c][1] = 0;
            } else {
                if (c == '%' || c == '(' || c == ')' || c == '\\') code = u16(c);
                if (c >= 128) code = high_codes[c - 128];
                snprintf(text[c], sizeof text[c], "\\%03o", code);
            }
            // An empty entry means that Symbol is not needed for this character; check_symbol_text
            // relies on that.
            sym[c][0] = 0;
            wcs[c] = text[c];
        }
        for (const auto &p : symbol_pairs) snprintf(sym[p[0]], sizeof sym[p[0]], "\\%03o", p[1]);
        for (int c = 0; c < 256; c++) syms[c] = sym[c];
    }
};
const tables &T() {
    static const tables t;
    return t;
}
// Each remap function returns its shared buffer, so a result must be used before the same function
// is called again.
char remap_buf[1024], symbol_buf[1024];

// The text of an lstr as a NUL-ended copy (characters after a NUL dropped).
std::string cstr_of(clstr t) {
    // The first byte of an lstr is its length and the characters follow it. A null pointer gives
    // an empty string.
    if (!t) return std::string();
    std::string s(reinterpret_cast<const char *>(t + 1), t[0]);
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

void text_colour() {
    // The same colour is passed as foreground and background, so the pattern cannot bring in a
    // second one.
    drcolor c = drsetpattern(cport().curfont.color, 1);
    PSSetColor(c, c);
}

// Runs f with world mapping off and puts it back after.
template <typename F>
auto world_off(F f) {
    // f has to return a value. Text is measured this way because the positions it is combined with
    // have already been mapped.
    u16 was = worldon;
    worldon = 0;
    auto r = f();
    worldon = was;
    return r;
}
}  // namespace

const char *const *wcs2pscs_table() { return T().wcs; }
const char *const *symchars_table() { return T().syms; }

// Joins the table entries of the bytes in s; the table needs a valid string for every non-zero
// byte.
char *remap_text(const char *s, const char *const table[256]) {
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++) {
        const char *e = table[*p];
        size_t l = strlen(e);
        // Stops before an entry that would not fit whole, so an escape is never cut in half. At
        // four characters for each escape, 255 bytes take 1020 and still leave room for the NUL.
        if (n + l >= sizeof remap_buf) break;
        memcpy(remap_buf + n, e, l);
        n += l;
    }
    remap_buf[n] = 0;
    return remap_buf;
}

// Writes each byte as an octal escape of its own value, for text whose current font is already
// Symbol. The bound lets 255 characters through, at four each.
char *remap_symbol_text(const char *s) {
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p && n + 5 < sizeof symbol_buf; p++)
        n += size_t(snprintf(symbol_buf + n, sizeof symbol_buf - n, "\\%03o", *p));
    symbol_buf[n] = 0;
    return symbol_buf;
}

// Finds the first run of Symbol characters. The caller must pass first as -1 and count as 0; both
// stay so if there is none. Two plain characters, two Symbol ones and a plain one give first 2 and
// count 2.
void check_symbol_text(const char *s, s16 *first, s16 *count) {
    const char *const *sym = symchars_table();
    for (s16 i = 0; s[i]; i++) {
        if (sym[static_cast<unsigned char>(s[i])][0]) {
            if (*first == -1) *first = i;
            (*count)++;
        } else if (*first != -1) {
            return;
        }
    }
}

// s is placed between parentheses as it is, so it must already have been escaped by one of the
// remap functions. The shadow case comes first because it carries the underline values as well.
void PSImageText(const char *s) {
    if (IsShadowed) {
        ps_put("(%s) ", s);
        ps_put("%.3z %.3z %.3z %.3z ", psreal(unthick), psreal(shadowoffset), psreal(unoffset), psreal(PSfontsize));
        ps_put("%d %d SD\n", IsUnderlined, UnderlineType);
    } else if (IsUnderlined) {
        ps_put("(%s) ", s);
        ps_put("%.3z %.3z %.3z ", psreal(unthick), psreal(unoffset), psreal(PSfontsize));
        ps_put("%d %d ST\n", IsUnderlined, UnderlineType);
    } else {
        ps_put("(%s) SH\n", s);
    }
}

// Splits the text into stretches for the current font and stretches for Symbol, switching fonts
// around the latter.
void PSRenderText(const char *t) {
    if (!t || !*t) return;
    bool symbol = PSExistingFont("Symbol");
    if (strncmp(psprevfontname, "Symbol", 6) == 0 && symbol) {
        PSImageText(remap_symbol_text(t));
        return;
    }
    std::string s(t);
    size_t p = 0;
    while (p < s.size()) {
        s16 f = -1, k = 0;
        check_symbol_text(s.c_str() + p, &f, &k);
        // Without the Symbol font, or with no such character left, the whole rest goes out in one
        // piece.
        if (!symbol || k == 0) {
            PSImageText(remap_text(s.c_str() + p, wcs2pscs_table()));
            return;
        }
        if (f > 0) {
            PSImageText(remap_text(s.substr(p, size_t(f)).c_str(), wcs2pscs_table()));
        }
        dport &port = cport();
        uchar family[LSTR_BUF];
        // The name is copied to a local so that keep still names the old font after the port has
        // been switched to Symbol.
        memcpy(family, port.fontname, sizeof family);
        fontrec keep = {port.curfont.color, port.curfont.size, port.curfont.style, port.curfont.name ? family : nullptr};
        // The leading \006 is the length byte of an lstr, matching the six letters.
        static const uchar symname[] = "\006Symbol";
        fontrec sf = keep;
        sf.name = const_cast<uchar *>(symname);
        PSSetFont(&sf);
        prCheckLen(100);
        PSImageText(remap_text(s.substr(p + size_t(f), size_t(k)).c_str(), symchars_table()));
        PSSetFont(&keep);
        prCheckLen(100);
        // k is at least 1 here, so the loop moves on. For two plain, two Symbol and one plain
        // character p becomes 4, and the next pass prints the last one.
        p += size_t(f) + size_t(k);
    }
}

u16 PSJustifyText(coor pt, clstr text, u16 flags) {
    if (worldon) pt = mkcoor(w2vx(coor_h(pt)), w2vy(coor_v(pt)));
    dport &p = cport();
    s32 x = coor_h(pt) + p.originh, y = coor_v(pt) + p.originv;
    // The length is measured with mapping off, in the units of x and y.
    s32 L = world_off([&] { return DQryTextLength(text); });
    s32 A = world_off([&] { return DQryAscent(); });
    // Bit 2 shifts by the whole length and wins over bit 1, which shifts by half: a length of 81
    // with flag 1 moves x left by 40.
    if (flags & 3) x -= (flags & 2) ? L : (L >> 1);
    // Bits 4 and 8 do the same downwards with the ascent, which moves the baseline below the given
    // point.
    if (flags & 12) y += (flags & 8) ? A : (A >> 1);
    if (flags & 32) y += A - (world_off([&] { return DQryHeight(); }) >> 1);
    text_colour();
    prCheckLen(500);
    ps_put("%d %d MT\n", x, y);
    PSRenderText(cstr_of(text).c_str());
    return 1;
}

// The text is turned, so its length now shifts y and its ascent shifts x. The last two parameters
// are not used.
u16 PSRotateText(coor pt, clstr text, u16 flags, s16, s16) {
    if (worldon) pt = mkcoor(w2vx(coor_h(pt)), w2vy(coor_v(pt)));
    dport &p = cport();
    s32 x = coor_h(pt) + p.originh, y = coor_v(pt) + p.originv;
    s32 L = world_off([&] { return DQryTextLength(text); });
    if (flags & 3) y += (flags & 2) ? L : (L >> 1);
    if (flags & 12) {
        s32 A = world_off([&] { return DQryAscent(); });
        x += (flags & 8) ? A : (A >> 1);
    }
    text_colour();
    prCheckLen(255);
    // GS and GR bracket the rotation so that later output is not turned as well.
    ps_put("GS\n");
    ps_put("%d %d MT\n", x, y);
    ps_put("270 RO\n");
    PSRenderText(cstr_of(text).c_str());
    prCheckLen(255);
    ps_put("GR\n");
    return 1;
}

u16 PSStringDraw(const u8 *chars, s16 count) {
    if (!chars || count <= 0) return 1;
    // At most 255 characters are taken, and a NUL ends the text earlier. Drawing starts at the pen
    // position, which is not advanced here.
    std::string s(reinterpret_cast<const char *>(chars), size_t(count > 255 ? 255 : count));
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    text_colour();
    prCheckLen(500);
    dport &p = cport();
    ps_put("%d %d MT\n", s32(p.penh) + p.originh, s32(p.penv) + p.originv);
    PSRenderText(s.c_str());
    return 1;
}

// Lays the text's box out in space, projects its four corners, and derives a matrix that stretches
// and slants ordinary text to fit the projected box.
u16 PS3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text) {
    if (!at) return 0;
    // The product is formed in 64 bits so that it cannot overflow before the division.
    s32 hgt = s32(s64(dr3d_fmet[1]) * dr3d_fscl / 864);
    s32 len = D3DQryTextLength(text);
    s32 dx = (flags & 2) ? len : (flags & 1) ? len / 2 : 0;
    s32 dy = (flags & 8) ? hgt : (flags & 4) ? hgt / 2 : 0;
    struct p3 {
        s32 v, h, z;
    } P[4];
    // Every corner starts at the anchor. Corners 0 and 1 end up at the start of the text, 2 and 3
    // at its end; 0 and 2 lie on the lower edge, 1 and 3 on the upper.
    for (auto &q : P) q = {at->v, at->h, at->z};
    // along chooses the axis the text runs on: 0 for h, 1 for v towards smaller values, 2 for z.
    if (along == 0) {
        P[0].h -= dx;
        P[1].h = P[0].h;
        P[2].h = P[3].h = P[0].h + len;
    } else if (along == 1) {
        P[0].v += dx;
        P[1].v = P[0].v;
        P[2].v = P[3].v = P[0].v - len;
    } else if (along == 2) {
        P[0].z -= dx;
        P[1].z = P[0].z;
        P[2].z = P[3].z = P[0].z + len;
    }
    if (up == 0) {
        // Text that runs along v has its top towards larger h; otherwise the top lies towards
        // smaller h.
        if (along == 1) {
            P[0].h -= dy;
            P[2].h = P[0].h;
            P[1].h = P[3].h = P[0].h + hgt;
        } else {
            P[0].h += dy;
            P[2].h = P[0].h;
            P[1].h = P[3].h = P[0].h - hgt;
        }
    } else if (up == 1) {
        P[0].v -= dy;
        P[2].v = P[0].v;
        P[1].v = P[3].v = P[0].v + hgt;
    } else if (up == 2) {
        P[0].z -= dy;
        P[2].z = P[0].z;
        P[1].z = P[3].z = P[0].z + hgt;
    }
    // Clamps instead of letting the cast wrap: 40000 becomes 32767, where a plain cast would give
    // -25536.
    auto c16 = [](s32 a) { return s16(a < -32768 ? -32768 : a > 32767 ? 32767 : a); };
    s32 X[4], Y[4];
    for (int i = 0; i < 4; i++) {
        coor3d q = {c16(P[i].v), c16(P[i].h), c16(P[i].z)};
        D3DWorldToProj(&q);
        X[i] = q.h;
        Y[i] = q.v;
    }
    // A projected box need not be a parallelogram, but a PostScript matrix can only produce one.
    // The midpoints of its four edges define the parallelogram used instead.
    s32 mlx = (X[0] + X[1]) / 2, mly = (Y[0] + Y[1]) / 2, mrx = (X[2] + X[3]) / 2, mry = (Y[2] + Y[3]) / 2;
    s32 mbx = (X[0] + X[2]) / 2, mby = (Y[0] + Y[2]) / 2, mtx = (X[1] + X[3]) / 2, mty = (Y[1] + Y[3]) / 2;
    s32 ux = (mtx - mbx) / 2, uy = (mty - mby) / 2;
    // Points 0, 1 and 2 are its lower left, upper left and lower right corners, each half the up
    // vector away from a side's midpoint. They are mapped to view units here, regardless of
    // worldon.
    double x0 = w2vx(c16(mlx - ux)), y0 = w2vy(c16(mly - uy)), x1 = w2vx(c16(mlx + ux)), y1 = w2vy(c16(mly + uy));
    double x2 = w2vx(c16(mrx - ux)), y2 = w2vy(c16(mry - uy));
    auto at2 = [](double y, double x) { return (y == 0 && x == 0) ? 0.0 : std::atan2(y, x); };
    double th = at2(y0 - y2, x2 - x0);
    // th is the slope of the baseline, with v turned because it grows downwards. psi is how far
    // the up edge leans from a right angle, 1.5708 being a quarter turn: upright text gives 0.
    double psi = at2(y0 - y1, x1 - x0) - th - 1.5708;
    // Mapping stays off for the measurements and the output, so both returns below have to put it
    // back.
    u16 was = worldon;
    worldon = 0;
    double L = DQryTextLength(text), A = DQryAscent();
    // Each factor is projected size over natural size: a text 200 long that projects to 100 gets
    // sx 0.5. A zero measure gives 0 and leads to the early return.
    double sx = L ? std::hypot(x2 - x0, y2 - y0) / L : 0, sy = A ? std::hypot(x1 - x0, y1 - y0) / A : 0;
    std::string s = cstr_of(text);
    if (s.empty() || sx == 0 || sy == 0) {
        worldon = was;
        return 1;
    }
    dport &p = cport();
    text_colour();
    prCheckLen(500);
    ps_put("GS\n");
    ps_put("%d %d MT\n", s32(x0) + p.originh, s32(y0) + p.originv);
    // The start point is set before this matrix, so it is not distorted itself. With th and psi
    // both 0 the matrix is plain scaling by sx and sy.
    ps_put("[%.3z %.3z %.3z %.3z 0 0] CN\n", psreal(sx * std::cos(th)), psreal(-sx * std::sin(th)),
           psreal(sy * std::sin(th + psi)), psreal(sy * std::cos(th + psi)));
    PSRenderText(s.c_str());
    prCheckLen(50);
    ps_put("GR\n");
    worldon = was;
    return 1;
}
