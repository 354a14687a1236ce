// Shared set-up of the script-layer tests: the engine fixture with a sheet
// "Main", the script layer's own state reset, and helpers that compile a
// command line and show bytes in hex.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "script/command.h"
#include "script/compline.h"
#include "script/decode.h"
#include "support/resets.h"

inline std::string hex(const u8 *p, size_t n) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (i) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
inline std::string hex(const std::vector<u8> &v) { return hex(v.data(), v.size()); }

// Bytes from hex text ("02 08 00").
inline std::vector<u8> unhex(const std::string &s) {
    std::vector<u8> v;
    for (size_t i = 0; i + 1 < s.size() + 1;) {
        while (i < s.size() && s[i] == ' ') i++;
        if (i + 1 >= s.size() + 1 || i >= s.size()) break;
        v.push_back(u8(std::stoi(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return v;
}

// A trace file in a directory of its own, named in VORLEX_TRACE while the
// object lives; take() reads it, checks its mode 0600 and removes both.
struct tracefile {
    std::string dir, path;
    tracefile() {
        char d[] = "/tmp/vx_trace_XXXXXX";
        if (mkdtemp(d)) dir = d;
        path = dir + "/trace";
        setenv("VORLEX_TRACE", path.c_str(), 1);
    }
    ~tracefile() {
        unsetenv("VORLEX_TRACE");
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    std::string take() {
        unsetenv("VORLEX_TRACE");
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        return ss.str();
    }
};

class ScriptTest : public MainSheetTest {
protected:
    void SetUp() override {
        MainSheetTest::SetUp();
        resetscript();
        rrr = ccc = 0;
    }
    void TearDown() override {
        resetscript();
        MainSheetTest::TearDown();
    }
    static void resetscript() {
        decode_reset();
        compline_reset();
        reset_controls_state();
        cmdend = nullptr;
        cmddepth = 0;
        p_err = 0;
    }
    // The compiled command of a line in hex, or "error N" with p_err.
    static std::string compile(const char *line) {
        p_err = 0;
        u16 n = compcmdline(line);
        if (!n) return "error " + std::to_string(p_err);
        return hex(cmdbuf, n);
    }
};
