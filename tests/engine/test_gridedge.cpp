// Commands and functions that walk a block, over blocks that end at the
// last row (32768) or the last column (AVLH), and over whole columns and
// rows: each case runs as command lines in vxcalc, must end within its
// bound, and its cells are checked against values worked out here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <unordered_map>
#include <sstream>
#include <string>
#include <vector>

#include "vxcalc_util.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that vxcalc
// inherits the test's environment.
extern char **environ;

namespace {

// One constant serves both directions because the grid is square.
constexpr int LAST = 32768;  // the last row and column, counted from 1

// The column's letters, from 1.
std::string col(int c) {
    std::string s;
    // Letters have no zero digit, so 1 is taken off before each division: 26 gives Z and stops,
    // and 28 gives B, then (28 - 1) / 26 = 1 gives A, making AB. For 32768 the letters come out as
    // H, L, V, A, each put in front of the last.
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
    return s;
}
// Column first, as in the printed reference: at(3, 5) is C5.
std::string at(int c, int r) { return col(c) + std::to_string(r); }
// Must stay above FILLROW, which is built from it: constants at namespace scope in one source are
// initialized in the order they are written.
const std::string LC = col(LAST);  // "AVLH"

// A cell as vxcalc prints it: "kind value" (numbers in their shortest
// form) and its formula text.
struct cell {
    std::string shown, formula;
};
using cells = std::unordered_map<std::string, cell>;

// vxcalc's listing by reference. Texts keep their escapes: the cases'
// texts have none.
cells parse(const std::string &out) {
    cells got;
    // A guess of some 20 bytes a line, just to spare rehashing; a wrong guess costs nothing but
    // time.
    got.reserve(out.size() / 20);
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        // Lets a last line without a newline be read like the others.
        if (nl == std::string::npos) nl = out.size();
        size_t t1 = out.find('\t', at), t2 = out.find('\t', t1 + 1), t3 = out.find('\t', t2 + 1);
        // The search for the third tab does not stop at the line's end. For a cell without a
        // formula it runs into the next line or finds nothing, so it is pulled back to the
        // newline.
        if (t3 == std::string::npos || t3 > nl) t3 = nl;
        std::string kind = out.substr(t1 + 1, t2 - t1 - 1), value = out.substr(t2 + 1, t3 - t2 - 1);
        // Brings the number to the same form num() gives the expected value, because the two are
        // later compared as text.
        if (kind == "number") value = vxcalc::shortest(strtod(value.c_str(), nullptr));
        // The formula stays empty when no third tab lies within the line, and the cases on
        // clearing formulas rely on that.
        got[out.substr(at, t1 - at)] = cell{kind + " " + value, t3 < nl ? out.substr(t3 + 1, nl - t3 - 1) : ""};
        at = nl + 1;
    }
    return got;
}

// The comparison is of texts, without a tolerance, so expected values have to be computed with
// some care for rounding.
std::string num(double v) { return "number " + vxcalc::shortest(v); }
std::string txt(const std::string &t) { return "text " + t; }
// Stands for a cell missing from the listing. It cannot be mistaken for a real one, whose text has
// a kind, a space and a value.
const std::string NONE = "-";

std::string shown(const cells &got, const std::string &ref) {
    auto i = got.find(ref);
    return i == got.end() ? NONE : i->second.shown;
}

struct outcome {
    // It also keeps this value when vxcalc was not started: VORLEX not set, no temporary
    // directory, or a failed spawn.
    int status = -1;  // -1: still running at the bound, then killed
    std::string out, err;
};

// vxcalc on the input, killed when it runs past `seconds`.
outcome runbounded(const std::string &input, double seconds) {
    outcome o;
    const char *home = getenv("VORLEX");
    if (!home) {
        o.err = "VORLEX must be set";
        return o;
    }
    std::string exe = std::string(home) + "/vxcalc";
    // A writable array, because mkdtemp puts the directory's real name in place of the X's.
    char tmpl[] = "/tmp/vxgridedgeXXXXXX";
    if (!mkdtemp(tmpl)) return o;
    std::string dir = tmpl, in = dir + "/in.txt", out = dir + "/out.txt", err = dir + "/err.txt";
    // The stream is a temporary and closes at the end of this statement, so the input is complete
    // on disk before the program starts.
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output goes to files, not pipes: the loop below just polls and reads nothing, so a listing
    // of tens of thousands of cells would fill a pipe and block the program until the bound.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Points into exe and in, which therefore must not change or go away before the spawn. The
    // null ends the list.
    std::vector<char *> argv = {exe.data(), in.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        // The monotonic clock, so that setting the system's time cannot shorten or stretch the
        // bound.
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                // Follows the shell's convention for signals: a segmentation fault, signal 11,
                // becomes 139 and cannot be taken for the exit status 2 of a refused command.
                o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9 > seconds) {
                kill(pid, SIGKILL);
                // Waits once more after the kill to reap the process, which would otherwise remain
                // as a zombie. The status is left at -1.
                waitpid(pid, &st, 0);
                break;
            }
            usleep(5000);
        }
    }
    posix_spawn_file_actions_destroy(&fa);
    // The files have to be read before they are removed, and the directory goes last because rmdir
    // needs it empty.
    o.out = vxcalc::slurp(out);
    o.err = vxcalc::slurp(err);
    for (const std::string &p : {in, out, err}) unlink(p.c_str());
    rmdir(dir.c_str());
    return o;
}

