#pragma once

#include <cstdint>

// The content service client as the database sees it: a counter that moves
// whenever the client's current request ends (answered or failed) and the
// status of the last answer, 0 for success. The online layer installs its
// client here; the database layer has none of its own.
class KOBContentServiceClient
{
public:
    virtual ~KOBContentServiceClient() = default;

    virtual uint32_t GetStateCounter() = 0;
    virtual int32_t GetLastStatus() = 0;
    // The client's own step, run on the main thread while someone there
    // waits for it (a client with a thread of its own needs none).
    virtual void ServeMainThread() {}

    // The installed client must stay alive until it is removed (null).
    // Returns the previous one.
    static KOBContentServiceClient* Install(KOBContentServiceClient* client);
    static KOBContentServiceClient* Installed();
};

// Waits until the installed client's state counter moves, looking every
// 50 ms on the kernel clock; on the main thread each look serves the main
// thread and the client. True when the answer's status is 0. False at once
// with no client installed, and as soon as the program is shutting down
// (the request itself has no time limit).
bool KOBWaitForContentServiceResponse();
