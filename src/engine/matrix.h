// The matrix command: determinant, inverse, linear system, product and
// transpose of marked blocks, and the shared operand helpers of the
// regression and the frequency distribution.
#pragma once
#include "engine/sheet.h"

// One operand: a block read as rows x columns, or with the two exchanged
// (element (i, j) at row first + j, column first + i).
struct mxblock {
    blk b;
    u16 transposed;
    wsrec *ws;
};

// What the last get_matrix_element read.
extern u16 mx_blank, mx_constant, mx_formula;
extern double determnt;

u16 get_a_block(mxblock *m);
s32 row_dimension(const mxblock *m);
s32 col_dimension(const mxblock *m);
s32 minimize_dimension(mxblock *m);
u16 good_block(const blk *b);
u16 no_intersect(const mxblock *a, const mxblock *b);
u16 no_locks(const mxblock *m);
void mt_invalid(const mxblock *m, s32 rows, s32 cols);
double get_matrix_element(const mxblock *m, s32 i, s32 j);
// The number into element (i, j): the cell blanked, then a plain number
// with the fixed two-decimal format.
u16 enter_value(const mxblock *m, s32 i, s32 j, double v);
// A value cell at (row, col) whose format, style, borders and lock come
// from proto; the old cell passes the recalculation bookkeeping first.
u16 mx_putnumber(wsrec *ws, s16 row, s16 col, double v, const cellrec *proto);
// Error 21 when rows x cols new cells would pass the cell budget.
u16 mx_budget(s64 rows, s64 cols);
// Modes of gauss_jordan.
enum { GJ_DETERM = -1, GJ_SOLVE = 1, GJ_INVERT = 2 };
u16 gauss_jordan(const mxblock *src, s16 mode, const mxblock *dst);
u16 xchange_item(wsrec *ws, s16 r1, s16 c1, s16 r2, s16 c2);

u16 ssdeterm();
u16 ssinvert();
u16 ssnsolve();
u16 ssmxmult();
u16 sstransp();
u16 ssregres();
u16 ssdist(u8 param);
