// A dialog script library "DG" for tests: its question function gives the
// answers (script expressions) in turn, then `after`; global 0 counts the
// questions asked. Replaces a DG loaded before.
#pragma once
#include <string>
#include <vector>

#include "engine/valstack.h"
#include "script/script.h"

inline scriptrec *dg_answers(const char *fn, const std::vector<std::string> &values, const std::string &after) {
    for (scriptrec *s = firstscript; s; s = s->next) {
        clstr b = s->file.basename;
        if (b && b[0] == 2 && b[1] == 'D' && b[2] == 'G') {
            scriptrec *t = s;
            scfree(&t);
            break;
        }
    }
    std::string src = "define asked\rfunction " + std::string(fn) + "(q)\r asked = asked + 1\r";
    for (size_t i = 0; i < values.size(); i++)
        src += " if asked = " + std::to_string(i + 1) + "\r  return " + values[i] + "\r end if\r";
    src += " return " + after + "\rend function";
    static const uchar name[] = "\x02" "DG";
    return scload(name, SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(), nullptr, nullptr);
}
inline u16 dg_asked(scriptrec *dg) {
    valrec *v = dg ? scglobal(dg, 0) : nullptr;
    return v && v->type == 0 ? u16(v->v.num) : 0;
}
// The questions the loaded DG has been asked.
inline u16 dg_asked_now() {
    for (scriptrec *s = firstscript; s; s = s->next) {
        clstr b = s->file.basename;
        if (b && b[0] == 2 && b[1] == 'D' && b[2] == 'G') return dg_asked(s);
    }
    return 0;
}
