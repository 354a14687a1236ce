// Loading a topic: its title, text, font runs and related topics.
#include <cstring>

#include "help/help.h"
#include "help/hpview.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {

enum : u16 { ERR_HLPOPEN = 300, ERR_HLPBAD = 301, ERR_NOTHELP = 314, HLP_FILETYPE = 4 };

inline u16 le16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }
inline u32 le32(const u8 *p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// A zero-length read succeeds without touching the file, so an empty text needs no valid position.
bool readat(fcb *f, u32 pos, void *buf, u32 n) {
    if (n == 0) return true;
    return FLSetPos(f, s32(pos)) == FL_OK && FLRead(f, buf, n) == FL_OK;
}

// Runs made 1-based; their text's length in *len. The runs must follow each
// other and name fonts of the table.
bool takeruns(hlprec *h, hlprun *runs, u16 n, s32 *len) {
    u32 total = 0;
    // The check runs on the starts as decoded, before the shift to 1-based. Running this twice
    // over the same runs would shift them twice, so callers pass freshly loaded ones. With n 0 the
    // length is 0.
    if (n && !hpcheckruns(runs, n, h->nfonts, &total)) return false;
    for (u16 i = 0; i < n; ++i) runs[i].start = s16(runs[i].start + 1);
    *len = s32(total);
    return true;
}

// Reads the body runs, text and related list of entry e from the open file.
bool readbody(hlprec *h, const hlptoc &e) {
    fcb *f = &h->hfcb;
    if (e.nbodyruns) {
        u32 bytes = u32(e.nbodyruns) * HLP_RUNSIZE;
        u8 *raw = static_cast<u8 *>(erralloc(bytes));
        if (!raw) return false;
        bool ok = readat(f, e.bodyruns, raw, bytes);
        if (ok) {
            // The array goes straight into the record, so a later failure leaves it for
            // hpfreetpcinfo to release. Only the raw buffer is freed here.
            h->tpcbodyruns = static_cast<hlprun *>(erralloc(u32(e.nbodyruns) * sizeof(hlprun)));
            ok = h->tpcbodyruns != nullptr;
        }
        if (ok) {
            for (u16 i = 0; i < e.nbodyruns; ++i) hpdecoderun(raw + u32(i) * HLP_RUNSIZE, &h->tpcbodyruns[i]);
            h->ntpcbodyruns = e.nbodyruns;
        }
        if_free(&raw);
        if (!ok) return false;
    }
    s32 len = 0;
    if (!takeruns(h, h->tpcbodyruns, h->ntpcbodyruns, &len)) return false;
    // The text is 1-based like its runs: characters stand at 1 to len, which leaves byte 0 and one
    // byte past the end.
    h->text = static_cast<uchar *>(erralloc(u32(len) + 2));
    if (!h->text) return false;
    h->textlen = len;
    if (!readat(f, e.text, h->text + 1, u32(len))) return false;
    if (e.nrelated == 0) return true;
    u32 bytes = u32(e.nrelated) * HLP_RELSIZE;
    u8 *raw = static_cast<u8 *>(erralloc(bytes));
    if (!raw) return false;
    bool ok = readat(f, e.related, raw, bytes);
    if (ok) {
        h->related = static_cast<hlprel *>(erralloc(u32(e.nrelated) * sizeof(hlprel)));
        h->relnames = static_cast<lstr *>(erralloc(u32(e.nrelated) * sizeof(lstr)));
        ok = h->related && h->relnames;
    }
    if (ok) {
        // The count is set once both arrays exist, because hpfreetpcinfo uses it to walk relnames.
        h->nrelated = e.nrelated;
        for (u16 i = 0; i < e.nrelated; ++i) hpdecoderel(raw + u32(i) * HLP_RELSIZE, &h->related[i]);
    }
    if_free(&raw);
    if (!ok) return false;
    // The names follow one another from the first entry's name position.
    if (FLSetPos(f, s32(h->related[0].name)) != FL_OK) return false;
    for (u16 i = 0; i < h->nrelated; ++i) {
        // A related topic outside the contents fails the whole load, so the pop-down's entries can
        // index the contents table.
        if (h->related[i].topic >= h->ntopics) return false;
        u8 n = 0;
        if (FLRead(f, &n, 1) != FL_OK) return false;
        // A name is a length byte followed by up to 255 characters, hence n + 1 bytes.
        lstr s = static_cast<lstr>(erralloc(u32(n) + 1));
        if (!s) return false;
        h->relnames[i] = s;
        s[0] = n;
        if (n && FLRead(f, s + 1, n) != FL_OK) return false;
    }
    return true;
}

// The title and its runs, from the tables read with the file.
bool readtitle(hlprec *h, const hlptoc &e) {
    u16 n = e.nheadruns;
    u32 first = e.headruns / HLP_RUNSIZE;
    // The byte offset has become an index into the head runs. Subtracting instead of adding keeps
    // the test from wrapping: of 10 runs, first 8 leaves room for 2, so n 3 fails. A title without
    // runs fails too.
    if (!n || first > h->nheadruns || n > h->nheadruns - first) return false;
    h->tpcheadruns = static_cast<hlprun *>(erralloc(u32(n) * sizeof(hlprun)));
    if (!h->tpcheadruns) return false;
    // The runs are copied because takeruns changes them, and the file's table must serve the next
    // visit to this topic unchanged.
    memcpy(h->tpcheadruns, h->headruns + first, n * sizeof(hlprun));
    h->ntpcheadruns = n;
    s32 len = 0;
    if (!takeruns(h, h->tpcheadruns, n, &len)) return false;
    // Summed in 64 bits, so a large title offset cannot wrap past the check.
    if (u64(e.title) + u64(len) > h->tocstrsize) return false;
    h->title = static_cast<uchar *>(erralloc(u32(len) + 2));
    if (!h->title) return false;
    h->titlelen = len;
    if (len) memcpy(h->title + 1, h->tocstrs + e.title, size_t(len));
    return true;
}

}  // namespace

