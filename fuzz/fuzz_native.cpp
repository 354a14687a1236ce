// Fuzz target: the native file reader through the open of a file. Oracle:
// the open refuses, or the sheet passes the consistency check and saves
// again.
#include <cstdlib>
#include <string>

#include "engine/check.h"
#include "files/open.h"
#include "lib/ustr.h"
#include "fuzz_engine.h"
#include "fuzz_tempfile.h"
#include "standin/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    std::string in = fuzz_write_temp(data, size);
    std::string out = in + ".out";
    uchar name[LSTR_BUF];
    c2pcopy(in.c_str(), name);
    reset_errors();
    wsrec *keep = www;
    if (ssopenfile(name, nullptr) && www != keep) {  // a script file makes no sheet
        wsrec *ws = www;
        std::string why;
        if (!ws || !sscheckws(ws, &why)) {
            fprintf(stderr, "opened sheet fails the check: %s\n", why.c_str());
            abort();
        }
        uchar oname[LSTR_BUF];
        c2pcopy(out.c_str(), oname);
        if (!sssaveto(0, oname)) {
            fprintf(stderr, "opened sheet does not save again (error %d)\n", int(cerror));
            abort();
        }
        free_ws(ws, 1);
        unlink(out.c_str());
    }
    www = keep;
    reset_errors();
    standin_script_reset();  // a script file went to the script layer's stand-in
    return 0;
}
