// The stored form of a control written to and read from memory.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "controls/controls.h"
#include "files/native.h"
#include "files/serial.h"

namespace ctstored {

typedef std::vector<u8> Bytes;

inline Bytes write(ctrl *c) {
    Bytes sink;
    static u8 buf[SAVEBUF_SIZE];
    files_save_to_memory(&sink, buf, sizeof buf);
    u16 ok = CTWrite(c);
    files_save_flush();
    files_save_to_memory(nullptr, nullptr, SAVEBUF_SLACK);
    EXPECT_TRUE(ok);
    return sink;
}

inline ctrl *read(const Bytes &b) {
    files_read_from_memory(b.data(), u32(b.size()));
    ctrl *c = CTRead();
    files_read_end();
    return c;
}

}  // namespace ctstored
