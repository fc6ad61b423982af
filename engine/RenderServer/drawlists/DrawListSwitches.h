#pragma once

#include <cstdint>
#include <string>

namespace E2 {

// The process-wide table of named draw-list switches: each list kind (and
// each bucket of the client and alpha lists) registers its name at server
// start and draws nothing while its switch is off. Every switch starts on.
// Registering a name already present gives its existing index, so a second
// server start in one process keeps every list on. Written at start-up,
// read by the draw thread.
class DrawListSwitches
{
public:
    static int32_t Register(const char* name);
    // -1 when absent.
    static int32_t Find(const char* name);
    // -1 or an index out of range reads as off.
    static bool IsOn(int32_t index);
    static void Set(int32_t index, bool on);
    static int32_t Count();
    static std::string NameOf(int32_t index);
    // Registers the names of every list kind in their start-up order: alpha,
    // decal, depth, opaque, client, pre-pass, terrain.
    static void RegisterListNames();
};

} // namespace E2
