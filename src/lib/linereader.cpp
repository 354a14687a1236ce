// Sequential line reader. See linereader.h.
#include "lib/linereader.h"

#include <cstring>

#include "lib/ustr.h"
#include "lib/xlate.h"

u16 openseq(seqfcb *s) {
  s->buffer = static_cast<uchar *>(erralloc(SEQ_BUFSIZE));
  s->size = s->buffer ? u32(SEQ_BUFSIZE) : 0u;
  s->cursor = s->buffer;
  s->endflag = s->carried = s->skiplf = s->utf8 = s->bom = 0;
  s->lost = 0;
  if (!s->buffer) return 0;
  if (FLOpen(&s->file) == FL_OK && rewindseq(s)) return 1;
  u32 st = fstatus;
  FLClose(&s->file);
  fstatus = st;
  if_free(&s->buffer);
  s->size = 0;
  s->cursor = nullptr;
  return 0;
}

u16 rewindseq(seqfcb *s) {
  if (!s->buffer) return 0;
  s->buffer[0] = 0;
  s->cursor = s->buffer;
  s->endflag = s->carried = s->skiplf = 0;
  return FLSetPos(&s->file, 0) == FL_OK ? 1 : 0;
}

u16 sequtf8(seqfcb *s) {
  s->utf8 = s->bom = 0;
  if (!s->buffer || !rewindseq(s)) return 0;
  utf8scan scan;
  bool first = true;
  for (;;) {
    const u32 st = FLRead(&s->file, s->buffer, SEQ_BLOCK);
    const u32 got = factual;
    if (st != FL_OK && st != FL_EOF) {
      scan.valid = false;
      break;
    }
    if (first && got >= 3 && s->buffer[0] == 0xEF && s->buffer[1] == 0xBB && s->buffer[2] == 0xBF) s->bom = 1;
    first = false;
    utf8feed(&scan, s->buffer, got);
    if (st == FL_EOF || got == 0 || !scan.valid) break;
  }
  if (!rewindseq(s)) return 0;
  s->utf8 = utf8text(scan) ? 1 : 0;
  s->bom = s->utf8 ? s->bom : 0;
  return s->utf8;
}

void closeseq(seqfcb *s) {
  if_free(&s->buffer);
  s->size = 0;
  s->cursor = nullptr;
  FLClose(&s->file);
}

namespace {

// Ends the reading: st is kept for later calls when it is an error.
uchar *stop(seqfcb *s, u32 st) {
  if (st == FL_OK) st = FL_EOF;
  fstatus = st;
  factual = 0;
  s->buffer[0] = 0;
  s->cursor = s->buffer;
  s->carried = 0;
  s->endflag = static_cast<u16>(st);
  return nullptr;
}

// A UTF-8 file's line decoded in place (it only shrinks).
uchar *decoded(seqfcb *s, uchar *line) {
  s->lost = 0;
  if (!s->utf8) return line;
  const uchar *from = line;
  if (s->bom) {
    s->bom = 0;
    if (line[0] == 0xEF && line[1] == 0xBB && line[2] == 0xBF) from += 3;
  }
  utf8towc(from, u32(strlen(reinterpret_cast<const char *>(from))), line, &s->lost);
  return line;
}

}  // namespace

uchar *readseq(seqfcb *s) {
  fstatus = FL_OK;
  factual = 0;
  if (!s->buffer || !s->cursor) {
    fstatus = FL_FAIL;
    return nullptr;
  }
  if (s->endflag > FL_EOF) return stop(s, s->endflag);
  size_t linelen = 0;  // the bytes of the line before its end
  for (;;) {
    // 1: the end of the line from the cursor.
    uchar *line = s->cursor;
    uchar *p = line;
    for (;;) {
      // Straight to the next line end, end-of-file mark or NUL.
      p += std::strcspn(reinterpret_cast<const char *>(p), "\n\r\x1a");
      linelen = size_t(p - line);
      uchar c = *p;
      if (c == '\n') {
        *p++ = 0;
        break;
      }
      if (c == '\r') {
        *p++ = 0;
        if (*p == '\n') {
          p++;
        } else if (*p == 0 && s->endflag == 0) {
          // The block ends in this CR: an LF may start the next one.
          s->skiplf = 1;
        }
        break;
      }
      if (c == 26) {
        *p = 0;
        s->endflag = FL_EOF;
        p = nullptr;
        break;
      }
      if (c == 0) {
        p = nullptr;
        break;
      }
      p++;
    }
    if (p) {
      if (linelen > SEQ_MAXLINE) return stop(s, FL_LONGLINE);
      s->cursor = p;
      fstatus = FL_OK;
      factual = static_cast<u32>(p - line);
      return decoded(s, line);
    }

    // 2: refill.
    size_t left = strlen(reinterpret_cast<char *>(line));
    if (left > 0 && s->endflag) {
      // The last line, without a line end.
      s->cursor = line + left;
      factual = static_cast<u32>(left);
      fstatus = FL_EOF;
      return decoded(s, line);
    }
    memmove(s->buffer, line, left);
    s->carried = static_cast<u32>(left);
    if (left > SEQ_MAXLINE) return stop(s, FL_LONGLINE);
    if (s->endflag) return stop(s, FL_EOF);
    if (left + SEQ_BLOCK / 2 >= s->size) {
      // A long line: the buffer doubles (without a report of its own:
      // the line's refusal tells).
      const u32 want = s->size * 2;
      void *q = alloc(want);
      if (!q) return stop(s, FL_LONGLINE);
      memcpy(q, s->buffer, left);
      vxfree(s->buffer);
      s->buffer = static_cast<uchar *>(q);
      s->size = want;
      line = s->buffer;
    }
    u32 st = FLRead(&s->file, s->buffer + left, s->size - 1 - static_cast<u32>(left));
    u32 got = factual;
    if (st != FL_OK && st != FL_EOF) return stop(s, st);
    if (got == 0) {
      if (left == 0) return stop(s, FL_EOF);
      s->endflag = FL_EOF;  // the carried line is the last
      s->buffer[left] = 0;
      s->cursor = s->buffer;
      continue;
    }
    s->endflag = static_cast<u16>(st);
    uchar *data = s->buffer + left;
    data[got] = 0;
    s->cursor = s->buffer;
    if (memchr(data, 0, got)) return stop(s, FL_NULBYTE);
    if (s->skiplf) {
      // Only a block read right after the CR can start with its LF.
      s->skiplf = 0;
      if (left == 0 && data[0] == '\n') s->cursor++;
    }
  }
}
