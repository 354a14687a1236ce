// The fixture of the analysis command tests: the clipboard tests' sheet
// window and command lines, numbers placed by rows, and the peer table
// peer/analysis.tsv (made by peer/make_analysis.py).
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clip_util.h"
#include "lib/messages.h"

struct peermat {
    int rows = 0, cols = 0;
    std::vector<double> v;
    double at(int i, int j) const { return v[size_t(i * cols + j)]; }
};

inline const std::map<std::string, peermat> &peertable(bool outputs) {
    static std::map<std::string, peermat> ins, outs;
    static bool read = false;
    if (!read) {
        read = true;
        const char *src = std::getenv("VX_SOURCE_DIR");
        std::ifstream in(std::string(src ? src : ".") + "/tests/engine/peer/analysis.tsv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::string kind, name;
            peermat m;
            s >> kind >> name >> m.rows >> m.cols;
            double x;
            while (s >> x) m.v.push_back(x);
            (kind == "in" ? ins : outs)[name] = m;
        }
    }
    return outputs ? outs : ins;
}

class AnalysisTest : public ClipTest {
protected:
    void SetUp() override {
        ClipTest::SetUp();
        reset_errors();
    }
    void nums(s16 r, s16 c, std::initializer_list<std::initializer_list<double>> rows) {
        s16 i = 0;
        for (auto &row : rows) {
            s16 j = 0;
            for (double v : row) ASSERT_TRUE(num(ws, s16(r + i), s16(c + j++), v));
            i++;
        }
    }
    void place(const peermat &m, s16 r, s16 c) {
        for (int i = 0; i < m.rows; i++)
            for (int j = 0; j < m.cols; j++) ASSERT_TRUE(num(ws, s16(r + i), s16(c + j), m.at(i, j)));
    }
    // Empties the sheet for the next case of a table (a new sheet each
    // time would use up sheet serials that other tests keep below 256).
    void fresh() {
        for (s32 r = 0; r <= ws->lastrow; r++)
            if (rowrec *rp = ws->rowtab[r])
                for (s32 c = rp->c1; c <= rp->c2; c++) blank_rc(ws, s16(r), s16(c));
        ws->protect = 0;
        ws->ordstale = 1;
        ws->order = 0;
        win = show(ws);
        reset_errors();
    }
    static blk b(s16 r1, s16 c1, s16 r2, s16 c2) { return blk{r1, r2, c1, c2}; }
    bool isnum(s16 r, s16 c) {
        getcell(ws, r, c);
        return apitem && cellkind(&aitem) == CK_NUMBER;
    }
    bool empty(s16 r, s16 c) {
        getcell(ws, r, c);
        return !apitem || aitem.flags == 0;
    }
    // Runs the line; the error it recorded (0 none).
    s16 cmd(const char *text) {
        reset_errors();
        line(text);
        return lerror;
    }
};
