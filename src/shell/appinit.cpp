// Application initialisation: splitting the word lists of the commands file.
#include "shell/appinit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/fn_random.h"
#include "engine/parser.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/errors.h"
#include "script/script.h"
#include "shell/startup.h"

lstr qtrname[4];
lstr yesstring, nostring, okstring, cancelstring;
lstr ctcolornames[9];
uchar ctnone[3];

u16 splitwords(clstr text, lstr *list, int nslots) {
  u32 len = text[0];
  // A well-formed list starts with the blank before its first word; give one
  // that does not a blank of its own so that its first word is kept.
  u32 lead = (len > 0 && text[1] != ' ') ? 1 : 0;
  uchar *block = static_cast<uchar *>(errmalloc(lead + len + 1));
  if (!block) return 0;
  if (lead) block[0] = ' ';
  std::memcpy(block + lead, text + 1, len);
  u32 end = lead + len;
  block[end] = 0;  // the final NUL doubles as the empty word

  int filled = 0;
  u32 p = 0;
  while (p < end && filled < nslots) {
    // block[p] is the blank before a word; the word runs to the next blank.
    u32 q = p + 1;
    while (q < end && block[q] != ' ') {
      if (block[q] == '_') block[q] = ' ';
      q++;
    }
    block[p] = static_cast<uchar>(q - p - 1);
    list[filled++] = block + p;
    p = q;
  }
  while (filled < nslots) list[filled++] = block + end;
  if (nslots < 1) vxfree(block);
  return 1;
}

u16 loadmsgs(lstr *list, u16 n, int nslots) {
  uchar text[LSTR_BUF + 1];
  bufmess(n, text);
  return splitwords(text, list, nslots);
}

namespace {

// The six words of text 204, taken apart into their globals.
lstr words204[6];

struct wordlist {
  u16 text;
  lstr *list;
  int nslots;
};

constexpr int NLISTS = 6;
const wordlist lists[NLISTS] = {
    {TXT_MONTHS, monthname, 13},  {TXT_DAYS, dayname, 7},
    {TXT_QUARTERS, qtrname, 4},   {TXT_DTMASKS, dtmasks, NDTMASKS},
    {TXT_WORDS, words204, 6},     {TXT_COLORS, ctcolornames, 9},
};

// The block behind each list, as loadmsgs made it (tests may point a list
// at words of their own; only these blocks are ever freed).
lstr blocks[NLISTS];

void takewords204() {
  amstring = words204[0];
  pmstring = words204[1];
  yesstring = words204[2];
  nostring = words204[3];
  okstring = words204[4];
  cancelstring = words204[5];
}

}  // namespace

s32 loadwordlists() {
  for (int i = 0; i < NLISTS; i++) {
    const wordlist &w = lists[i];
    lstr fresh[NDTMASKS];  // the largest list
    if (!loadmsgs(fresh, w.text, w.nslots)) return -1;
    std::memcpy(w.list, fresh, sizeof(lstr) * w.nslots);
    if_free(&blocks[i]);  // the list loaded before
    blocks[i] = fresh[0];
  }
  uchar none[LSTR_BUF + 1];
  bufmess(TXT_NONE, none);
  ctnone[0] = none[0] ? 1 : 0;
  ctnone[1] = none[0] ? none[1] : 0;
  ctnone[2] = 0;
  takewords204();
  return 1;
}

void freewordlists() {
  for (int i = 0; i < NLISTS; i++) {
    if_free(&blocks[i]);
    std::memset(lists[i].list, 0, sizeof(lstr) * lists[i].nslots);
  }
  takewords204();
  std::memset(ctnone, 0, sizeof ctnone);
}

// ---- Application initialisation ------------------------------------------------

drcolor ctclrtab[9];
const uchar VXScriptName[] = "\x08VXScript";

namespace {

const uchar DGName[] = "\x02" "DG";

// The start-up script's record, owned here for the whole run.
scriptrec *vxscript = nullptr;

// Shows the pending error; before the program ends it goes to standard
// error too, as the box may never be seen.
void show_error(bool fatal) {
    if (fatal && cerror) {
        std::fwrite(scerrstr + 1, 1, scerrstr[0], stderr);
        std::fputc('\n', stderr);
    }
    apshowerror();
}

// The pending error of a file that was passed over is no error of the run.
void forgeterror() {
    cerror = 0;
    scerrstr[0] = 0;
}

}  // namespace

s32 apinit(clstr name) {
    const drcolor colours[9] = {redrgb, greenrgb, bluergb, blackrgb, whitergb, whitergb, cyanrgb, magentargb, yellowrgb};
    std::memcpy(ctclrtab, colours, sizeof ctclrtab);
    u32 before = errcount;
    // A damaged start-folder copy gives way to the next place.
    while (!loadcmds(name) && FLPassOver(name)) {
        forgeterror();
        before = errcount;
    }
    if (!cmdsloaded()) {
        // A file that could not be read records no error of its own.
        if (errcount == before) {
            std::string n(reinterpret_cast<const char *>(name + 1), name[0]);
            errmessage(91, n.c_str());
        }
        show_error(true);
        return 0;
    }
    seed = (long_time() | 1u) * 367293u;
    chinit();
    if (!tokbuf_init()) return -1;
    if (loadwordlists() != 1) return -1;

    if (!sccheckstack(65)) {
        show_error(true);
        return 0;
    }
    before = errcount;
    scriptrec *dg = scload(DGName, SCL_DIALOGLIB, nullptr, nullptr, nullptr);
    while ((!dg || errcount != before) && FLPassOver(DGName)) {
        forgeterror();
        before = errcount;
        dg = scload(DGName, SCL_DIALOGLIB, nullptr, nullptr, nullptr);
    }
    if (!dg || errcount != before) {
        show_error(true);
        return 0;
    }
    before = errcount;
    if (!vxscript) vxscript = static_cast<scriptrec *>(erralloc(scriptrec_size()));
    if (!vxscript) return -1;
    u16 vx = scload(VXScriptName, SCL_STARTUP, nullptr, nullptr, vxscript) ? 1 : 0;
    while (!vx && FLPassOver(VXScriptName)) {
        forgeterror();
        before = errcount;
        vx = scload(VXScriptName, SCL_STARTUP, nullptr, nullptr, vxscript) ? 1 : 0;
    }
    if (!vx || errcount != before) show_error(false);
    return 1;
}