// One case: the input (entries and "!" command lines), then either the
// error the last command must give (its number) or the cells afterwards;
// `also` checks more of the sheet and returns what is wrong, or "".
struct edgecase {
    // Filled by position, so the order of the members is part of the table below. For a case with
    // an expected error the test looks at neither want, also nor count.
    std::string name;
    std::string input;
    int error;  // 0: every line succeeds
    std::vector<std::pair<std::string, std::string>> want;
    std::function<std::string(const cells &)> also;
    // Catches cells written outside the block, which checking single references would miss. Cases
    // that leave it out are not counted.
    long count = -1;  // the number of cells afterwards, when >= 0
};

// Every cell of column c from row r1 to r2 holds f(row).
std::function<std::string(const cells &)> down(int c, int r1, int r2, std::function<std::string(int)> f) {
    // Captures by copy, because the function returned outlives these parameters. It reports the
    // first wrong cell and stops, so a command that went wrong over a whole column gives one line
    // and not thousands.
    return [=](const cells &got) -> std::string {
        for (int r = r1; r <= r2; r++)
            if (shown(got, at(c, r)) != f(r)) return at(c, r) + ": " + shown(got, at(c, r)) + ", not " + f(r);
        return "";
    };
}
// Every cell of row r from column c1 to c2 holds f(column).
std::function<std::string(const cells &)> across(int r, int c1, int c2, std::function<std::string(int)> f) {
    // The same as down(), but the function given receives the column.
    return [=](const cells &got) -> std::string {
        for (int c = c1; c <= c2; c++)
            if (shown(got, at(c, r)) != f(c)) return at(c, r) + ": " + shown(got, at(c, r)) + ", not " + f(c);
        return "";
    };
}

std::string lines(std::initializer_list<std::string> l) {
    std::string s;
    for (const std::string &x : l) s += x + "\n";
    return s;
}
// Entries of the numbers 1.. down column A (a fill) and along row 1.
const std::string FILLCOL = "!select blocks A1..A32768\n!fill\n";
// With nothing in the block the fill counts 1, 2, 3 and so on; a case that enters A1 first makes
// the series start from that value.
const std::string FILLROW = "!select blocks A1.." + LC + "1\n!fill\n";

// Sums worked out here, not by the program.
double sum(int n) {
    // Whole numbers this small add up without rounding in a double: the largest total, about
    // 1.17e13 for the squares, is well below 2^53. The expected texts are therefore exact.
    double s = 0;
    for (int i = 1; i <= n; i++) s += i;
    return s;
}
double sumsq(int n) {
    double s = 0;
    for (int i = 1; i <= n; i++) s += double(i) * i;
    return s;
}
double stdev(int n) {
    // The sample form, dividing by n - 1, as STDEV does; for the whole column the mean is 16384.5.
    double m = sum(n) / n, s = 0;
    for (int i = 1; i <= n; i++) s += (i - m) * (i - m);
    return std::sqrt(s / (n - 1));
}
const char *months[] = {"January", "February", "March", "April", "May", "June",
                        "July", "August", "September", "October", "November", "December"};
// Starts on Monday, unlike the program's DAYNAME, where 1 is Sunday; here just the order round the
// week matters.
const char *days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

