// A call log for the stand-ins: each stand-in notes the services it was
// asked for, by name, with a short text of the arguments.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"
#include "script/command.h"

// A log keeps the latest calls only: from STANDIN_KEEP up to twice that,
// so that a long run (a sheet of a million cells) does not grow it for ever.
enum { STANDIN_KEEP = 4096 };
template <class V> void standin_bound(V &v) {
    if (v.size() >= 2 * size_t(STANDIN_KEEP)) v.erase(v.begin(), v.begin() + (v.size() - STANDIN_KEEP));
}

struct standin_log {
    std::vector<std::string> calls;
    void note(const char *name, const std::string &args = "") {
        standin_bound(calls);
        calls.push_back(std::string(name) + "(" + args + ")");
    }
    int count(const std::string &name) const {
        int n = 0;
        for (auto &c : calls)
            if (c.compare(0, name.size() + 1, name + "(") == 0) n++;
        return n;
    }
    void clear() { calls.clear(); }
};

// The log of the stand-in for subsystem sub (g_calls) with its test hooks
// standin_<sub>_calls() and standin_<sub>_count(name), and n(v), the text
// of a number. Used once, at file level, in the stand-in's own file.
#define STANDIN_LOG(sub)                                                                \
    namespace {                                                                         \
    standin_log g_calls;                                                                \
    [[maybe_unused]] std::string n(long v) { return std::to_string(v); }                \
    }                                                                                   \
    const std::vector<std::string> &standin_##sub##_calls() { return g_calls.calls; }   \
    int standin_##sub##_count(const std::string &name) { return g_calls.count(name); }

// Notes a call without arguments, or with the text of its arguments.
#define NOTE(name) g_calls.note(#name)
#define NOTEA(name, args) g_calls.note(#name, args)

// The argument bytes of the command being run, from args up to the
// command's end, in hex ("02 08 00").
inline std::string standin_hex(const u8 *args) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const u8 *p = args; p && cmdend && p < cmdend; p++) {
        if (!s.empty()) s += ' ';
        s += digits[*p >> 4];
        s += digits[*p & 15];
    }
    return s;
}
