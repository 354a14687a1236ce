// The cells of a sheet's recalculation order, decoded from its blocks.
#pragma once
#include <utility>
#include <vector>

#include "engine/recalc.h"

// Replays the order's byte code into (row, column) pairs, in sequence; a sheet without order
// blocks gives an empty list.
inline std::vector<std::pair<int, int>> ordercells(const wsrec *ws) {
    std::vector<std::pair<int, int>> out;
    // Declared outside the block loop because the position carries over: ORD_CELL 2,3, then
    // ORD_NEXTCOL, then ORD_ROW 5 gives (2,3), (2,4), (5,4).
    u16 row = RC_NONE, col = RC_NONE;
    // Operands are stored low byte first.
    auto rd = [](const u8 *q) { return u16(q[0] | (q[1] << 8)); };
    for (u32 b = 0; b < ws->nords; b++) {
        const u8 *p = ws->ords[b]->ops();
        for (;;) {
            u8 op = *p++;
            if (op == ORD_END) return out;
            if (op == ORD_NEXTBLK) break;
            if (op == ORD_ROW) {
                row = rd(p);
                p += 2;
            } else if (op == ORD_COL) {
                col = rd(p);
                p += 2;
            } else if (op == ORD_NEXTROW) {
                row++;
            } else if (op == ORD_NEXTCOL) {
                col++;
            } else if (op == ORD_CELL) {
                row = rd(p);
                col = rd(p + 2);
                p += 4;
            }
            out.push_back({row, col});
        }
    }
    return out;
}
