// The floor of a SYLK to text conversion: a plain program that only reads
// the cells of a SYLK file (C records with their K value; F and C records
// move the current cell by their Y and X fields), reads numbers with strtod
// and writes the cells as tab-separated text, a row a line, numbers as
// printf's %.15g writes them. It knows nothing of formats, formulas,
// escapes or sheets: it is the reference that bench/sylk_vs_floor.py
// measures the converter against.
//
//   sylk_text_floor IN.slk OUT.txt
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct cell {
    int row, col;
    double num;
    unsigned text, len;  // a text's place in the pool
    bool isnum;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: sylk_text_floor IN.slk OUT.txt\n", stderr);
        return 1;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) return 2;
    std::vector<cell> cells;
    std::string pool;
    long row = 1, col = 1;
    char *line = nullptr;
    size_t cap = 0;
    for (ssize_t len; (len = getline(&line, &cap, in)) > 0;) {
        char *p = line;
        while (len > 0 && (p[len - 1] == '\n' || p[len - 1] == '\r')) p[--len] = 0;
        const bool iscell = p[0] == 'C' && p[1] == ';';
        if (p[0] == 'B' && p[1] == ';') {  // the bounds: room for every cell
            long y = 0, x = 0;
            for (char *f = strchr(p, ';'); f; f = strchr(f + 1, ';')) {
                if (f[1] == 'Y') y = strtol(f + 2, nullptr, 10);
                else if (f[1] == 'X') x = strtol(f + 2, nullptr, 10);
            }
            if (y > 0 && x > 0 && y * x < 4000000) cells.reserve(size_t(y * x));
            continue;
        }
        if (!iscell && !(p[0] == 'F' && p[1] == ';')) continue;
        const char *value = nullptr;
        for (char *f = strchr(p, ';'); f; f = strchr(f, ';')) {
            *f++ = 0;
            if (*f == 'Y') row = strtol(f + 1, nullptr, 10);
            else if (*f == 'X') col = strtol(f + 1, nullptr, 10);
            else if (*f == 'K') value = f + 1;
        }
        if (!iscell || !value) continue;
        cell c{int(row), int(col), 0, 0, 0, true};
        if (*value == '"') {
            const char *t = value + 1;
            size_t n = strlen(t);
            if (n && t[n - 1] == '"') n--;
            c.isnum = false;
            c.text = unsigned(pool.size());
            c.len = unsigned(n);
            pool.append(t, n);
        } else {
            c.num = strtod(value, nullptr);
        }
        cells.push_back(c);
    }
    free(line);
    fclose(in);
    // In row order, the last value of a cell standing.
    auto before = [](const cell &a, const cell &b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);

    FILE *out = fopen(argv[2], "wb");
    if (!out) return 2;
    char buf[40];
    int r = 1, k = 1;
    for (size_t i = 0; i < cells.size(); i++) {
        const cell &c = cells[i];
        if (c.row < 1 || c.col < 1 || (i + 1 < cells.size() && cells[i + 1].row == c.row && cells[i + 1].col == c.col))
            continue;
        for (; r < c.row; r++, k = 1) putc('\n', out);
        for (; k < c.col; k++) putc('\t', out);
        if (c.isnum) {
            std::to_chars_result e = std::to_chars(buf, buf + sizeof buf, c.num, std::chars_format::general, 15);
            fwrite(buf, 1, size_t(e.ptr - buf), out);
        } else {
            fwrite(pool.data() + c.text, 1, c.len, out);
        }
    }
    if (!cells.empty()) putc('\n', out);
    return fclose(out) == 0 ? 0 : 1;
}
