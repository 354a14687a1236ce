// Running scripts and their event handlers on the evaluator.
#include "controls/controls.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/script.h"

// Starts scripts on the evaluator and delivers events to their handlers. scmessage and scrun both
// go through scexecute, which links a run record onto curscrun and points curequ at the entry
// offset. With now set, or with exec_mode at zero, it drives sscalc before returning; otherwise it
// returns at once and leaves the new position to the evaluator loop already active.
u16 exec_mode = 0;
rctg *mouserctg = nullptr;

u16 scexecute(scriptrec *s, u32 offset, u16 now, s32 adjustment) {
    const u32 before = errcount;
    if (!s) return 0;
    s->uses++;
    scriptrec *hold = s;
    if (!(s->flags & SCF_READY) || !s->code || offset >= s->codesize || !sccheckstack(60)) {
        scfree(&hold);
        return 0;
    }
    if (!curvalue) curvalue = scstack;
    runrec local{};
    runrec *run = &local;
    const bool nested = exec_mode > 0 && !now;
    if (nested) {
        // This run starts after the call has returned, so its record must come from the heap; a
        // run driven here can use the local one.
        run = static_cast<runrec *>(erralloc(sizeof(runrec)));
        if (!run) {
            scfree(&hold);
            return 0;
        }
    }
    for (u32 i = 0; s->modules && i < s->nmodules; i++) s->modules[i].script = nullptr;
    curscript = s;
    run->previous = curscrun;
    run->script = s;
    run->code = s->code;
    run->saved = curequ;
    // Stack depth plus adjustment, clamped at zero: at depth 5, an adjustment of -2 gives base 3,
    // and -7 gives 0.
    s64 base = s64(adjustment) + (curvalue - scstack);
    run->base = u32(base < 0 ? 0 : base);
    run->direct = 0;
    curequ = s->code + offset;
    curscrun = run;
    retequ = nullptr;
    if (nested) return errcount == before;
    valrec *keeptop = curvalue;
    exec_mode++;
    run->direct++;
    sscalc();
    exec_mode--;
    curvalue = keeptop;
    // Code that stopped without ending its run (it cannot, once checked):
    // the run ends here.
    if (curscrun == run) {
        curequ = run->saved;
        curscrun = run->previous;
        scfree(&run->script);
        curscript = curscrun ? curscrun->script : nullptr;
    }
    return errcount == before;
}

u16 scmessage(scriptrec *s, u16 n, rctg *r) {
    rctg *keep = mouserctg;
    if (n <= SCH_PAINT && r) mouserctg = r;
    u16 result = 0;
    // Offset 0 means no handler, except that SCH_CHOOSE then runs from the start of the code. busy
    // keeps a handler from re-entering itself.
    if (s && n < SC_NHANDLERS && (s->handlers[n] || n == SCH_CHOOSE) && !s->busy[n]) {
        u32 entry = s->handlers[n];
        // This extra use keeps the record alive through the run, so busy can still be cleared
        // afterwards.
        s->uses++;
        s->busy[n] = 1;
        if (n == SCH_PAINT && r) {
            drawinit(mkcoor(r->left, r->top), mkcoor(r->right, r->bottom));
            result = scexecute(s, entry, 1, 0);
            drawfini();
        } else {
            result = scexecute(s, entry, 1, 0);
        }
        s->busy[n] = 0;
        scriptrec *hold = s;
        scfree(&hold);
    }
    mouserctg = keep;
    return result;
}

u16 schandlerfree(scriptrec *s, u16 n) { return s && n < SC_NHANDLERS && s->handlers[n] && !s->busy[n]; }

u16 scrun(scriptrec *s) {
    if (!s || !sccompile(s, 0)) return 0;
    return scexecute(s, 0, 1, 0);
}

void script_records_reset();

void script_reset() {
    script_records_reset();
    exec_mode = 0;
    mouserctg = nullptr;
}
