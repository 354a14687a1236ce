// A ready script record around hand-assembled code, for the evaluator's
// script opcodes: the functions' entries at the given offsets, n globals.
#pragma once
#include <vector>

#include "lib/ustr.h"
#include "script/script.h"

inline scriptrec *fake_script(const std::vector<u8> &code, const std::vector<u32> &functions, u16 nglobals,
                              u16 uses) {
    scriptrec *s = static_cast<scriptrec *>(erralloc(sizeof(scriptrec)));
    *s = scriptrec{};
    s->file.descriptor = -1;
    alloccpy(code.data(), &s->code, u32(code.size()));
    s->codesize = s->modoff = s->impoff = s->expoff = u32(code.size());
    s->nfunctions = u16(functions.size());
    if (!functions.empty()) {
        s->functions = static_cast<const u8 **>(erralloc(u32(sizeof(u8 *) * functions.size())));
        for (size_t i = 0; i < functions.size(); i++) s->functions[i] = s->code + functions[i];
    }
    s->nglobals = nglobals;
    scsetimpexp(s);
    s->uses = uses;
    return s;
}
