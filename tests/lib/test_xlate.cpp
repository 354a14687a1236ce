// Translation between the internal (Mac Roman) and external (ISO 8859-1)
// character sets, checked against the system's iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"

namespace {

// One byte through iconv; -1 when the target set has no such character.
int iconv_byte(const char *to, const char *from, int b) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return -2;
  char in[1] = {char(b)}, out[8];
  char *ip = in, *op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1) || op - out != 1) return -1;
  return uchar(out[0]);
}

// The internal code a text byte reads as: the table's, a Windows-1252
// letter at 0x80-0x9F where the internal set holds it (iconv's MACINTOSH has
// the euro sign at 219, the currency sign here), else the placeholder 240.
int text_internal(int e) {
  if (ecs2wcs[e] || !e) return ecs2wcs[e];
  int m = e >= 0x81 && e < 0xA0 ? iconv_byte("MACINTOSH", "CP1252", e) : -1;
  return m >= 0 ? m : 240;
}

class Xlate : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_errors();
    vxfailalloc(-1);
    freetransbuf();
    ASSERT_EQ(inittransbuf(), 1);
  }
  void TearDown() override {
    vxfailalloc(-1);
    freetransbuf();
    reset_errors();
  }
};

TEST_F(Xlate, ExternalToInternalAgainstIconv) {
  ASSERT_NE(iconv_byte("MACINTOSH", "ISO-8859-1", 'A'), -2) << "iconv lacks MACINTOSH";
  // Rows where the table deliberately differs from iconv.
  const std::map<int, int> own = {
      {164, 219},  // currency sign: code 219 here, the euro sign in iconv
      {166, 124},  // broken bar: vertical bar
      {173, 208},  // soft hyphen: en dash
      {240, 182},  // small eth: partial differential
  };
  std::set<int> unmapped;
  for (int e = 128; e <= 159; e++) unmapped.insert(e);
  for (int e : {178, 179, 185, 188, 189, 190, 208, 215, 221, 222, 253, 254}) unmapped.insert(e);

  for (int e = 0; e < 256; e++) {
    int m = iconv_byte("MACINTOSH", "ISO-8859-1", e);
    if (own.count(e)) {
      EXPECT_EQ(m, -1) << "iconv maps " << e;
      EXPECT_EQ(ecs2wcs[e], own.at(e)) << "external " << e;
    } else if (m >= 0) {
      EXPECT_EQ(ecs2wcs[e], m) << "external " << e;
      EXPECT_EQ(wcs2ecs[m], e) << "internal " << m;  // the shared part is one-to-one
      EXPECT_FALSE(unmapped.count(e)) << e;
    } else {
      EXPECT_TRUE(unmapped.count(e)) << "iconv cannot map " << e;
      EXPECT_EQ(ecs2wcs[e], 0) << "external " << e;
    }
  }
}

// Texts written in Windows-1252: the letters at 0x80-0x9F that the internal
// set holds are read as those letters, the others as the placeholder (240).
TEST_F(Xlate, WindowsLettersOfTextsAgainstIconv) {
  ASSERT_NE(iconv_byte("MACINTOSH", "CP1252", 0x85), -2) << "iconv lacks CP1252";
  int kept = 0;
  for (int e = 0x80; e < 0xA0; e++) {
    // iconv's MACINTOSH has the euro sign at 219, the currency sign here.
    int m = e == 0x80 ? -1 : iconv_byte("MACINTOSH", "CP1252", e);
    uchar b[2] = {uchar(e), uchar('x')};
    const uchar *w = ecchars2wcchars(b, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], m >= 0 ? m : 240) << "external " << e;
    EXPECT_EQ(w[1], 'x');
    kept += m >= 0;
  }
  EXPECT_EQ(kept, 22);  // all but the euro sign, four Latin letters and the five unused codes
  // The same through a length-prefixed string; file names keep their table.
  uchar s[] = {3, 0x85, 0x93, 0x94};
  uchar d[8];
  ASSERT_NE(ecstr2wcstr(s, d), nullptr);
  EXPECT_EQ(d[1], 201);  // ellipsis
  EXPECT_EQ(d[2], 210);  // left double quotation mark
  EXPECT_EQ(d[3], 211);
  EXPECT_NE(fname_ecs2wcs[0x85], 0);
}

