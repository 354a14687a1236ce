// Fuzz target: the printer-description reader, on the input written as the
// launch directory's "printer.info".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "lib/files.h"
#include "lib/messages.h"

namespace {
// Hands each input to the reader as a real file on disk. The first call loads the messages and
// makes a directory named after the process; every call then writes the file, reads it, checks the
// resulting table and frees it.
std::string dir;
void remove_dir() { rmdir(dir.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (dir.empty()) {
        vorlex_dir = getenv("VORLEX");
        if (!read_messages()) abort();
        const char *t = getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/vxfuzzprt." + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        atexit(remove_dir);
        launch_dir = home_dir = dir.c_str();
    }
    std::string path = dir + "/printer.info";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    // An empty input skips the write but still leaves an empty file for the reader.
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    if (ReadPrinterInfo()) {
        if (tot_printers < 1 || !printer_table) abort();
        for (s16 i = 0; i < tot_printers; i++)
            if (!printer_table[i].name || !printer_table[i].fonts) abort();
    } else if (printer_table) {
        abort();  // a refused file leaves no table
    }
    free_printer_info();
    reset_errors();
    // The exit handler's rmdir works only on an empty directory, so the file must go first.
    unlink(path.c_str());
    return 0;
}
