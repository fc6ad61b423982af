#pragma once

#include <cstdint>

// An integer box: four signed 32-bit values in stored order and an empty
// flag. Typed data store an empty box as four zeros.
struct Box2i
{
    int32_t values[4] = {0, 0, 0, 0};
    bool empty = true;
};