// Callers release the topic before hpdotopic, which releases it again, so this must work on a
// record already emptied. The names go before the array that holds them and before their count is
// reset.
void hpfreetpcinfo(hlprec *h) {
    formerr(h, h->nlines);
    if_free(&h->title);
    h->titlelen = 0;
    if_free(&h->tpcheadruns);
    h->ntpcheadruns = 0;
    if_free(&h->text);
    h->textlen = 0;
    if_free(&h->tpcbodyruns);
    h->ntpcbodyruns = 0;
    if (h->relnames) {
        for (u16 i = 0; i < h->nrelated; ++i) if_free(&h->relnames[i]);
    }
    if_free(&h->relnames);
    if_free(&h->related);
    h->nrelated = 0;
    h->curtopic = -1;
    h->target = -1;
}

// The old topic is released before the new one is checked. A failed load closes the window and
// with it the record, so after a 0 the caller must not use the record again.
u16 hpdotopic(s16 topic, s16 anchor, wind *w) {
    hlprec *h = hpashelp(w);
    if (!h) {
        error(ERR_NOTHELP);
        return 0;
    }
    hpfreetpcinfo(h);
    if (topic < 0 || topic >= s32(h->ntopics) || !h->filename) {
        error(ERR_HLPBAD);
        hpclosewindow(w);
        return 0;
    }
    if (FLSetFCB(&h->hfcb, h->filename, HLP_FILETYPE, FLM_READ) != FL_OK || FLOpen(&h->hfcb) != FL_OK) {
        FLFreeFCB(&h->hfcb);
        error(ERR_HLPOPEN);
        error(ERR_HLPBAD);
        hpclosewindow(w);
        return 0;
    }
    const hlptoc &e = h->toc[topic];
    h->curtopic = topic;
    bool ok = readbody(h, e) && readtitle(h, e);
    FLFreeFCB(&h->hfcb);
    // The file is released before layout. The pop-down is filled first because its widest title
    // sets relwidth, which fitting the bar depends on.
    ok = ok && hpfillrelated(h) && hpformat(h, anchor);
    if (!ok) {
        error(ERR_HLPBAD);
        hpclosewindow(w);
        return 0;
    }
    return 1;
}
