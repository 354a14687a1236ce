// Text cores of the text functions over length-prefixed texts. Results go
// to out (LSTR_BUF bytes), which may be the same memory as an argument;
// they are cut at 255 characters.
#pragma once
#include "engine/fn_common.h"

void ft_char(double n, lstr out);                   // 171
double ft_code(clstr t);                            // 172
void ft_left(clstr t, s32 n, lstr out);             // 183
void ft_right(clstr t, s32 n, lstr out);            // 184
void ft_rept(clstr t, s32 n, lstr out);             // 187
// 188: 0-based position of s in t from the 0-based position p.
fnres ft_find(clstr s, clstr t, s32 p);
// 189: 1-based position of s in t from the 1-based position p; 0 not found.
fnres ft_position(clstr t, clstr s, s32 p);
// 190: n characters from the 0-based position p; EV_DOMAIN or EV_OK.
u16 ft_mid(clstr t, s32 p, s32 n, lstr out);
// 191: t with n characters from the 0-based position p replaced by s.
void ft_replace(clstr t, s32 p, s32 n, clstr s, lstr out);
double ft_contains(clstr t, clstr s);                // 234
double ft_exact(clstr a, clstr b);                   // 181 (two texts)
double ft_compare(clstr a, clstr b);                 // 186
// 185: x in fixed format with d decimals.
void ft_fixed(double x, s32 d, lstr out);
// 182: x by a format code; EV_DOMAIN for a kind above 13.
u16 ft_format(double x, s32 code, lstr out);
void ft_currency(double x, lstr out);                // 178
