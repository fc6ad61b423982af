#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

// One entry of the operation log: a group header, a message in a group, or a
// stand-alone message. Made and changed only by the log, under its lock.
struct KOBLogEntry
{
    // Texts are cut to this many bytes when made and before they are saved.
    static constexpr size_t kMaxText = 16384;

    int32_t level = 0;
    KUID kuid;
    std::string text;
    uint8_t open = 1;       // may still receive children
    int32_t serial = 0;     // the log's change serial when last changed
    uint8_t depth = 0;      // 0 for headers and stand-alone entries
    int32_t childCount = 0; // children offered, dropped ones included
};
