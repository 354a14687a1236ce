// Multiple linear regression of the matrix command, with its statistics
// report.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/cells.h"
#include "engine/matrix.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/vxprintf.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

// Fits a linear regression by least squares to a block whose first column is y and whose other
// columns are the regressors, and writes the coefficients and, if a third block is given, a
// report. ssregres checks all blocks first, then sums the numeric rows into the normal equations,
// which inverter solves. The sums, the inverse and the statistics share one regwork, so the steps
// depend on their order: sum_square needs the coefficients and the means, the standard errors need
// its mean square, and print needs them all.
enum {
    ERR_MEMORY = 21, ERR_NEGATIVE = 1004, ERR_NOREPORT = 1026, ERR_SINGULAR = 1027,
    ERR_FEWROWS = 1028, ERR_TOOWIDE = 1029,
    MXDIM = 15, LABEL0 = 1200, LABEL_X = 1211, NLABELS = 27, NMISC = 13,
};
enum : u16 { FMT_FIXED2 = 0x0012, ALIGN_CENTRE = 0x2000 };
// Stands for a quotient with divisor 0; it lies just below the largest double, so the cell gets a
// finite number.
constexpr double HUGEQ = 1.7E308;

// The work area, zero-filled for each run.
struct regwork {
    // Inverse of the normal matrix; its diagonal also gives the standard errors.
    double xxinverse[MXDIM][MXDIM];
    // Normal matrix X'X, where index 0 is the intercept. inverter turns it into the identity, so
    // its sums are gone afterwards.
    double m2[MXDIM][MXDIM];
    double xtrans_y[MXDIM];
    // means holds plain sums until all rows are read; index 0 is y, while index 0 of betas,
    // std_errors and t_values is the intercept.
    double betas[MXDIM], std_errors[MXDIM], t_values[MXDIM], means[MXDIM];
    double misc[NMISC];
    // The row just read: y at 0, the regressors from 1 on.
    double data[MXDIM];
    double ypy, total_obs;
    s16 df_model;
    // Columns of the data block, which is also the number of coefficients: the intercept takes the
    // place of y's column.
    s32 dimension;
};

// Places of the labels 1200-1226 (row and column offsets; rows from 9 on
// move down by k). Label 1211 stands for the k regressor rows.
const s8 mess[NLABELS][2] = {
    {0, 2},  {2, 0},  {4, 2},  {4, 3},  {4, 4},  {5, 0},  {5, 1},  {5, 2},  {5, 3},
    {5, 4},  {7, 0},  {8, 0},  {9, 2},  {9, 3},  {10, 0}, {10, 1}, {10, 2}, {10, 3},
    {10, 4}, {12, 0}, {13, 0}, {14, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0},
};
// Places of misc: SSE, SSR, MSE, MSR, SST, F, standard error, coefficient
// of variation, R squared, adjusted R squared, and the three df.
const s8 misc_where[NMISC][2] = {
    {13, 2}, {12, 2}, {13, 3}, {12, 3}, {14, 2}, {12, 4}, {17, 1},
    {18, 1}, {19, 1}, {20, 1}, {12, 1}, {13, 1}, {14, 1},
};
// Indexes misc and must keep the order of misc_where, which print goes through in step with it.
enum { M_SSE, M_SSR, M_MSE, M_MSR, M_SST, M_F, M_SE, M_CV, M_R2, M_ADJR2, M_DFREG, M_DFRES, M_DFTOT };

double quot(double a, double b) { return b == 0 ? HUGEQ : a / b; }
// Rounding can push a variance slightly below 0; that gives 0 here instead of a NaN.
double root(double v) { return v > 0 ? std::sqrt(v) : 0; }

// Reads row i of the data block; 1 when every element is a number.
u16 fetch_row(const mxblock *from, regwork &w, s32 i) {
    for (s32 j = 0; j < w.dimension; j++) {
        w.data[j] = get_matrix_element(from, i, j);
        // One blank or text cell drops the whole row, so a heading row takes no part in the sums.
        // data is then only partly filled and must not be used.
        if (mx_blank || !(mx_constant || mx_formula)) return 0;
    }
    return 1;
}

