#pragma once

#include "AppServiceSlot.h"

// The in-game interface: what start-up readies for it and its caches.
class AppGameInterfaceService : public AppServiceSlot<AppGameInterfaceService>
{
public:
    virtual ~AppGameInterfaceService() = default;

    // The interface fonts of "fonts/fonts.txt" and the language's font sheet;
    // start-up calls it once the interface language is known.
    virtual void LoadInterfaceFonts() {}
    // The element kinds that layout files name and layers above the element
    // framework make (statics, scroll bars, panes ...).
    virtual void RegisterLayoutElements() {}
    virtual void FreeGameFontCache() {}
};