std::vector<edgecase> table() {
    // In the first case INDEX takes offsets from 0, so 32767 is the last row and 32768 is already
    // error 25. A key of 99999 lies beyond all entries and finds the last one. The block written
    // backwards, A32768..A1, must count the same cells.
    std::vector<edgecase> t;
    // ---- Functions over the whole first column and the whole first row.
    t.push_back({"functions over a whole column", FILLCOL + lines({
                     "B1\t=SUM(A1..A32768)", "B2\t=COUNT(A1..A32768)", "B3\t=MAX(A1..A32768)",
                     "B4\t=MIN(A1..A32768)", "B5\t=AVERAGE(A1..A32768)", "B6\t=SUMSQ(A1..A32768)",
                     "B7\t=STDEV(A1..A32768)", "B8\t=INDEX(A1..A32768,0,32767)", "B9\t=INDEX(A1..A32768,0,32768)",
                     "B10\t=VLOOKUP(32767.5,A1..A32768,0)", "B11\t=ROWS(A1..A32768)", "B12\t=HLOOKUP(1,A1..A32768,32767)",
                     "B13\t=VLOOKUP(99999,A1..A32768,0)", "B14\t=COUNT(A32768..A1)"}),
                 0,
                 {{"B1", num(sum(LAST))}, {"B2", num(LAST)}, {"B3", num(LAST)}, {"B4", num(1)},
                  {"B5", num(sum(LAST) / LAST)}, {"B6", num(sumsq(LAST))}, {"B7", num(stdev(LAST))},
                  {"B8", num(LAST)}, {"B9", "error 25"}, {"B10", num(32767)}, {"B11", num(LAST)},
                  {"B12", num(LAST)}, {"B13", num(LAST)}, {"B14", num(LAST)}},
                 nullptr});
    // The formulas stand in column A below the row they read, so none of them lies within its own
    // block. HLOOKUP of 32767.5 must stop one column short of the edge, at 32767.
    t.push_back({"functions over a whole row", FILLROW + lines({
                     "A2\t=SUM(A1..AVLH1)", "A3\t=COUNT(A1..AVLH1)", "A4\t=MAX(A1..AVLH1)",
                     "A5\t=INDEX(A1..AVLH1,32767,0)", "A6\t=HLOOKUP(32767.5,A1..AVLH1,0)",
                     "A7\t=COLUMNS(A1..AVLH1)", "A8\t=INDEX(A1..AVLH1,32768,0)", "A9\t=VLOOKUP(1,A1..AVLH1,32767)"}),
                 0,
                 {{"A2", num(sum(LAST))}, {"A3", num(LAST)}, {"A4", num(LAST)}, {"A5", num(LAST)},
                  {"A6", num(32767)}, {"A7", num(LAST)}, {"A8", "error 25"}, {"A9", num(LAST)}},
                 nullptr});

    // ---- Fill, every kind, down to the last row and out to the last column.
    t.push_back({"fill numbers down a whole column", FILLCOL, 0, {},
                 down(1, 1, LAST, [](int r) { return num(r); }), LAST});
    t.push_back({"fill numbers along a whole row", FILLROW, 0, {},
                 across(1, 1, LAST, [](int c) { return num(c); }), LAST});
    // Two given ends make the step 1 / 32767. The expected value multiplies by that quotient
    // instead of dividing once, as the two orders can round differently and the comparison has no
    // tolerance.
    t.push_back({"fill from a start to an end value", lines({"A1\t0", "A32768\t1"}) + FILLCOL, 0, {},
                 down(1, 1, LAST, [](int r) { return num(0 + double(r - 1) * (1.0 / 32767)); }), LAST});
    // The index is shifted so that row 1 falls on the given start: (1 + 1) % 12 = 2 is March, and
    // row 11 wraps to January.
    t.push_back({"fill month names down a whole column", "A1\tMarch\n" + FILLCOL, 0, {},
                 down(1, 1, LAST, [](int r) { return txt(months[(r + 1) % 12]); }), LAST});
    // Column 1 gives (1 + 9) % 12 = 10, November, cut to three letters; the series must keep the
    // short form it was started in.
    t.push_back({"fill short month names along a whole row", "A1\tNov\n" + FILLROW, 0, {},
                 across(1, 1, LAST, [](int c) { return txt(std::string(months[(c + 9) % 12]).substr(0, 3)); }), LAST});
    t.push_back({"fill day names along a whole row", "A1\tWednesday\n" + FILLROW, 0, {},
                 across(1, 1, LAST, [](int c) { return txt(days[(c + 1) % 7]); }), LAST});
    // Wraps after the fourth quarter: rows 1 to 4 give Q2, Q3, Q4, Q1.
    t.push_back({"fill quarters down a whole column", "A1\tQ2\n" + FILLCOL, 0, {},
                 down(1, 1, LAST, [](int r) { return txt("Q" + std::to_string(r % 4 + 1)); }), LAST});
    // Shows the order of a fill over a block: down the first column and then down the next, so 6
    // stands below 5 and 7 beside it.
    t.push_back({"fill the corner block", lines({"AVLG32767\t5", "!select blocks AVLG32767..AVLH32768", "!fill"}), 0,
                 {{"AVLG32767", num(5)}, {"AVLG32768", num(6)}, {"AVLH32767", num(7)}, {"AVLH32768", num(8)}},
                 nullptr, 4});

    // ---- Sort by rows and by columns, by keys, over whole blocks.
    t.push_back({"sort a whole column descending", FILLCOL + lines({"!select blocks A1..A32768", "!sort range",
                                                                   "!select blocks A1", "!sort keys descending",
                                                                   "!sort"}),
                 0, {}, down(1, 1, LAST, [](int r) { return num(LAST + 1 - r); }), LAST});
    // Keys name columns, not cells of the block: A1 and B1 lie far above it. The record with 0
    // comes first, and the three with 1 follow by the second key descending, as 30, 20, 10.
    t.push_back({"sort rows ending at the last row by a second key",
                 lines({"A32765\t1", "B32765\t30", "A32766\t1", "B32766\t10", "A32767\t0", "B32767\t20", "A32768\t1",
                        "B32768\t20", "!select blocks A32765..B32768", "!sort range", "!select blocks A1",
                        "!sort keys", "!select blocks B1", "!sort addkeys descending", "!sort"}),
                 0,
                 {{"A32765", num(0)}, {"B32765", num(20)}, {"B32766", num(30)}, {"B32767", num(20)},
                  {"B32768", num(10)}},
                 nullptr, 8});
    // A key that spans a row makes the sort move columns; afterwards column c must hold 32769 - c.
    t.push_back({"sort a whole row's columns descending",
                 FILLROW + lines({"!select blocks A1..AVLH1", "!sort range", "!select blocks A1..AVLH1",
                                  "!sort keys descending", "!sort"}),
                 0, {}, across(1, 1, LAST, [](int c) { return num(LAST + 1 - c); }), LAST});
    // The key row is the lower one, so the letters decide and the numbers above have to travel
    // with them: a takes 1, b takes 2 and c takes 3.
    t.push_back({"sort the last columns by the last row",
                 lines({"AVLF32767\t3", "AVLG32767\t1", "AVLH32767\t2", "AVLF32768\tc", "AVLG32768\ta",
                        "AVLH32768\tb", "!select blocks AVLF32767..AVLH32768", "!sort range",
                        "!select blocks A32768..AVLH32768", "!sort keys", "!sort"}),
                 0,
                 {{"AVLF32767", num(1)}, {"AVLG32767", num(2)}, {"AVLH32767", num(3)}, {"AVLF32768", txt("a")},
                  {"AVLH32768", txt("c")}},
                 nullptr, 6});

    // ---- Copy down, right and between blocks; cut and paste (a move).
    t.push_back({"copy down a whole column", lines({"A1\t5", "B1\t=A1*2", "!select blocks A1..B32768", "!copy down"}),
                 0, {{"B32768", num(10)}},
                 [](const cells &g) {
                     // The value alone proves little: column A holds 5 throughout, so an
                     // unadjusted =A1*2 would show 10 as well. The formula's text tells the two
                     // apart.
                     auto i = g.find("B32768");
                     return i != g.end() && i->second.formula == "=A32768*2" ? "" : "B32768's formula";
                 },
                 2 * LAST});
    t.push_back({"copy right along a whole row", lines({"A1\t5", "A2\t=A1+1", "!select blocks A1..AVLH2", "!copy right"}),
                 0, {{"AVLH1", num(5)}, {"AVLH2", num(6)}}, across(2, 1, LAST, [](int) { return num(6); }), 2 * LAST});
    // The source is two rows high and its copy fills rows 32767 and 32768 exactly, the furthest
    // place it can go.
    t.push_back({"copy onto the corner", lines({"A1\t5", "A2\t=A1*2", "!copy from A1..A2, AVLH32767"}), 0,
                 {{"AVLH32767", num(5)}, {"AVLH32768", num(10)}}, nullptr, 4});
    // Here the references must shrink from the edge to the start: 4 + 1 comes out as 5 only if the
    // copied formula reads A1.
    t.push_back({"copy from the corner to the start",
                 lines({"AVLG32768\t4", "AVLH32768\t=AVLG32768+1", "!copy from AVLG32768..AVLH32768, A1"}), 0,
                 {{"A1", num(4)}, {"B1", num(5)}}, nullptr, 4});
    // Three rows from row 32767 would need row 32769. The whole command is refused with error
    // 1004.
    t.push_back({"copy refused past the last row", lines({"A1\t5", "A2\t6", "A3\t7", "!copy from A1..A3, B32767"}),
                 1004, {}, nullptr});
    // A cut moves the cells, so formulas that read them must follow: B1 still adds 5 and 10, and
    // three cells remain in all.
    t.push_back({"move to the corner keeps its readers",
                 lines({"A1\t5", "A2\t=A1*2", "B1\t=SUM(A1..A2)", "!select blocks A1..A2", "!cut",
                        "!select blocks AVLH32767", "!paste"}),
                 0,
                 {{"A1", NONE}, {"AVLH32767", num(5)}, {"AVLH32768", num(10)}, {"B1", num(15)}},
                 [](const cells &g) {
                     auto i = g.find("B1");
                     return i != g.end() && i->second.formula == "=SUM(AVLH32767..AVLH32768)" ? "" : "B1's formula";
                 },
                 3});
    // Unlike the cut above, the source stays, which makes four cells, and the copied formula reads
    // its own neighbour C32767.
    t.push_back({"paste the clipboard into the last row", lines({"A1\t5", "A2\t=A1*2", "!select blocks A1..A2", "!copy",
                                                               "!select blocks C32767", "!paste"}),
                 0, {{"C32767", num(5)}, {"C32768", num(10)}, {"A2", num(10)}}, nullptr, 4});
    // One row further down than the case before, where the second row of the clipboard has no
    // place left.
    t.push_back({"paste refused past the last row", lines({"A1\t5", "A2\t6", "!select blocks A1..A2", "!copy",
                                                          "!select blocks C32768", "!paste"}),
                 1004, {}, nullptr});
    t.push_back({"move refused past the last column",
                 lines({"A1\t5", "B1\t6", "!select blocks A1..B1", "!cut", "!select blocks AVLH5", "!paste"}), 1004,
                 {}, nullptr});

    // ---- Insert and delete at and next to the edge.
    t.push_back({"insert a row before the last one",
                 lines({"A32767\t1", "B1\t=SUM(A32766..A32767)", "!select blocks A32767..AVLH32767", "!insert"}), 0,
                 {{"A32767", NONE}, {"A32768", num(1)}, {"B1", num(1)}}, nullptr, 2});
    // Inserting at row 5 would push the cell in the last row off the grid, so the command must
    // refuse rather than lose it.
    t.push_back({"insert refused while the last row is used",
                 lines({"A32768\t1", "!select blocks A5..AVLH5", "!insert"}), 1010, {}, nullptr});
    // The row inserted is itself the empty last one, so nothing is pushed out and the cell above
    // keeps its place.
    t.push_back({"insert the last row itself", lines({"A32767\t1", "!select blocks A32768..AVLH32768", "!insert"}), 0,
                 {{"A32767", num(1)}}, nullptr, 1});
    // The reader in A1 has to follow its cell from AVLG1 to AVLH1, or it would show 0 instead of
    // 2.
    t.push_back({"insert a column before the last one",
                 lines({"AVLG1\t2", "A1\t=AVLG1", "!select blocks AVLG1..AVLG32768", "!insert"}), 0,
                 {{"AVLG1", NONE}, {"AVLH1", num(2)}, {"A1", num(2)}}, nullptr, 2});
    t.push_back({"insert cells pushing right to the last column",
                 lines({"AVLG5\t7", "!select blocks AVLG5", "!insert"}), 0, {{"AVLG5", NONE}, {"AVLH5", num(7)}},
                 nullptr, 1});
    // A single inserted cell pushes its row to the right, so the used last column blocks it even
    // though B5 is far away.
    t.push_back({"insert cells refused while the last column is used",
                 lines({"AVLH5\t7", "!select blocks B5", "!insert"}), 1010, {}, nullptr});
    // One end of the sum's block is deleted. The block must shrink to the row that moved up, which
    // gives 2 and not an error.
    t.push_back({"delete the row before the last one",
                 lines({"A32767\t1", "A32768\t2", "B1\t=SUM(A32767..A32768)", "!select blocks A32767..AVLH32767",
                        "!delete"}),
                 0, {{"A32767", num(2)}, {"A32768", NONE}, {"B1", num(2)}}, nullptr, 2});
    // The deleted column was the far end of the sum's block, so the total falls from 3 to 1.
    t.push_back({"delete the last column", lines({"AVLG1\t1", "AVLH1\t2", "A1\t=SUM(AVLF1..AVLH1)",
                                                 "!select blocks AVLH1..AVLH32768", "!delete"}),
                 0, {{"AVLH1", NONE}, {"AVLG1", num(1)}, {"A1", num(1)}}, nullptr, 2});
    // Each number moves up a row, so row r holds r + 1 and the last row is left empty.
    t.push_back({"delete the first of a whole column's rows", FILLCOL + lines({"!select blocks A1..AVLH1", "!delete"}),
                 0, {{"A32768", NONE}}, down(1, 1, LAST - 1, [](int r) { return num(r + 1); }), LAST - 1});
    t.push_back({"delete cells pulling left from the last column",
                 lines({"AVLG5\t1", "AVLH5\t2", "!select blocks AVLG5", "!delete"}), 0,
                 {{"AVLG5", num(2)}, {"AVLH5", NONE}}, nullptr, 1});

    // ---- Clear.
    t.push_back({"clear all but the first of a whole column and row",
                 FILLCOL + FILLROW + lines({"!select blocks A2..A32768", "!clear", "!select blocks B1..AVLH1",
                                            "!clear contents", "B2\t=COUNT(A1..A32768)+COUNT(B1..AVLH1)"}),
                 0, {{"A1", num(1)}, {"B2", num(1)}, {"A32768", NONE}, {"AVLH1", NONE}}, nullptr, 2});

    // The formulas go but their results must stay: 2 * 32768 at the foot of column B, and twice
    // the sum of the numbers in C32768.
    t.push_back({"clear the formulas of a whole column to their values",
                 FILLCOL + lines({"B1\t=A1*2", "!select blocks B1..B32768", "!copy down", "C32768\t=SUM(B1..B32768)",
                                  "!select blocks B1..C32768", "!clear formulas"}),
                 0, {{"B32768", num(2.0 * LAST)}, {"C32768", num(2 * sum(LAST))}},
                 [](const cells &g) -> std::string {
                     // Uses at(), which throws for a missing cell, so a value that vanished along
                     // with its formula also fails the case.
                     for (int r = 1; r <= LAST; r++)
                         if (!g.at("B" + std::to_string(r)).formula.empty()) return "B" + std::to_string(r) + "'s formula";
                     return g.at("C32768").formula.empty() ? "" : "C32768's formula";
                 },
                 2 * LAST + 1});

    // ---- Find and select.
    {
        std::string in = lines({"A32768\tneedle", "AVLH1\tneedle", "AVLH32768\tneedle",
                                "!select blocks A1..AVLH32768"});
        // Each find goes on from the match before, and the reference it selected is written to
        // column B. Those texts do not contain the word looked for, so they add no matches.
        for (int i = 1; i <= 3; i++)
            in += "!find text \"needle\"\n!put REFTEXT(SELITEM(1)), B" + std::to_string(i) + "\n";
        // The expected order shows a search row by row: the end of row 1 comes before the start of
        // the last row.
        t.push_back({"find in rows to the corner", in, 0,
                     {{"B1", txt("$AVLH$1")}, {"B2", txt("$A$32768")}, {"B3", txt("$AVLH$32768")}}, nullptr});
        // A fourth search must end with error 1273 instead of starting over at the first match.
        t.push_back({"find past the last match", in + "!find text \"needle\"\n", 1273, {}, nullptr});
    }
    // The last cell is where the last used row and the last used column cross, here AVLH32768,
    // which is itself empty. The used block starts at A1 because the first !put has just written
    // there.
    t.push_back({"select the last cell, used cells and the corner",
                 lines({"AVLG32768\t1", "AVLH32767\t2", "!select last cell", "!put REFTEXT(SELITEM(1)), A1",
                        "!select used", "!put REFTEXT(SELITEM(1)), A2", "!select cell AVLH32768",
                        "!put REFTEXT(SELITEM(1)), A3", "!select blocks A1..AVLH32768", "!put SELCOUNT(), A4"}),
                 0,
                 {{"A1", txt("$AVLH$32768")}, {"A2", txt("$A$1..$AVLH$32768")}, {"A3", txt("$AVLH$32768")},
                  {"A4", num(1)}},
                 nullptr});

    // ---- What-if tables.
    t.push_back({"what-if table of one input down a whole column",
                 lines({"!select blocks A2..A32768", "!fill", "B1\t=C1*10", "!select blocks A1..B32768",
                        "!table range", "!select blocks C1", "!table input1", "!table"}),
                 0, {{"B1", num(0)}}, down(2, 2, LAST, [](int r) { return num(double(r - 1) * 10); }), 2 * LAST - 1});
    // The row inputs run from 1 to 8 and the column inputs from 1 to 7, so the corner cell is 8 *
    // 7 + 1 = 57. The table is 9 rows by 8 columns, the 72 cells expected.
    t.push_back({"what-if table of two inputs at the corner",
                 lines({"!select blocks AVLA32761..AVLA32768", "!fill", "!select blocks AVLB32760..AVLH32760", "!fill",
                        "AVLA32760\t=A1*B1+1", "!select blocks AVLA32760..AVLH32768", "!table range",
                        "!select blocks A1", "!table input1", "!select blocks B1", "!table input2", "!table"}),
                 0, {{"AVLH32768", num(8 * 7 + 1)}, {"AVLB32761", num(2)}, {"AVLH32761", num(8)}},
                 [](const cells &g) -> std::string {
                     // Starts past the input row and the input column. The offsets turn a position
                     // back into its inputs: AVLB32761 gives 1 and 1, so 2 is expected.
                     for (int r = 32761; r <= LAST; r++)
                         for (int c = LAST - 6; c <= LAST; c++)
                             if (shown(g, at(c, r)) != num(double(r - 32760) * (c - (LAST - 7)) + 1))
                                 return at(c, r) + ": " + shown(g, at(c, r));
                     return "";
                 },
                 72});
    // Just one row input, 2, against 32767 column inputs. Column c holds the input c - 1, so its
    // result is 2 * (c - 1).
    t.push_back({"what-if table of two inputs along a whole row",
                 lines({"A2\t2", "!select blocks B1..AVLH1", "!fill", "A1\t=E5*F5", "!select blocks A1..AVLH2",
                        "!table range", "!select blocks E5", "!table input1", "!select blocks F5", "!table input2",
                        "!table"}),
                 0, {}, across(2, 2, LAST, [](int c) { return num(2.0 * (c - 1)); }), 2 * LAST});

    // ---- Matrix operations at the corner.
    const std::string corner = lines({"AVLG32767\t2", "AVLH32767\t1", "AVLG32768\t1", "AVLH32768\t1"});
    // The matrix 2 1 / 1 1 has determinant 1, so its inverse is the whole numbers 1 -1 / -1 2 and
    // no rounding enters. The second block selected gives just the top left cell of the result.
    t.push_back({"invert at the corner", corner + lines({"!select blocks AVLG32767..AVLH32768, AVLE32767",
                                                        "!matrix invert"}),
                 0,
                 {{"AVLE32767", num(1)}, {"AVLF32767", num(-1)}, {"AVLE32768", num(-1)}, {"AVLF32768", num(2)}},
                 nullptr, 8});
    t.push_back({"invert onto the corner", lines({"A1\t2", "B1\t1", "A2\t1", "B2\t1",
                                                 "!select blocks A1..B2, AVLG32767", "!matrix invert"}),
                 0,
                 {{"AVLG32767", num(1)}, {"AVLH32767", num(-1)}, {"AVLG32768", num(-1)}, {"AVLH32768", num(2)}},
                 nullptr, 8});
    // A result of two columns starting in the last column has no room and must be refused.
    t.push_back({"invert refused past the corner", corner + lines({"!select blocks AVLG32767..AVLH32768, AVLH32767",
                                                                  "!matrix invert"}),
                 1004, {}, nullptr});
    // The products are 2 * 3 + 1 * 4 = 10 and 1 * 3 + 1 * 4 = 7, written below each other from the
    // one cell given.
    t.push_back({"multiply at the corner into the last column",
                 corner + lines({"A1\t3", "A2\t4", "!select blocks AVLG32767..AVLH32768, A1..A2, AVLH1",
                                 "!matrix multiply"}),
                 0, {{"AVLH1", num(10)}, {"AVLH2", num(7)}}, nullptr, 8});
    // A column of 32768 by 1 times a single cell: the result is again a whole column, which ends
    // exactly at the last row.
    t.push_back({"multiply a whole column by one cell",
                 FILLCOL + lines({"C1\t3", "!select blocks A1..A32768, C1, D1", "!matrix multiply"}), 0, {},
                 down(4, 1, LAST, [](int r) { return num(3.0 * r); }), 2 * LAST + 1});
    t.push_back({"multiply refused past the last row",
                 corner + lines({"A1\t3", "A2\t4", "!select blocks AVLG32767..AVLH32768, A1..A2, AVLH32768",
                                 "!matrix multiply"}),
                 1004, {}, nullptr});
    t.push_back({"transpose a row's end into a column's end",
                 lines({"AVLG32768\t1", "AVLH32768\t2", "!select blocks AVLG32768..AVLH32768", "!matrix transpose"}),
                 1033, {}, nullptr});

    // ---- Regression over whole columns, and into the last column.
    t.push_back({"regression over a whole column",
                 lines({"!select blocks B1..B32768", "!fill", "A1\t=B1*2+3", "!select blocks A1..A32768",
                        "!copy down", "!select blocks A1..B32768, D1, F32740", "!matrix regression 0"}),
                 0, {{"D1", num(3)}, {"D2", num(2)}}, nullptr});
    // The data lie on y = 2x + 3 with y in the first column. The result lists the constant before
    // the slope and fills the last two rows of the last column.
    t.push_back({"regression into the last column",
                 lines({"A32765\t5", "B32765\t1", "A32766\t7", "B32766\t2", "A32767\t9", "B32767\t3", "A32768\t11",
                        "B32768\t4", "!select blocks A32765..B32768, AVLH32767", "!matrix regression 0"}),
                 0, {{"AVLH32767", num(3)}, {"AVLH32768", num(2)}}, nullptr, 10});
    // The constant would still fit in the last row but the slope would not, so the command is
    // refused.
    t.push_back({"regression refused past the last row",
                 lines({"A1\t5", "B1\t1", "A2\t7", "B2\t2", "A3\t10", "B3\t3", "!select blocks A1..B3, AVLH32768",
                        "!matrix regression 0"}),
                 1004, {}, nullptr});

    // ---- Database: extract, find and delete with the criteria at the edge.
    const std::string db = lines({"A1\tk", "!select blocks A2..A32768", "!fill", "!select blocks A1..A32768",
                                  "!data database"});
    // Record n stands in row n + 1, as row 1 has the heading. The criterion is written for the
    // first record and holds for each in turn, so 32765 to 32767 are extracted. The count is the
    // column, two cells of criteria, and a heading with three results.
    t.push_back({"extract from a whole column by criteria at the corner",
                 db + lines({"AVLH32767\tk", "AVLH32768\t=A2>32764", "!select blocks AVLH32767..AVLH32768",
                             "!data criteria", "AVLG32760\tk", "!select blocks AVLG32760", "!data extract"}),
                 0,
                 {{"AVLG32761", num(32765)}, {"AVLG32762", num(32766)}, {"AVLG32763", num(32767)},
                  {"AVLG32764", NONE}},
                 nullptr, LAST + 2 + 4});
    // Two records match and there are exactly two rows below the heading; the extract must use the
    // last one and stop there.
    t.push_back({"extract into the last row",
                 db + lines({"C1\tk", "C2\t=A2>32765", "!select blocks C1..C2", "!data criteria", "E32766\tk",
                             "!select blocks E32766", "!data extract"}),
                 0, {{"E32767", num(32766)}, {"E32768", num(32767)}}, nullptr, LAST + 2 + 3});
    // The two records left must close up to A2 and A3. With the heading and the two cells of
    // criteria that makes five cells.
    t.push_back({"delete records of a whole column",
                 db + lines({"C1\tk", "C2\t=A2<32766", "!select blocks C1..C2", "!data criteria", "!data delete"}), 0,
                 {{"A2", num(32766)}, {"A3", num(32767)}, {"A4", NONE}, {"A32768", NONE}}, nullptr, 5});
    // The match is the very last record. The case checks that the search ends and leaves the cells
    // as they were, not what it selected.
    t.push_back({"find records of a whole column",
                 db + lines({"C1\tk", "C2\t32767", "!select blocks C1..C2", "!data criteria", "!data find"}), 0,
                 {{"A32768", num(32767)}}, nullptr, LAST + 2});
    // Seven records, 32761 to 32767, pass the criterion. Their sum is expected as a difference of
    // two running totals.
    t.push_back({"database functions over a whole column",
                 db + lines({"C1\tk", "C2\t=A2>32760", "D1\t=DSUM(A1..A32768,0,C1..C2)",
                             "D2\t=DCOUNT(A1..A32768,0,C1..C2)", "D3\t=DMAX(A1..A32768,0,C1..C2)"}),
                 0, {{"D1", num(sum(32767) - sum(32760))}, {"D2", num(7)}, {"D3", num(32767)}}, nullptr});

    // ---- Frequency.
    t.push_back({"frequency of a whole column into the last column",
                 FILLCOL + lines({"AVLG1\t100", "AVLG2\t32767", "!select blocks A1..A32768", "!matrix distribution 1",
                                  "!select blocks AVLG1..AVLG2", "!matrix distribution 2", "!matrix distribution 0"}),
                 0, {{"AVLH1", num(100)}, {"AVLH2", num(32667)}, {"AVLH3", num(1)}}, nullptr, LAST + 5});
    // Bins of 100 and 32767 take 100 and 32667 of the numbers. The one left, 32768, goes into an
    // extra cell below the last bin, which here is in the last row.
    t.push_back({"frequency of a whole row into the last row",
                 FILLROW + lines({"B32766\t100", "B32767\t32767", "!select blocks A1..AVLH1", "!matrix distribution 1",
                                  "!select blocks B32766..B32767", "!matrix distribution 2",
                                  "!matrix distribution 0"}),
                 0, {{"C32766", num(100)}, {"C32767", num(32667)}, {"C32768", num(1)}}, nullptr, LAST + 5});
    // Counts go beside the bins with one extra row for what lies above the last bin; with bins in
    // the last row that extra cell has no place.
    t.push_back({"frequency refused with bins in the last row",
                 FILLCOL + lines({"B32767\t100", "B32768\t32767", "!select blocks A1..A32768", "!matrix distribution 1",
                                  "!select blocks B32767..B32768", "!matrix distribution 2",
                                  "!matrix distribution 0"}),
                 1013, {}, nullptr});
    // Here the missing room is to the side: the counts belong in the column right of the bins.
    t.push_back({"frequency refused with bins in the last column",
                 FILLCOL + lines({"AVLH1\t100", "!select blocks A1..A32768", "!matrix distribution 1",
                                  "!select blocks AVLH1", "!matrix distribution 2", "!matrix distribution 0"}),
                 1013, {}, nullptr});
    return t;
}

