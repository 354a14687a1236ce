// Writes the seed files of the BIFF and Lotus fuzz targets into the folder
// given: sample files and formula codes made from the formats' layouts.
#include <cstdio>
#include <string>

#include "../fuzz/f3_records.h"

// Binary mode keeps the bytes unchanged. False stands for a failed open, a short write or a failed
// close.
static bool put(const std::string &dir, const char *name, const std::string &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() runs even after a short write, and its result counts because buffered bytes may
    // reach the disk only then.
    return fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: mkf3seeds DIR\n");
        return 2;
    }
    using namespace f3;
    const std::string d = argv[1];
    const std::string bcode = tref(0, 0, true, true) + tint(2) + char(0x05) + tarea(0, 3, 0, 1) + tfuncvar(1, 4) +
                              char(0x03) + tstr("x") + tint(1) + tint(2) + tfunc(31) + char(0x08);
    const std::string lcode = lref(0x80FF, 0x8000) + lint(1) + char(0x09) + char(0x04) + lref(0, 0) +
                              char(0x02) + u16le(0) + u16le(0) + u16le(1) + u16le(3) + char(0x50) + char(1) +
                              char(0x14) + char(0x03);
    // The chain stops at the first file that fails. The BIFF codes follow one byte that holds
    // their length, so bcode must stay below 256 bytes; the Lotus codes get no such prefix.
    bool ok = put(d, "f3-biff.xls", biffsample()) && put(d, "f3-lotus.wk1", lotussample()) &&
              put(d, "f3-bcode.bin", std::string(1, char(bcode.size())) + bcode) &&
              put(d, "f3-lcode.bin", lcode);
    return ok ? 0 : 1;
}
