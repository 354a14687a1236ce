// Command lines run through the compiler and the dispatcher, and the
// sheet's object list, for the object command tests.
#pragma once
#include <initializer_list>
#include <vector>

#include "obj_fixture.h"
#include "script/command.h"
#include "script/compline.h"

// Compiles and runs one command line; 1 when it raised no error. Errors
// other than those listed fail the test.
inline u16 line(const char *text, std::initializer_list<u16> allowed = {1117, 1118}) {
    p_err = 0;
    reset_errors();
    u16 n = compcmdline(text);
    EXPECT_NE(n, 0) << text << ": parse error " << p_err;
    if (!n) return 0;
    std::vector<u8> cmd(cmdbuf, cmdbuf + n);
    sscmd(cmd.data(), n);
    bool known = cerror == 0;
    for (u16 e : allowed) known |= cerror == e;
    EXPECT_TRUE(known) << text << ": error " << cerror;
    return cerror == 0;
}

// The sheet's objects, front to back.
inline std::vector<chart *> list(wsrec *ws) {
    std::vector<chart *> v;
    for (chart *o = ws->objs; o; o = o->next) v.push_back(o);
    return v;
}

// Runs a command line whatever it raises; the error raised (0 none).
inline u16 runany(const char *text) {
    p_err = 0;
    reset_errors();
    u16 n = compcmdline(text);
    if (!n) return 0xFFFF;
    std::vector<u8> cmd(cmdbuf, cmdbuf + n);
    sscmd(cmd.data(), n);
    return cerror;
}

// Drops the window's selection.
inline void unselect(sswin *w) {
    free_mkblks(&w->sel);
    w->sel = mkblk{};
    grlinkmkblks();
}

inline bool same(const blk &a, const blk &b) { return a.r1 == b.r1 && a.r2 == b.r2 && a.c1 == b.c1 && a.c2 == b.c2; }
