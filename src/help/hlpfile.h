// Layout of the help file "VrlxHelp" and its kin: shared by the reader and
// the compiler (tools/mkhelp), which must agree byte for byte.
//
// All numbers are little-endian; positions are byte offsets from the start
// of the file. The header is 124 bytes: the signature, then pairs of u32
// {position, count or size} at the offsets below. The pairs at 20, 68, 84
// and 108 are not read and are written as zero.
#pragma once
#include "lib/vxtypes.h"

inline constexpr char HLP_SIGNATURE[] = "VRLXVXHP01b1";
enum : u32 {
  HLP_SIGLEN = 12,
  HLP_HEADER = 124,

  // Header fields (position, then count or size).
  HH_FONTS = 12,     // font table; count of fonts
  HH_UNREAD1 = 20,
  HH_TOC = 28,       // contents; count of topics
  HH_IDXREFS = 36,   // index topic references; count
  HH_IDX2 = 44,      // second-level index entries; count
  HH_IDX1 = 52,      // first-level index entries; count
  HH_CMDS = 60,      // command entries; count
  HH_UNREAD2 = 68,
  HH_HEADRUNS = 76,  // heading runs; count
  HH_UNREAD3 = 84,
  HH_IDXSTRS = 92,   // index strings; size in bytes
  HH_CMDSTRS = 100,  // command strings; size in bytes
  HH_UNREAD4 = 108,
  HH_TOCSTRS = 116,  // contents strings; size in bytes

  // Entry sizes.
  HLP_TOCSIZE = 32,
  HLP_RUNSIZE = 12,
  HLP_IDXSIZE = 16,
  HLP_REFSIZE = 8,
  HLP_CMDSIZE = 8,
  HLP_RELSIZE = 8,

  // The viewer keeps counts, run starts and lengths and topic numbers in
  // signed 16-bit fields: nothing may go beyond this.
  HLP_MAX16 = 32767,
};

// Contents entry (32 bytes): offset: field.
//   0 u32 title offset in the contents strings
//   4 u32 byte offset of the title's first run in the heading-run table
//   8 u32 position of the topic text
//  12 u32 position of the body runs
//  16 u32 topic number (the contents index)
//  20 u16 heading runs, 22 u16 body runs
//  24 u32 position of the related-topic list
//  28 u8 outline level, 29 u8 related topics, 30-31 not read
// Run (12 bytes): u32 colour, u8 font, u8 size, u8 style, u8 unread,
//   i16 start, i16 length.
// Index entry (16 bytes): u32 name offset (NUL-ended, index strings), u32
//   byte offset of its references, u32 byte offset of its sub-entries, i16
//   references, i16 sub-entries.
// Index reference (8 bytes): u32 topic, i16 anchor position (-1: none), 2
//   bytes unread.
// Command entry (8 bytes): u32 name offset (length-prefixed, command
//   strings), u32 topic. Sorted by cwistrcmp.
// Related entry (8 bytes): u32 position of its length-prefixed name, u32
//   topic.

// Text codes of a topic body.
enum : uchar {
  HT_END = 0x00,   // end of a paragraph
  HT_ESC = 0x1B,   // "BUL" c, "NUM", or a three-character table code
  HT_TAB = 0x09,   // a table cell follows
  HT_DEL = 0x7F,   // after space and NUL: the end of the text
};

// Compares two length-prefixed texts ignoring case (through c_upper) and
// the characters of the blank class (c_info bit 0x40: space, tab, line feed,
// carriage return, no-break space), also trailing ones. When only one text
// runs out, it sorts first. The command table of a help file is sorted by
// it and searched with it.
s32 cwistrcmp(clstr a, clstr b);
