#pragma once

#include "AppServiceSlot.h"

using AppScriptWarningFunction = void (*)(const char* format, ...);

// The script runtime: where its warnings go, and its natives at shutdown.
class AppScriptService : public AppServiceSlot<AppScriptService>
{
public:
    virtual ~AppScriptService() = default;

    virtual void InstallScriptWarningHook(AppScriptWarningFunction /*hook*/) {}
    virtual void ClearScriptNatives() {}
};
