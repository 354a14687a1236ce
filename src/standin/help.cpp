// Stand-in for the help viewer: records each call and answers plainly.
#include "standin/help.h"
#include "help/help.h"
#include "shell/wind.h"
#include "standin/record.h"

namespace {
standin_log g_calls;
}

const std::vector<std::string> &standin_help_calls() { return g_calls.calls; }
int standin_help_count(const std::string &name) { return g_calls.count(name); }

#define NOTE(name) g_calls.note(#name)
#define NOTEA(name, args) g_calls.note(#name, args)
[[maybe_unused]] static std::string n(long v) { return std::to_string(v); }

docfuncs hpfuncs = {};

void standin_help_reset() { g_calls.calls.clear(); }

u16 helpcmd(u8 *) { NOTE(helpcmd); return 1; }
u16 hpdocommand(clstr command) {
    NOTEA(hpdocommand, command ? std::string(reinterpret_cast<const char *>(command + 1), command[0]) : "null");
    return 0;
}
