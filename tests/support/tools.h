// The outside programs tests run are ones that setup.sh installs: a
// missing one fails the test, naming it, rather than skipping it.
#pragma once
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vxt {

// Whether probe (a command line) runs and succeeds; name is what fails.
inline ::testing::AssertionResult have_tool(const char *name, const std::string &probe) {
    if (std::system((probe + " >/dev/null 2>&1").c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " is missing (`" << probe
                                         << "` failed): ./setup.sh installs it";
}

inline ::testing::AssertionResult have_ghostscript() { return have_tool("Ghostscript (gs)", "gs -v"); }

// While it lives, the calling thread meets file modes as an ordinary user
// does: the superuser's override of them is dropped from its effective
// capabilities (and given back at the end). ok says whether it holds.
struct ordinary_access {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool ok = false, dropped = false;
    ordinary_access() {
        if (syscall(SYS_capget, &head, saved) != 0) return;
        if (!(saved[0].effective & (1u << CAP_DAC_OVERRIDE))) {
            ok = true;
            return;
        }
        __user_cap_data_struct less[2] = {saved[0], saved[1]};
        less[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ok = dropped = syscall(SYS_capset, &head, less) == 0;
    }
    ~ordinary_access() {
        if (dropped) syscall(SYS_capset, &head, saved);
    }
    ordinary_access(const ordinary_access &) = delete;
    ordinary_access &operator=(const ordinary_access &) = delete;
};

}  // namespace vxt