TEST_F(Xlate, InternalToExternalAgainstIconv) {
  const std::map<int, int> own = {
      {219, 164},  // the currency sign (iconv: the euro sign, which ISO lacks)
      {165, 183}, {208, 173}, {209, 45},  {210, 34},  {211, 34},  {212, 39},
      {213, 39},  {218, 47},  {220, 60},  {221, 62},  {226, 44},  {227, 34},
      {245, 105}, {246, 94},  {247, 126}, {250, 183},
  };
  int placeholders = 0;
  for (int m = 0; m < 256; m++) {
    int e = iconv_byte("ISO-8859-1", "MACINTOSH", m);
    if (own.count(m)) {
      EXPECT_EQ(e, -1) << "iconv maps " << m;
      EXPECT_EQ(wcs2ecs[m], own.at(m)) << "internal " << m;
    } else if (e >= 0) {
      EXPECT_EQ(wcs2ecs[m], e) << "internal " << m;
    } else {
      EXPECT_EQ(wcs2ecs[m], 164) << "internal " << m;
      placeholders++;
    }
  }
  EXPECT_GT(placeholders, 20);
}

TEST_F(Xlate, DisplayTableShowsControlCharacters) {
  for (int m = 0; m < 256; m++) {
    int want = wcs2ecs[m];
    if (m == 9)
      want = 32;
    else if (m < 32 || m == 127)
      want = 164;
    EXPECT_EQ(display_wcs2ecs[m], want) << "internal " << m;
  }
  EXPECT_EQ(wcs2ecs[9], 9);
  EXPECT_EQ(wcs2ecs[7], 7);
}

TEST_F(Xlate, TranslatingInPlace) {
  // External to internal: every byte; unmapped ones (not NUL) become 240.
  uchar buf[256];
  for (int i = 0; i < 256; i++) buf[i] = uchar(i);
  ec2wc(buf, 256);
  for (int i = 0; i < 256; i++) EXPECT_EQ(buf[i], text_internal(i)) << i;
  struct {
    int in, out, display;
  } cases[] = {{142, 233, 0}, {240, 164, 0}, {210, 34, 0}, {210, 34, 1},
               {9, 9, 0},     {9, 32, 1},    {7, 7, 0},    {7, 164, 1}};
  for (auto k : cases) {
    uchar b[3] = {uchar(k.in), 'x', 0};
    wc2ec(b, 1, u16(k.display));
    EXPECT_EQ(b[0], k.out) << k.in << " display " << k.display;
    EXPECT_EQ(b[1], 'x');  // only n bytes
  }
  uchar e[2] = {233, 215};
  ec2wc(e, 2);
  EXPECT_EQ(e[0], 142);
  EXPECT_EQ(e[1], 240);
}

TEST_F(Xlate, SharedBufferGrowsAndNeverShrinks) {
  EXPECT_EQ(wcbuflen, 256u);
  std::vector<uchar> big(1000, 233);
  uchar *r = ecchars2wcchars(big.data(), 1000);
  ASSERT_EQ(r, wctransbuf);
  EXPECT_EQ(wcbuflen, 1001u);
  EXPECT_EQ(r[999], 142);
  EXPECT_EQ(r[1000], 0);
  r = wcchars2ecchars(big.data(), 10, 0);
  EXPECT_EQ(wcbuflen, 1001u);
  EXPECT_EQ(r[9], 200);  // internal 233 is E grave
  EXPECT_EQ(r[10], 0);
  EXPECT_EQ(FLTranslateText(big.data(), 3), wctransbuf);
  EXPECT_EQ(wctransbuf[2], 142);

  uchar s[4] = {3, 'a', 233, 7};
  uchar *d = ecstr2wcstr(s, nullptr);
  ASSERT_EQ(d, wctransbuf);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[2], 142);
  EXPECT_EQ(d[4], 0);
  uchar dest[LSTR_BUF];
  EXPECT_EQ(wcstr2ecstr(s, dest, 1), dest);
  EXPECT_EQ(dest[0], 3);
  EXPECT_EQ(dest[2], wcs2ecs[233]);
  EXPECT_EQ(dest[3], 164);
}

