// The object list of a sheet: sizes of the kinds, numbering of the charts
// before a save, and freeing.
#include <algorithm>
#include <vector>

#include "controls/controls.h"
#include "charts/charts.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "objects/objects.h"

// Size of an object up to the union plus the member its kind uses, which can be less than a whole
// chart. A kind that still carries CHK_CLEARED matches no case and gives the bare head.
u32 chsize(u16 kind) {
    const u32 head = u32(offsetof(chart, k));
    switch (kind) {
    case CHK_CONTROL: case CHK_FIELD: return head + sizeof(ctrl *);
    case CHK_CHART: return head + sizeof(chart{}.k.chgraf);
    case CHK_LINE: return head + sizeof(chart{}.k.chline);
    case CHK_ARC: return head + sizeof(chart{}.k.charc);
    case CHK_OVAL: return head + sizeof(chart{}.k.choval);
    case CHK_RECT: return head + sizeof(chart{}.k.chrect);
    case CHK_POLYGON: return head + sizeof(chart{}.k.chpoly);
    case CHK_PICTURE: return head + sizeof(chart{}.k.pict);
    case CHK_GROUP: return head + sizeof(chart *);
    default: return head;
    }
}

namespace {

// Every chart object numbers its record: a record several objects share
// keeps the last number.
void number(chart *list, u16 *counter) {
    // Numbers fall as the list advances: a counter of 3 gives three charts 3, 2 and 1. A shared
    // record uses up a number for each of its objects. Groups go on with the same counter.
    for (chart *o = list; o; o = o->next) {
        if (o->chkind == CHK_CHART && o->k.chgraf.g) {
            o->k.chgraf.g->copylink = nullptr;
            o->k.chgraf.g->filenr = s16(*counter);
            (*counter)--;
        }
        if (o->chkind == CHK_GROUP) number(o->k.members, counter);
    }
}

void freegraf(graf *g) {
    if (!g) return;
    // owners counts the objects besides this one, so 0 marks the last. For two objects sharing a
    // record it goes from 1 to 0 at the first call, and the second call frees.
    if (g->owners) {  // another object still shows it
        g->owners--;
        return;
    }
    if_free(&g->series);
    vxfree(g);
}

}  // namespace

void chnumbergraphs(chart *list, u16 *counter) { number(list, counter); }

namespace {
void sorted(chart *list, bool rows, s32 first, s32 a1, s32 a2, const u16 *from, s32 n, std::vector<graf *> *done) {
    for (chart *o = list; o; o = o->next) {
        if (o->chkind == CHK_GROUP) sorted(o->k.members, rows, first, a1, a2, from, n, done);
        graf *g = o->chkind == CHK_CHART ? o->k.chgraf.g : nullptr;
        // A record shown by several objects, in groups or not, must be passed on once, or its
        // series would be rearranged twice.
        if (!g || std::find(done->begin(), done->end(), g) != done->end()) continue;
        done->push_back(g);
        seriessorted(g, rows, first, a1, a2, from, n);
    }
}
} // namespace

void chsorted(chart *list, bool rows, s32 first, s32 a1, s32 a2, const u16 *from, s32 n) {
    std::vector<graf *> done;
    sorted(list, rows, first, a1, a2, from, n, &done);
}

// Frees a list with what its objects own, and groups through recursion. An empty list is allowed.
void chlistfree(chart *o) {
    while (o) {
        chart *next = o->next;
        // The cleared bit is masked off, since a cleared object still owns its data.
        switch (o->chkind & ~CHK_CLEARED) {
        case CHK_CHART: freegraf(o->k.chgraf.g); break;
        case CHK_POLYGON: if_free(&o->k.chpoly.points); break;
        case CHK_PICTURE: WNFreePicture(&o->k.pict); break;
        case CHK_GROUP: chlistfree(o->k.members); break;
        case CHK_CONTROL: case CHK_FIELD: CTRemove(nullptr, o->k.control); break;
        default: break;
        }
        vxfree(o);
        o = next;
    }
}

void chfree(wsrec *ws) {
    if (!ws) return;
    chlistfree(ws->objs);
    ws->objs = nullptr;
}
