#pragma once

#include "memory/DynamicReferenceCount.h"

class CXString;

// The entries of one folder of an asset storage, one at a time: files and
// folders alike, as paths relative to the accessor's root. A list stands on
// its first entry when made.
class HolvarAssetFileList : public DynamicReferenceCount
{
public:
    virtual void GetCurrentPath(CXString& out) = 0;
    // Advances; true while an entry is current.
    virtual bool Next() = 0;
    virtual bool HasCurrent() = 0;
};
