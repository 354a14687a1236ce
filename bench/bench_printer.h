// The benchmarks' printer: one colour printer whose print command only adds
// up the sizes of the files it is handed.
#pragma once
#include <sys/stat.h>

#include "graphics/graphics.h"
#include "graphics/ps.h"

namespace benchprinter {

inline double bytes = 0;  // printed so far

inline s32 note_size(char *const argv[]) {
    int n = 0;
    while (argv[n]) n++;
    struct stat st;
    if (n > 0 && stat(argv[n - 1], &st) == 0) bytes += double(st.st_size);
    return 0;
}

// Makes printer the only one, with the fonts given.
inline void install(prtinfo *printer, const char **fonts) {
    *printer = prtinfo{};
    printer->name = const_cast<char *>("lp");
    printer->flags = PRT_COLOUR;
    printer->fonts = const_cast<char **>(fonts);
    printer_table = printer;
    tot_printers = 1;
    printer_ind = 0;
    ps_run_command = note_size;
}

}  // namespace benchprinter
