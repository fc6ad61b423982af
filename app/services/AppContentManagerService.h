#pragma once

#include "AppServiceSlot.h"
#include "net/CXTCPServerDaemon.h"

#include <memory>

class CXStreamTCP;

// The content manager: its windows, thumbnails and command sessions.
class AppContentManagerService : public AppServiceSlot<AppContentManagerService>
{
public:
    virtual ~AppContentManagerService() = default;

    virtual void CloseContentWindows() {}
    virtual void StopContentThumbnails() {}
    // A session of the local command endpoint for an accepted connection;
    // null serves nothing (the connection is closed).
    virtual std::unique_ptr<CXTCPServerDaemon::Endpoint> MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                            std::unique_ptr<CXStreamTCP> stream);
};
