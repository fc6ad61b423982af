#pragma once

#include "AppServiceSlot.h"
#include "text/CXString.h"

// The validation definitions, read from the resource folder.
class AppValidationService : public AppServiceSlot<AppValidationService>
{
public:
    virtual ~AppValidationService() = default;

    virtual bool LoadValidationDefinitions(const CXString& /*resourceFolder*/) { return true; }
    virtual void FreeValidationDefinitions() {}
};
