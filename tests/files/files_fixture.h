// Shared set-up of the file tests: the engine fixture, a scratch directory,
// saving and opening through the file layer, and a walker of the records
// of a native file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "files/native.h"
#include "files/open.h"
#include "files/serial.h"
#include "support/resets.h"

typedef std::vector<u8> Bytes;

inline Bytes readbytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline void writebytes(const std::string &path, const Bytes &b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}
inline u16 le16(const Bytes &b, size_t i) { return u16(b[i] | (b[i + 1] << 8)); }
inline u32 le32(const Bytes &b, size_t i) { return u32(le16(b, i)) | (u32(le16(b, i + 2)) << 16); }

// One record of a plain file: type, head position and size, body length.
struct rec {
    u16 type;
    size_t at, head;
    u32 len;
    u16 index;
};

// The records of a plain file from byte 13 on, by their heads; records 0,
// 14 and 16 are not walked by length (their bodies are parsed), so the
// walk stops at the first of them unless bodies are given.
inline std::vector<rec> heads(const Bytes &b, size_t from) {
    std::vector<rec> out;
    size_t i = from;
    while (i + 4 <= b.size()) {
        rec r{};
        u16 tag = le16(b, i);
        r.type = tag & 0x3FFF;
        r.at = i;
        r.head = 2 + ((tag & 0x8000) ? 4 : 2) + ((tag & 0x4000) ? 2 : 0);
        r.len = (tag & 0x8000) ? le32(b, i + 2) : le16(b, i + 2);
        if (tag & 0x4000) r.index = le16(b, i + r.head - 2);
        out.push_back(r);
        if (r.type == 4095 || r.type == 0 || r.type == 14 || r.type == 16) break;
        i += r.head + r.len + (r.type == 12 ? 4 : 0);  // a row's length counts its cells only
    }
    return out;
}

// Where record 0's body ends in a current file, and where its 89 words
// start.
inline size_t winfoend(const Bytes &b) {
    size_t n = b[19 + 184], s = b[19 + 209 + n];
    return 19 + 422 + n + s;
}
inline size_t winfowords(const Bytes &b) {
    size_t n = b[19 + 184], s = b[19 + 209 + n];
    return 19 + 210 + n + s;
}
// The head position of the first record of the type (or of a later type).
inline size_t recordat(const Bytes &b, u16 type) {
    for (const rec &r : heads(b, winfoend(b)))
        if (r.type >= type) return r.at;
    return b.size();
}

class FilesTest : public EngineTest {
protected:
    std::string dir;
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(cmdsloaded()) << "commands file not loaded";
        char tmpl[] = "/tmp/vxfilesXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        files_fallback = 0;
        reset_controls_state();
        dgclearanswers();
    }
    void TearDown() override {
        EngineTest::TearDown();
        files_fallback = 0;
        dgclearanswers();
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str())) {}
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    // Saves the sheet natively under the name; 1 on success.
    u16 save(wsrec *ws, const std::string &p) {
        www = ws;
        reset_errors();
        L n(p.c_str());
        return sssaveto(0, n);
    }
    // Opens the file; the new sheet or null.
    wsrec *open(const std::string &p) {
        reset_errors();
        L n(p.c_str());
        if (!ssopenfile(n, nullptr)) return nullptr;
        return www;
    }
    // Saves, closes the sheet, opens the file and saves it again: the two
    // files' bytes.
    std::pair<Bytes, Bytes> roundtrip(wsrec *ws, const char *a = "a.vxs", const char *b = "b.vxs") {
        EXPECT_TRUE(save(ws, path(a))) << cerror;
        free_ws(ws, 1);
        wsrec *back = open(path(a));
        EXPECT_TRUE(back) << cerror;
        if (!back) return {readbytes(path(a)), {}};
        back->changes--;  // the open counts itself as a change
        EXPECT_TRUE(save(back, path(b))) << cerror;
        return {readbytes(path(a)), readbytes(path(b))};
    }
};
