/*
 * Prepares the port, font and selection colours that text-field tests draw with, and builds their
 * fields. SetUp must run before make, which records each field so that TearDown can remove it
 * while the port still exists.
 */
#include "ed_fixture.h"

#include "controls/controls.h"

namespace edt {

int painted = 0;

void painter(ctdrawfn fn, ctrl *c) {
    painted++;
    fn(c);
}

void Field::SetUp() {
    vxfailalloc(-1);
    ASSERT_TRUE(gx::open(""));
    port = new gx::pixport(600, 400);
    SSetPort(&port->w);
    controls_reset();
    edit_reset();
    // The shared font will point into this fixture's own buffer, so the old name is kept for
    // TearDown to restore before that buffer dies.
    sysname = defsysfont.name;
    defsysfont.name = fam;
    defsysfont.size = 12;
    defsysfont.style = 0;
    defsysfont.color = mkdrcolor(0, 0, 0, 1);
    selfg = mkdrcolor(255, 255, 255, 1);
    selbrush = brush{mkdrcolor(0, 0, 0, 1), mkdrcolor(255, 255, 255, 1)};
    painted = 0;
}

void Field::TearDown() {
    vxfailalloc(-1);
    for (ctrl *c : made) CTRemove(nullptr, c);
    made.clear();
    defsysfont.name = sysname;
    delete port;
    port = nullptr;
    gx::close();
    edit_reset();
    reset_errors();
}

ctrl *Field::make(const std::string &t, s16 w, s16 h, u16 flags) {
    ctrl *c = ctaddfield(nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    made.push_back(c);
    // Edges are inclusive, bottom before right: 200 by 100 gives 0, 0, 99, 199.
    c->inner = rctg{0, 0, s16(h - 1), s16(w - 1)};
    c->frame.fill = mkdrcolor(255, 255, 255, 1);
    c->frame.fillback = mkdrcolor(255, 255, 255, 0);
    c->k.field.flags |= flags;
    load(c, t);
    // Paints directly, not through painter, so painted stays unchanged.
    layout(c);
    return c;
}

s16 Field::width(const std::string &s, u8 style) {
    // Measuring leaves this font set on the current port.
    fontrec f{mkdrcolor(0, 0, 0, 1), 12, style, fam};
    SSetFont(&f);
    uchar b[256];
    c2pcopy(s.c_str(), b);
    return DQryTextLength(b);
}

s16 Field::lineheight() {
    fontrec f{mkdrcolor(0, 0, 0, 1), 12, 0, fam};
    SSetFont(&f);
    return s16(DQryAscent() + DQryDescent() + DQryLeading());
}

}  // namespace edt
