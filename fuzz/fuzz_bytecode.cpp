// Fuzz target: damaged byte code (as stored files can carry it) through the
// length check, the unparser and the check of code from files. The input's
// first line is parsed into code (which must pass the check); the bytes
// after it are edits (position, value) applied to that code. Code that
// passes the check is evaluated, and must run no command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bytecode.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/eval.h"
#include "engine/unparse.h"
#include "engine/valstack.h"
#include "engine/verify.h"
#include "script/command.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    const uint8_t *nl = static_cast<const uint8_t *>(memchr(data, '\n', size));
    size_t tlen = nl ? size_t(nl - data) : size;
    std::string text(reinterpret_cast<const char *>(data), tlen);
    for (char &c : text)
        if (c == 0) c = ' ';
    if (text.size() > 1000) text.resize(1000);
    www = ws;
    rrr = 1;
    ccc = 1;
    std::vector<u8> code;
    if (u16 n = ssparser(text.c_str())) {
        code.assign(tokbuf, tokbuf + n);
        if (!ssverifyformula(code.data(), u32(code.size()))) {
            fprintf(stderr, "parsed code fails the check: %s\n", text.c_str());
            abort();
        }
    }
    if (code.empty()) code.push_back(255);
    for (size_t i = tlen + 1; i + 1 < size; i += 2) code[data[i] % code.size()] = data[i + 1];
    u32 n = codelength(code.data(), u32(code.size()));
    if (n) ssunparsecode(ws, code.data(), n);
    if (n == code.size() && ssverifyformula(code.data(), n)) {
        u64 commands = cmdsrun;
        valrec *r = sseval(code.data());
        if (r) vsrelease(r);
        if (cmdsrun != commands) {
            fprintf(stderr, "checked code ran a command\n");
            abort();
        }
    }
    reset_errors();
    return 0;
}