TEST_F(Xlate, ResultOfTheSharedBufferCanBeTranslatedAgain) {
  // A 255-character string needs 257 bytes with its NUL: the buffer grows
  // while the source lies in it.
  uchar s[LSTR_BUF];
  s[0] = 255;
  for (int i = 1; i <= 255; i++) s[i] = uchar(i);
  uchar *a = ecstr2wcstr(s, nullptr);
  ASSERT_NE(a, nullptr);
  uchar *b = wcstr2ecstr(a, nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 255);
  for (int i = 1; i <= 255; i++) {
    EXPECT_EQ(b[i], wcs2ecs[text_internal(i)]) << i;
  }
  EXPECT_EQ(b[256], 0);

  // Bytes from inside the buffer, growing it.
  uchar *c = ecchars2wcchars(wctransbuf + 1, 2000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(wcbuflen, 2001u);
}

TEST_F(Xlate, BufferThatCannotGrowIsKept) {
  uchar *before = wctransbuf;
  std::vector<uchar> big(5000, 'a');
  vxfailalloc(0);
  EXPECT_EQ(ecchars2wcchars(big.data(), 5000), nullptr);
  EXPECT_EQ(cerror, 21);
  EXPECT_EQ(wctransbuf, before);
  EXPECT_EQ(wcbuflen, 256u);
  vxfailalloc(-1);
  uchar s[3] = {2, 'o', 'k'};
  EXPECT_EQ(ecstr2wcstr(s, nullptr), before);  // still usable
  EXPECT_EQ(expandtransbuf(0xFFFFFFFFu), nullptr);
}

TEST_F(Xlate, FileNamesRoundTripEveryByte) {
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(fname_wcs2ecs[fname_ecs2wcs[i]], i) << "external " << i;
    EXPECT_EQ(fname_ecs2wcs[fname_wcs2ecs[i]], i) << "internal " << i;
  }
  // Same as the plain translation wherever that is one-to-one.
  int shared = 0;
  for (int e = 0; e < 256; e++) {
    int m = ecs2wcs[e];
    if ((m || e == 0) && wcs2ecs[m] == e) {
      EXPECT_EQ(fname_ecs2wcs[e], m) << e;
      shared++;
    }
  }
  EXPECT_GE(shared, 128 + 70);
  EXPECT_EQ(fname_ecs2wcs[173], 208);  // soft hyphen and en dash
  EXPECT_EQ(fname_ecs2wcs[240], 182);  // eth shows as in the plain table
  EXPECT_EQ(fname_ecs2wcs['/'], '/');

  // Every byte, both ways, through the operations.
  uchar ext[256], in[256];
  for (int i = 0; i < 256; i++) ext[i] = in[i] = uchar(i);
  fname_ec2wc(ext, 256);
  fname_wc2ec(ext, 256);
  fname_wc2ec(in, 256);
  fname_ec2wc(in, 256);
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(ext[i], i);
    EXPECT_EQ(in[i], i);
  }
  uchar name[LSTR_BUF], back[LSTR_BUF];
  name[0] = 255;
  for (int i = 1; i <= 255; i++) name[i] = uchar(i);
  uchar *w = fnamestr2wcstr(name, nullptr);
  ASSERT_EQ(w, wctransbuf);
  fnamestr2ecstr(w, back);
  EXPECT_EQ(std::memcmp(name, back, 256), 0);
}

}  // namespace
