// Fuzz target: the message-file reader.
#include <cstddef>
#include <cstdint>

#include "lib/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (load_messages(data, u32(size))) {
        // Asks for negative numbers too, and for numbers the loaded file may not hold.
        for (s16 n = -2; n < 200; n++) getmessage(n);
    }
    free_messages();
    return 0;
}
