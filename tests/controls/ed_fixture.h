// Text-field tests: a pixmap port with the real X fonts (helvetica 12 at
// the fixture's 100 dpi) and fields drawn into it through a painter.
#pragma once
#include "graphics/xport.h"

#include <cstring>
#include <string>
#include <vector>

#include "controls/edit.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "shell/wind.h"

namespace edt {

extern int painted;  // painter calls since the last reset
// Runs fn with the port current, as an owner's painter does.
void painter(ctdrawfn fn, ctrl *c);

inline std::string text(ctrl *c) {
    edrec &e = c->k.field;
    return std::string(reinterpret_cast<char *>(e.text), size_t(e.length));
}

struct Field : ::testing::Test {
    gx::pixport *port = nullptr;
    std::vector<ctrl *> made;
    uchar fam[16] = "\x09helvetica";
    lstr sysname = nullptr;
    void SetUp() override;
    void TearDown() override;
    // A field of that pixel size holding t, laid out and painted once.
    ctrl *make(const std::string &t, s16 width = 200, s16 height = 100, u16 flags = 0);
    void load(ctrl *c, const std::string &t) {
        edloadtext(c, reinterpret_cast<const u8 *>(t.data()), s32(t.size()), nullptr);
    }
    // Lays the field out for its inner rectangle (as the first paint does).
    void layout(ctrl *c) { edpaint(c); }
    s16 width(const std::string &s, u8 style = 0);
    s16 lineheight();
};

}  // namespace edt
