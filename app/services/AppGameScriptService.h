#pragma once

#include "AppServiceSlot.h"

// The game's script classes as shutdown needs them.
class AppGameScriptService : public AppServiceSlot<AppGameScriptService>
{
public:
    virtual ~AppGameScriptService() = default;

    // Online-access objects of scripts stopped before the network goes.
    virtual void ForceShutdownOnlineAccess() {}
};
