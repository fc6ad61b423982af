#pragma once

#include "AppServices.h"

// The services above the shell as this program has them so far; what is not
// overridden here does the least the shell needs (see AppServices).
class VoskServices final : public AppServices
{
public:
    void CreateContainerNullChunk() override;
};
