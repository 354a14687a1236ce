// A call log for the stand-ins: each stand-in notes the services it was
// asked for, by name, with a short text of the arguments.
#pragma once
#include <string>
#include <vector>

struct standin_log {
    std::vector<std::string> calls;
    void note(const char *name, const std::string &args = "") { calls.push_back(std::string(name) + "(" + args + ")"); }
    int count(const std::string &name) const {
        int n = 0;
        for (auto &c : calls)
            if (c.compare(0, name.size() + 1, name + "(") == 0) n++;
        return n;
    }
};
