// Fuzz target: a provider's 264-byte answer decoded into a value.
#include <cstdlib>
#include <cstring>

#include "engine/errval.h"
#include "engine/valstack.h"
#include "shell/xfcn.h"

// Pads a short input with zeros, decodes it and demands the same bytes back from the encoder. The
// value made from it must be a string, number or error, with a string's length equal to byte 4 and
// the string stack level unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    u8 msg[XF_MSGSIZE] = {};
    memcpy(msg, data, size < sizeof msg ? size : sizeof msg);
    xfcnmsg m;
    xfcndecode(msg, &m);
    u8 again[XF_MSGSIZE];
    xfcnencode(&m, again);
    if (memcmp(msg, again, sizeof msg) != 0) abort();
    valrec r{};
    u32 level = strlevel;
    xfcnresult(&m, &r);
    if (r.type == VT_STRING) {
        clstr t = vstext(&r);
        if (t[0] != msg[4] || strlevel != level) abort();
    } else if (r.type != VT_NUMBER && r.type != VT_ERROR) {
        abort();
    }
    return 0;
}
