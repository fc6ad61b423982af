#pragma once

#include "AppServiceSlot.h"

// Configuration containers, asset specs and interface texts, as start-up and
// shutdown use them.
class AppContainerService : public AppServiceSlot<AppContainerService>
{
public:
    virtual ~AppContainerService() = default;

    // The shared null chunk, made before any thread asks for a missing tag.
    virtual void CreateContainerNullChunk() {}
    // The spec factories of every asset kind, registered in order.
    virtual void RegisterSpecFactories() {}
    // The stored interface language applied.
    virtual void ApplyStoredLanguage() {}
    virtual void FreeInterfaceTexts() {}
};
