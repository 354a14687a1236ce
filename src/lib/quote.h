// Quoting of text pasted into command lines (file names, titles, item
// texts, printer names, paths): the text becomes one quoted argument with
// every '"' doubled, so that it can never end the argument or add commands.
#pragma once
#include <cstddef>

#include "lib/vxtypes.h"

// Writes '"', the n characters with each '"' doubled, and '"' into dst (cap
// bytes, NUL-terminated). A text that does not fit is cut at a character,
// never inside a doubled quote, and still closed. Returns the characters of
// the text taken; nothing is written when cap is below 3.
size_t cmdquote(char *dst, size_t cap, const uchar *chars, size_t n);
// The same for a length-prefixed text.
size_t cmdquotep(char *dst, size_t cap, clstr text);