// Gauss-Jordan without pivoting; 0 when a pivot is 0 or negligible beside
// its diagonal element before elimination.
u16 inverter(regwork &w) {
    const s32 n = w.dimension;
    double diag[MXDIM];
    for (s32 i = 0; i < n; i++) {
        diag[i] = std::fabs(w.m2[i][i]);
        for (s32 j = 0; j < n; j++) w.xxinverse[i][j] = i == j ? 1 : 0;
    }
    for (s32 i = 0; i < n; i++) {
        double piv = w.m2[i][i];
        // A regressor that repeats another leaves a pivot of 0 or a rounding remnant, which is
        // measured against the diagonal before elimination. On 0 both matrices are left half
        // worked.
        if (piv == 0 || std::fabs(piv) <= 1e-12 * diag[i] || !std::isfinite(piv)) return 0;
        double inv = 1 / piv;
        for (s32 j = 0; j < n; j++) {
            w.m2[i][j] *= inv;
            w.xxinverse[i][j] *= inv;
        }
        for (s32 r = 0; r < n; r++) {
            if (r == i) continue;
            // Kept in a variable because the loop below overwrites m2[r][i]. For rows (4, 10) and
            // (10, 30) the first pass gives 30 - 10 * 2.5 = 5 as the second pivot.
            double f = w.m2[r][i];
            if (f == 0) continue;
            for (s32 j = 0; j < n; j++) {
                w.m2[r][j] -= f * w.m2[i][j];
                w.xxinverse[r][j] -= f * w.xxinverse[i][j];
            }
        }
    }
    return 1;
}

void sum_square(regwork &w) {
    const double n = w.total_obs, sy = w.xtrans_y[0];
    // For y = 1, 2, 3 this is 14 - 36 / 3 = 2.
    double sst = w.ypy - sy * sy / n;
    double fit = 0;
    for (s32 j = 0; j < w.dimension; j++) fit += w.betas[j] * w.xtrans_y[j];
    double sse = w.ypy - fit;
    // Both sums can fall just below 0 by rounding on an exact fit; written this way, the test also
    // turns a NaN into 0.
    if (!(sst > 0)) sst = 0;
    if (!(sse > 0)) sse = 0;
    double *m = w.misc;
    m[M_SST] = sst;
    m[M_SSE] = sse;
    m[M_SSR] = sst - sse;
    m[M_DFREG] = w.df_model;
    m[M_DFRES] = std::trunc(n - w.dimension);
    m[M_DFTOT] = m[M_DFREG] + m[M_DFRES];
    m[M_MSR] = quot(m[M_SSR], m[M_DFREG]);
    m[M_MSE] = quot(sse, m[M_DFRES]);
    m[M_F] = m[M_MSE] == 0 ? HUGEQ : m[M_MSR] / m[M_MSE];
    m[M_SE] = root(m[M_MSE]);
    m[M_CV] = quot(100 * m[M_SE], w.means[0]);
    m[M_R2] = quot(m[M_SSR], sst);
    // With 10 rows, 3 coefficients and R squared 0.9 this is 1 - 0.1 * 9 / 7, about 0.871.
    m[M_ADJR2] = 1 - (1 - m[M_R2]) * quot(n - 1, m[M_DFRES]);
}

struct reporter {
    wsrec *ws;
    s32 top, left;
    // A number, or error 12 for a NaN.
    u16 number(s32 r, s32 c, double v) {
        cellrec p{};
        p.fmt = FMT_FIXED2;
        if (!mx_putnumber(ws, s16(top + r), s16(left + c), std::isnan(v) ? 0 : v, &p)) return 0;
        if (std::isnan(v)) {
            // The cell was stored as 0 and is now changed in place through epitem: only the kind
            // bits are swapped, the other flags stay.
            epitem->flags = u8((epitem->flags & ~CK_MASK) | CK_ERROR);
            std::memset(epitem->v.raw, 0, sizeof epitem->v.raw);
            epitem->v.err = 12;
        }
        return 1;
    }
    u16 text(s32 r, s32 c, clstr t) {
        s16 row = s16(top + r), col = s16(left + c);
        getcell(ws, row, col);
        sscheckform(ws, apitem);
        // An old cell is blanked before the text is entered in its place.
        if (apitem) blanker(ws, apitem, 0);
        cellrec p{};
        p.fmt = c == 0 ? defdope : u16(defdope | ALIGN_CENTRE);
        return enter_item(ws, row, col, t, &p, EK_TEXT, 0);
    }
};

