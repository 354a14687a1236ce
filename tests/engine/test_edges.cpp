// The sheet's edge: formulas, blocks, lookups, database criteria, copy,
// insert and delete at the last row and the last column, under every
// recalculation order. A watchdog turns a loop that never ends into a
// failure that names the case.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/entry.h"
#include "engine/insdel.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "eval_util.h"
#include "lib/numparse.h"

namespace {

// Label of the case in progress. It is a global because a signal handler receives nothing but the
// signal number, and the test rewrites it before each alarm is set.
char watched[200] = "";

// Runs while the engine may be stopped halfway through an allocation or a stdio call, so it keeps
// to write, strlen and _exit and builds no strings. Anything that allocates or locks could hang
// here and hide the case it has to name.
void onalarm(int) {
    const char msg[] = "edge case did not finish: ";
    // The - 1 leaves out the terminating zero of the array.
    ssize_t n = write(2, msg, sizeof msg - 1);
    n += write(2, watched, strlen(watched));
    n += write(2, "\n", 1);
    (void)n;
    // Returning would resume the endless loop. _exit ends the whole process with status 3, without
    // destructors or exit handlers, so the cases after this one do not run.
    _exit(3);
}

// One cell to enter: reference and typed text.
struct entry {
    const char *ref, *typed;
};
// A cell to check afterwards: "n:<number>", "e:<code>", "t:<text>", "-"
// (empty) or "n" (some number).
struct expect {
    const char *ref, *value;
};
// DELROW and INSROW read edgecase::a as a row number, DELCOL and INSCOL as column letters; only
// COPY uses b as well.
enum op { NONE, DELROW, DELCOL, INSCOL, INSROW, COPY };
struct edgecase {
    const char *name;
    std::vector<entry> in;
    op what;
    const char *a, *b;  // copy: source and destination blocks; others: the stretch
    std::vector<expect> out;
};

const std::vector<edgecase> &cases() {
    // AVLH is column 17576 + 22*676 + 12*26 + 8 = 32768, index 32767, and row 32768 has that index
    // too. It is the largest s16, so an s16 counter can never step past it to end a loop. Expected
    // values follow from the inputs: in the chain, AVLH1 = 5 gives AVLG1 = 10, AVLH2 = 10 + 5 =
    // 15, AVLH3 = 5 and AVLG2 = 15 + 5 = 20.
    static const std::vector<edgecase> t = {
        {"self reference at the last column", {{"AVLH1", "=AVLH1+1"}}, NONE, "", "", {{"AVLH1", "n"}}},
        {"block over its own cell at the last column",
         {{"AVLH1", "1"}, {"AVLH2", "2"}, {"AVLH3", "=SUM(AVLH1..AVLH5)"}},
         NONE, "", "", {{"AVLH3", "n"}}},
        {"chain ending at the last column",
         {{"AVLH1", "5"}, {"AVLG1", "=AVLH1*2"}, {"AVLH2", "=SUM(AVLG1..AVLH1)"}, {"AVLG2", "=AVLH2+AVLH3"},
          {"AVLH3", "=AVLH1"}},
         NONE, "", "", {{"AVLG1", "n:10"}, {"AVLH2", "n:15"}, {"AVLH3", "n:5"}, {"AVLG2", "n:20"}}},
        {"self reference at the last row", {{"A32768", "=A32768+1"}}, NONE, "", "", {{"A32768", "n"}}},
        {"running total down to the last row",
         {{"B32766", "1"}, {"B32767", "2"}, {"B32768", "=SUM(B32760..B32767)"}, {"C32768", "=SUM(B32760..C32768)"}},
         NONE, "", "", {{"B32768", "n:3"}, {"C32768", "n"}}},
        {"block reaching the corner",
         {{"AVLG32767", "1"}, {"AVLH32767", "2"}, {"AVLG32768", "3"}, {"AVLH32768", "=SUM(AVLG32767..AVLH32768)"},
          {"AVLF32768", "=SUM(AVLG32767..AVLH32768)"}},
         NONE, "", "", {{"AVLH32768", "n"}, {"AVLF32768", "n"}}},
        {"lookups over the last column and row",
         {{"AVLG1", "1"}, {"AVLG2", "2"}, {"AVLG3", "3"}, {"AVLH1", "10"}, {"AVLH2", "20"}, {"AVLH3", "30"},
          {"A1", "=VLOOKUP(2.5,AVLG1..AVLH3,1)"}, {"A32767", "1"}, {"B32767", "2"}, {"A32768", "7"},
          {"B32768", "8"}, {"A2", "=HLOOKUP(2,A32767..B32768,1)"}, {"A3", "=INDEX(AVLG32767..AVLH32768,1,1)"},
          {"AVLG32767", "4"}, {"AVLH32768", "6"}, {"A4", "=VLOOKUP(99,AVLG1..AVLH3,1)"}},
         NONE, "", "", {{"A1", "n:20"}, {"A2", "n:8"}, {"A3", "n:6"}, {"A4", "n:30"}}},
        {"lookup offsets past the edge",
         {{"AVLG1", "1"}, {"AVLG2", "2"}, {"AVLH2", "20"}, {"A32767", "1"}, {"B32767", "2"},
          {"A1", "=VLOOKUP(2,AVLG1..AVLH3,5)"}, {"A2", "=HLOOKUP(1,AVLG1..AVLH2,3)"},
          {"A3", "=HLOOKUP(2,A32767..B32768,5)"}, {"A4", "=INDEX(AVLG1..AVLH3,5,0)"},
          {"A5", "=INDEX(A32767..B32768,0,5)"}},
         NONE, "", "", {{"A1", "e:25"}, {"A2", "e:25"}, {"A3", "e:25"}, {"A4", "e:25"}, {"A5", "e:25"}}},
        {"database and criteria at the last column",
         {{"AVLG1", "k"}, {"AVLH1", "v"}, {"AVLG2", "1"}, {"AVLH2", "10"}, {"AVLG3", "2"}, {"AVLH3", "20"},
          {"AVLG4", "3"}, {"AVLH4", "30"}, {"AVLH10", "k"}, {"AVLH11", "2"}, {"A1", "=DSUM(AVLG1..AVLH4,1,AVLH10..AVLH11)"},
          {"A2", "=DCOUNT(AVLG1..AVLH4,1,AVLH10..AVLH11)"}},
         NONE, "", "", {{"A1", "n:20"}, {"A2", "n:1"}}},
        {"database and criteria at the last row",
         {{"A32765", "k"}, {"B32765", "v"}, {"A32766", "1"}, {"B32766", "10"}, {"A32767", "2"}, {"B32767", "20"},
          {"A32768", "3"}, {"B32768", "30"}, {"D32767", "k"}, {"D32768", "3"},
          {"A1", "=DSUM(A32765..B32768,1,D32767..D32768)"}},
         NONE, "", "", {{"A1", "n:30"}}},
        {"delete the last row",
         {{"A32767", "1"}, {"A32768", "2"}, {"B1", "=SUM(A32766..A32768)"}, {"C32768", "=C32768"}},
         DELROW, "32768", "", {{"B1", "n:1"}, {"A32768", "-"}, {"A32767", "n:1"}}},
        {"delete the last column",
         {{"AVLG1", "1"}, {"AVLH1", "2"}, {"A1", "=SUM(AVLF1..AVLH1)"}, {"AVLH2", "=AVLH2"}},
         DELCOL, "AVLH", "", {{"A1", "n:1"}, {"AVLH1", "-"}, {"AVLG1", "n:1"}}},
        {"insert a column before the last one",
         {{"AVLF1", "1"}, {"AVLG1", "2"}, {"A1", "=SUM(AVLF1..AVLG1)"}},
         INSCOL, "AVLG", "", {{"A1", "n:3"}, {"AVLF1", "n:1"}, {"AVLH1", "n:2"}}},
        {"insert refused while the last column is used",
         {{"AVLH1", "2"}, {"A1", "=AVLH1"}}, INSCOL, "B", "", {{"A1", "n:2"}, {"AVLH1", "n:2"}}},
        {"insert a row before the last one",
         {{"A32766", "1"}, {"A32767", "2"}, {"B1", "=SUM(A32766..A32767)"}},
         INSROW, "32767", "", {{"B1", "n:3"}, {"A32768", "n:2"}}},
        {"copy onto the last column and row",
         {{"A1", "3"}, {"B1", "=A1*2"}, {"A2", "=A1+B1"}},
         COPY, "A1..B2", "AVLG32767", {{"AVLH32767", "n"}, {"AVLG32768", "n"}}},
        {"copy a block that runs off the edge",
         {{"A1", "1"}, {"B1", "2"}, {"C1", "=A1+B1"}},
         COPY, "A1..C1", "AVLG5", {{"AVLG5", "-"}}},
        {"copy from the edge to the start",
         {{"AVLG32768", "4"}, {"AVLH32768", "=AVLG32768+1"}},
         COPY, "AVLG32768..AVLH32768", "A1", {{"A1", "n:4"}, {"B1", "n:5"}, {"AVLH32768", "n:5"}}},
    };
    return t;
}

class Edges : public EvalSheetTest {
protected:
    void SetUp() override {
        EvalSheetTest::SetUp();
        signal(SIGALRM, onalarm);
    }
    // The alarm is cancelled first, so that a case left early cannot have it fire during the
    // teardown or in a later test.
    void TearDown() override {
        alarm(0);
        EvalSheetTest::TearDown();
    }
    // Turns reference text into a block with zero-based rows and columns: "AVLG5" gives r1 = 4. It
    // also moves the current cell to A1 of ws, so a caller that needs another current cell must
    // set it after this call.
    blk ref(const char *text) {
        blk b{};
        wsrec *on = nullptr;
        rrr = ccc = 0;
        www = ws;
        EXPECT_TRUE(cvttorc(&b, &on, text)) << text;
        return b;
    }
    // Enters typed text into one cell. Text starting with = goes to ssenter as a formula;
    // otherwise it is a number if zoratof consumes all of it, and a string if not. L holds a
    // length byte followed by the characters, so the text starts at t.b + 1 and ends at t.b + 1 +
    // t.b[0].
    u16 type(const char *at, const char *typed) {
        blk b = ref(at);
        // Has to follow the call of ref, which has just set the current cell to A1.
        rrr = b.r1;
        ccc = b.c1;
        www = ws;
        if (typed[0] == '=') return ssenter(packrc(b.r1, b.r1), packrc(b.c1, b.c1), ws, nullptr, nullptr, typed);
        valrec nr{};
        L t(typed);
        const uchar *cur = t.b + 1;
        double v = 0;
        zoratof(&cur, &v, t.b + 1 + t.b[0]);
        // The length test matters for empty text: there the cursor already stands at the end, and
        // without the test it would pass as the number 0.
        nr.type = t.b[0] && cur == t.b + 1 + t.b[0] ? VT_NUMBER : VT_STRING;
        nr.v.num = v;
        return ssenter(packrc(b.r1, b.r1), packrc(b.c1, b.c1), ws, &nr, t.b, nullptr);
    }
    void recalc() {
        ws->calcall = 1;
        // The order is rebuilt before the pass that uses it, and only if it is stale and the sheet
        // has formulas.
        if (ws->ordstale && ws->nformuses) ssbuildorder(ws);
        ssrecalc(ws, nullptr);
    }
    // Recalculates both before and after the operation: the first pass gives the moved or copied
    // cells computed values, the second brings formulas up to date with the changed sheet. The
    // results of entries and operations are not looked at, so a refused insert or copy shows only
    // in the cells checked later.
    void run(const edgecase &k) {
        for (const entry &e : k.in) type(e.ref, e.typed);
        recalc();
        switch (k.what) {
        case NONE: break;
        case DELROW:
        case INSROW: {
            // The row number is completed to a cell reference, "A" + "32768", so that ref can read
            // it. The stretch handed on is that one row over all columns.
            blk b = ref((std::string("A") + k.a).c_str());
            ssdelins(packrc(b.r1, b.r1), packrc(0, LASTRC), ws, k.what == INSROW);
            break;
        }
        case DELCOL:
        case INSCOL: {
            // Likewise for a column: "AVLH" + "1" names a cell in it, and the stretch covers every
            // row.
            blk b = ref((std::string(k.a) + "1").c_str());
            ssdelins(packrc(0, LASTRC), packrc(b.c1, b.c1), ws, k.what == INSCOL);
            break;
        }
        case COPY: {
            // The destination is a single cell even for a larger source. A1..B2 copied to
            // AVLG32767 is expected to fill the 2 by 2 corner, while A1..C1 at AVLG5 would need a
            // third column after AVLH and must leave AVLG5 empty.
            blk s = ref(k.a), d = ref(k.b);
            sscopy(packrc(s.r1, s.r2), packrc(s.c1, s.c2), ws, packrc(d.r1, d.r2), packrc(d.c1, d.c2), ws, CT_ALL);
            break;
        }
        }
        recalc();
    }
    // Renders a cell in the notation of the expect table. getcell loads the global aitem, which is
    // read before anything else can replace it. Numbers get six decimals from to_string, so 20
    // becomes "n:20.000000".
    std::string shown(const char *at) {
        blk b = ref(at);
        getcell(ws, b.r1, b.c1);
        switch (cellkind(&aitem)) {
        case CK_NUMBER: return "n:" + std::to_string(aitem.v.num);
        case CK_ERROR: return "e:" + std::to_string(aitem.v.err);
        case CK_STEXT:
        case CK_LTEXT: {
            clstr t = celltext(&aitem);
            return "t:" + std::string(reinterpret_cast<const char *>(t + 1), t[0]);
        }
        default: return "-";
        }
    }
    // Wanted numbers go through the same to_string as the shown ones, so "n:20" equals
    // "n:20.000000" and differences beyond six decimals go unnoticed. A bare "n" accepts any
    // number, which suits circular formulas such as AVLH1 = AVLH1+1.
    static bool same(const std::string &got, const std::string &want) {
        if (want == "n") return got.rfind("n:", 0) == 0;
        if (want.rfind("n:", 0) == 0) return got == "n:" + std::to_string(std::stod(want.substr(2)));
        return got == want;
    }
};

TEST_F(Edges, EveryPathStopsAtTheSheetsEdge) {
    const char *orders[] = {"natural", "column", "row"};
    // The same index picks the label and the value of ws->order.
    for (u16 order = 0; order < 3; order++)
        for (const edgecase &k : cases()) {
            std::string label = k.name + std::string(" (") + orders[order] + ")";
            SCOPED_TRACE(label);
            // Filled before the alarm starts, since the handler may read it at any moment after
            // that. snprintf cuts a label that is too long and still ends it with a zero.
            snprintf(watched, sizeof watched, "%s", label.c_str());
            // Each case starts from an empty engine, and ws is fetched again afterwards because
            // the previous sheet belongs to the state being reset.
            engine_reset();
            reset_errors();
            ws = sheet();
            // Set before anything is entered, so both recalculations of the case run under this
            // order.
            ws->order = order;
            // Twenty seconds for each case, not for the whole table.
            alarm(20);
            run(k);
            // Stopped before the checks, so the limit covers only the entries, the operation and
            // the two recalculations.
            alarm(0);
            for (const expect &e : k.out) EXPECT_TRUE(same(shown(e.ref), e.value)) << e.ref << ": " << shown(e.ref);
            expectok(ws);
        }
}

}  // namespace
