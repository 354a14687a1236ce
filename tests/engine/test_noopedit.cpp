// Dates and times as the edit bar shows them read back whole: in every
// date and time format and every date order, entering the edit bar's text
// of a cell again leaves its value bit for bit and keeps its format.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vxcalc_util.h"

namespace {

// Values as formulas (their values are kept, the formulas cleared): dates,
// date-times, times with and without seconds and hundredths, the first and
// last days, before 1899, over a day, and one off the hundredths' grid.
const char *const values[] = {
    "45657",          "45657.5", "45657+3781525/8640000", "3781500/8640000", "3780000/8640000",
    "0",              "-1.25",   "2",                     "-657434",         "401768",
    "61+1/8640000",   "1.5",     "0.1234567",
};
const char *const formats[] = {"date 1", "date 2", "date 3", "date 4", "date 5",
                               "time 1", "time 2", "time 3", "time 4"};
const char *const orders[] = {"mdy", "dmy", "ymd"};

struct shown {
    std::string value, edit, info;
};

// vxcalc's lines with --edit and --cellinfo: value, edit text and the
// cell's format fields by reference.
std::map<std::string, shown> cellsof(const std::string &out) {
    std::map<std::string, shown> cells;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = vxcalc::tabfields(line);
        if (f.size() < 6) continue;
        std::string info;
        for (size_t i = 5; i < f.size(); i++) info += f[i] + " ";
        cells[f[0]] = shown{f[1] + " " + f[2], vxcalc::unescape(f[4]), info};
    }
    return cells;
}

}  // namespace

TEST(VxcalcEditText, DatesAndTimesReadBackWhole) {
    char tmpl[] = "/tmp/vxnoopXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl, file = dir + "/dates.wkv";
    for (const char *order : orders) {
        SCOPED_TRACE(order);
        std::string in = std::string("!international dateorder ") + order + "\n";
        const int rows = int(std::size(values)), cols = int(std::size(formats));
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) in += std::string(1, char('A' + c)) + std::to_string(r + 1) + "\t=" + values[r] + "\n";
        const std::string last = std::to_string(rows);
        in += "!select blocks A1..I" + last + "\n!clear formulas\n";
        for (int c = 0; c < cols; c++) {
            const std::string col(1, char('A' + c));
            in += "!select blocks " + col + "1.." + col + last + "\n!set format " + formats[c] + "\n";
        }
        std::string out, why;
        ASSERT_TRUE(vxcalc::run(in, &out, &why, {"--edit", "--cellinfo", "--save", "native", file})) << why;
        const std::map<std::string, shown> before = cellsof(out);
        ASSERT_EQ(before.size(), size_t(rows * cols)) << out;

        // The no-op edit: every edit text entered again.
        std::string again = std::string("!international dateorder ") + order + "\n";
        for (auto &[ref, c] : before) again += ref + "\t" + c.edit + "\n";
        ASSERT_TRUE(vxcalc::run(again, &out, &why, {"--open", file, "--edit", "--cellinfo", "--each"})) << why;
        const std::map<std::string, shown> after = cellsof(out);
        for (auto &[ref, c] : before) {
            auto a = after.find(ref);
            ASSERT_NE(a, after.end()) << ref;
            EXPECT_EQ(a->second.value, c.value) << ref << " shown as \"" << c.edit << "\"";
            EXPECT_EQ(a->second.info, c.info) << ref << " shown as \"" << c.edit << "\"";
            EXPECT_EQ(a->second.edit, c.edit) << ref;
        }
        // The forms shown: numeric dates in the order with four-digit years,
        // seconds and hundredths only when the value has them.
        const std::map<std::string, std::map<std::string, std::string>> want = {
            {"mdy", {{"A1", "12/31/2024"}, {"B2", "12/31/2024 12:00"}, {"E3", "12/31/2024 10:30:15:25"}}},
            {"dmy", {{"A1", "31/12/2024"}, {"B2", "31/12/2024 12:00"}, {"E3", "31/12/2024 10:30:15:25"}}},
            {"ymd", {{"A1", "2024/12/31"}, {"B2", "2024/12/31 12:00"}, {"E3", "2024/12/31 10:30:15:25"}}},
        };
        for (auto &[ref, text] : want.at(order)) EXPECT_EQ(before.at(ref).edit, text) << ref;
        EXPECT_EQ(before.at("F4").edit, "10:30:15");
        EXPECT_EQ(before.at("I5").edit, "10:30");
        EXPECT_EQ(before.at("A5").edit.substr(before.at("A5").edit.size() - 6), " 10:30");
        EXPECT_EQ(before.at("G6").edit, "0:00");
        EXPECT_EQ(before.at("A13").edit, "0.1234567");
    }
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}
