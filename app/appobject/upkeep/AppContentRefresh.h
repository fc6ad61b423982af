#pragma once

#include <cstdint>

// The content refresh request between the asset database's event callback
// (its own threads) and the application's main-thread step. The request is a
// flag and a stamp on the application clock, both atomic.
//
// A request is acted on by the next step whatever its age: a main thread that
// was blocked for a while must still refresh the lists once it runs again,
// rather than leave them stale until some later change.
class AppContentRefresh
{
public:
    // Records a request stamped with the application clock.
    static void Request(double applicationClock);
    // The main-thread step: true (and the request cleared) when one was set.
    static bool TakeRequest();
    static bool IsRequested();
    // The stamp of the last request, 0 before any.
    static double RequestStamp();
    static void ResetForTests();
};

// Database event bits the application reacts to.
constexpr uint32_t kAppEventRecordsChanged = 0x3;   // bits 0 and 1
constexpr uint32_t kAppEventRepairCheck = 0x10;     // bit 4
constexpr uint32_t kAppEventAccountChanged = 0x40;  // bit 6
constexpr uint32_t kAppEventPatchPrompt = 0x80;     // bit 7
constexpr uint32_t kAppEventNotForGameWindows = 0x140;

// The event word that open game windows receive: bits 6 and 8 cleared; 0
// means nothing is forwarded.
uint32_t AppGameWindowEventFlags(uint32_t flags);
