// Recomputing the formulas shown in text fields after a recalculation.
#include "engine/audit.h"

#include "controls/controls.h"
#include "engine/sheet.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"

// Walks a list of objects, recalculates its locked text fields and invalidates the cells they
// cover on www, descending into groups.
void edcalc(chart *objs, blk *b) {
    for (chart *o = objs; o; o = o->next) {
        u16 kind = o->chkind;
        if (kind & CHK_CLEARED) continue;
        if (kind == CHK_GROUP) {
            // Members use the outermost group's anchor, passed down unchanged through nested
            // groups, instead of their own.
            edcalc(o->k.members, b ? b : &o->anchor);
        } else if (kind == CHK_CONTROL || kind == CHK_FIELD) {
            ctrl *c = o->k.control;
            if (!c || c->ctkind != CT_FIELD || !(c->k.field.flags & EDF_LOCKED)) continue;
            edcalcfield(c);
            const blk &at = b ? *b : o->anchor;
            if (www) ssinvalidate(www, at.r1, at.r2, at.c1, at.c2, 0, 263);
        }
    }
}
