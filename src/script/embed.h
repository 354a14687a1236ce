// Scripts embedded in worksheet files, as the file layer writes and reads
// them.
#pragma once
#include "lib/vxtypes.h"

struct scriptrec;

typedef u16 (*scbytewriter)(const u8 *bytes, u32 count);
typedef u16 (*scbytereader)(void *dest, u32 count);

// Bytes that scwrite writes for the script (0 for none).
u32 scsize(scriptrec *s);
// Writes the script in the embedded form through the writer; 1 or 0.
u16 scwrite(scriptrec *s, scbytewriter writer);
// Reads an embedded script through the reader and stores it in *slot,
// replacing the one there. length: the stored size when the caller knows
// it (a sheet's script record), else 0 (the form gives its own length).
u16 scgetembedded(u32 length, scbytereader reader, scriptrec **slot);
