/*
 * Holds the single shared state behind the in-memory line feed.
 */
#include "f2_util.h"

std::vector<std::string> feed::lines;
size_t feed::next = 0;
// Backs the pointer read() hands out; the next read() overwrites it.
std::string feed::cur;