// The text of the data block's cell, or null.
const uchar *datatext(const mxblock *from, s32 i, s32 j) {
    // Called for its effect on apitem and aitem; the number it returns is not used.
    get_matrix_element(from, i, j);
    u8 k = cellkind(&aitem);
    return apitem && !(aitem.flags & CF_CLEARED) && (k == CK_STEXT || k == CK_LTEXT) ? celltext(&aitem) : nullptr;
}

u16 print(const mxblock *from, const mxblock *prn, regwork &w) {
    const s32 k = w.df_model;
    {
        zblkguard keep;
        zblk.sheet = prn->ws;
        zblk.block = prn->b;
        // Blanks the report block but keeps its rows. The guard ends with this scope, before the
        // first label is written.
        if (!get_blank(1)) return 0;
    }
    mt_invalid(prn, row_dimension(prn), col_dimension(prn));
    reporter rp{prn->ws, prn->b.r1, prn->b.c1};
    uchar buf[LSTR_BUF + 1];
    for (s32 i = 0; i < NLABELS; i++) {
        // With k = 3 the regressors take rows 8 to 10, and the label planned for row 9 goes to row
        // 12.
        s32 r = mess[i][0] + (mess[i][0] >= 9 ? k : 0), c = mess[i][1];
        if (LABEL0 + i == LABEL_X) {
            for (s32 j = 1; j <= k; j++) {
                const uchar *name = datatext(from, 0, j);
                uchar t[LSTR_BUF + 1];
                if (name) {
                    // Copied first, because the text is reached through aitem and rp.text fetches
                    // another cell before it stores.
                    std::memcpy(t, name, size_t(name[0]) + 1);
                } else {
                    char f[LSTR_BUF + 1];
                    char out[LSTR_BUF];
                    cbufmess(LABEL_X, f);
                    VX_sprintf(out, f, int(j));
                    size_t n = std::strlen(out);
                    t[0] = uchar(n);
                    std::memcpy(t + 1, out, n);
                }
                if (!rp.text(7 + j, 0, t)) return 0;
            }
            continue;
        }
        bufmess(u16(LABEL0 + i), buf);
        if (!rp.text(r, c, buf)) return 0;
    }
    if (const uchar *y = datatext(from, 0, 0)) {
        uchar t[LSTR_BUF + 1];
        std::memcpy(t, y, size_t(y[0]) + 1);
        if (!rp.text(2, 1, t)) return 0;
    }
    if (!rp.number(16 + k, 1, w.means[0])) return 0;
    for (s32 j = 0; j <= k; j++) {
        // The intercept row gets no mean: means[0] belongs to y and has its own place above.
        if (j > 0 && !rp.number(7 + j, 1, w.means[j])) return 0;
        if (!rp.number(7 + j, 2, w.betas[j]) || !rp.number(7 + j, 3, w.std_errors[j]) ||
            !rp.number(7 + j, 4, w.t_values[j]))
            return 0;
    }
    for (s32 i = 0; i < NMISC; i++)
        if (!rp.number(misc_where[i][0] + k, misc_where[i][1], w.misc[i])) return 0;
    return 1;
}

}  // namespace