// Each case runs in a process of its own, so a hang or crash in one is reported under its name and
// the loop goes on to the next.
TEST(GridEdge, EveryBlockCommandEndsWithItsResultAtTheEdge) {
    for (const edgecase &k : table()) {
        SCOPED_TRACE(k.name);
        // A bound on a hang, not a measure of speed: the sanitizer build is
        // several times slower than these need.
        timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        outcome o = runbounded(k.input, 120);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        // With this variable set the time of each case is printed, which shows which one is near
        // the bound.
        if (getenv("VX_GRIDEDGE_TIMES"))
            fprintf(stderr, "%6.2f s %s\n", double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9, k.name.c_str());
        if (o.status == -1) {
            ADD_FAILURE() << "did not end";
            continue;
        }
        // A refusal must end with status 2 and name its number. The search includes the brackets,
        // so a longer number that begins with the same digits does not match.
        if (k.error) {
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_NE(o.err.find("(error " + std::to_string(k.error) + ")"), std::string::npos) << o.err;
            continue;
        }
        if (o.status != 0) {
            ADD_FAILURE() << "status " << o.status << ": " << o.err;
            continue;
        }
        // Reached just when the program ended with status 0, so the listing is complete when it is
        // parsed.
        cells got = parse(o.out);
        for (auto &[ref, want] : k.want) EXPECT_EQ(shown(got, ref), want) << ref;
        if (k.also) EXPECT_EQ(k.also(got), "");
        if (k.count >= 0) EXPECT_EQ(long(got.size()), k.count);
    }
}

}  // namespace
