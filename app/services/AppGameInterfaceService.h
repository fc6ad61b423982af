#pragma once

#include "AppServiceSlot.h"

// The in-game interface's caches.
class AppGameInterfaceService : public AppServiceSlot<AppGameInterfaceService>
{
public:
    virtual ~AppGameInterfaceService() = default;

    virtual void FreeGameFontCache() {}
};