u16 ssregres() {
    // The zero fill matters, as the sums below are built with +=.
    std::unique_ptr<regwork> wp(new (std::nothrow) regwork{});
    if (!wp) {
        error(ERR_MEMORY);
        return 0;
    }
    regwork &w = *wp;
    mxblock from, to, prn;
    if (!get_a_block(&from) || !get_a_block(&to)) return 0;
    blk third;
    bool report = clipmkblk(&third) != 0;
    w.dimension = col_dimension(&from);
    // Has to come before any row is read, since the arrays of regwork hold MXDIM entries.
    if (w.dimension > MXDIM) {
        error(ERR_TOOWIDE);
        return 0;
    }
    w.df_model = s16(w.dimension - 1);
    if (report) {
        prn = mxblock{third, 0, from.ws};
        if (third.r1 > third.r2) std::swap(prn.b.r1, prn.b.r2);
        if (third.c1 > third.c2) std::swap(prn.b.c1, prn.b.c2);
        if (!good_block(&prn.b)) return 0;
        // The report takes 21 + k rows and 6 columns from its top left corner, whatever size was
        // marked: k = 2 gives r1..r1 + 22.
        if (prn.b.r1 + 20 + w.df_model > LASTRC || prn.b.c1 + 5 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        prn.b.r2 = s16(prn.b.r1 + 20 + w.df_model);
        prn.b.c2 = s16(prn.b.c1 + 5);
    }
    if (!good_block(&to.b)) return 0;
    // A target wider than one column gets the coefficients in a row, any other in a column; only
    // its top left corner and this choice count.
    if (to.b.c2 > to.b.c1) {
        to.transposed = 1;
        if (to.b.c1 + w.dimension - 1 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        to.b.r2 = to.b.r1;
        to.b.c2 = s16(to.b.c1 + w.dimension - 1);
    } else {
        if (to.b.r1 + w.dimension - 1 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        to.b.r2 = s16(to.b.r1 + w.dimension - 1);
    }
    // Results must not land on the data, which print still reads for names, and all refusals come
    // before the first cell is written.
    if (!no_intersect(&from, &to) || !no_locks(&to)) return 0;
    if (report && (!no_intersect(&from, &prn) || !no_intersect(&to, &prn) || !no_locks(&prn))) return 0;

    const s32 rows = row_dimension(&from), d = w.dimension;
    for (s32 i = 0; i < rows; i++) {
        if (!fetch_row(&from, w, i)) continue;
        const double y = w.data[0];
        w.ypy += y * y;
        for (s32 j = 0; j < d; j++) w.means[j] += w.data[j];
        // Counts the rows used, which is the intercept's entry in the normal matrix.
        w.m2[0][0] += 1;
        for (s32 a = 1; a < d; a++) {
            for (s32 b = a; b < d; b++) w.m2[a][b] += w.data[a] * w.data[b];
            w.xtrans_y[a] += w.data[a] * y;
        }
    }
    const double n = w.m2[0][0];
    w.total_obs = n;
    const double dfres = std::trunc(n - d);
    // Also catches a block without any numeric row, so the division by n below cannot meet 0.
    if (dfres < 0) {
        error(ERR_FEWROWS);
        return 0;
    }
    // 3 rows and 3 coefficients fit exactly and leave no degrees of freedom for the errors; the
    // message appears, but the coefficients are still written.
    if (dfres == 0 && report) {
        error(ERR_NOREPORT);
        report = false;
    }
    // The sums in means are copied into xtrans_y and the border of m2 before the next loop divides
    // them by n.
    w.xtrans_y[0] = w.means[0];
    for (s32 j = 1; j < d; j++) w.m2[0][j] = w.m2[j][0] = w.means[j];
    for (s32 j = 0; j < d; j++) w.means[j] /= n;
    // Only the upper triangle was summed; this mirrors it.
    for (s32 a = 1; a < d; a++)
        for (s32 b = 1; b < a; b++) w.m2[a][b] = w.m2[b][a];
    if (!inverter(w)) {
        error(ERR_SINGULAR);
        return 0;
    }
    for (s32 j = 0; j < d; j++) {
        double b = 0;
        for (s32 i = 0; i < d; i++) b += w.xxinverse[j][i] * w.xtrans_y[i];
        w.betas[j] = b;
    }
    for (s32 j = 0; j < d; j++)
        if (!enter_value(&to, j, 0, w.betas[j])) return 0;
    mt_invalid(&to, d, 1);
    if (!report) return 1;
    // Supplies the mean square error that the next loop needs.
    sum_square(w);
    for (s32 j = 0; j < d; j++) {
        w.std_errors[j] = root(w.xxinverse[j][j] * w.misc[M_MSE]);
        w.t_values[j] = quot(w.betas[j], w.std_errors[j]);
    }
    return print(&from, &prn, w);
}
