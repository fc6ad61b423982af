#pragma once

#include "memory/CXAutoReference.h"
#include "results/HolvarPropertyAssetID.h"
#include "text/CXTextBuilder.h"

#include <cstdint>

// Message levels of result lists and log contexts. Any other value is kept as
// given, counted nowhere and shown like information.
inline constexpr int32_t ResultsLevelTrace = 0;
inline constexpr int32_t ResultsLevelInformation = 1;
inline constexpr int32_t ResultsLevelWarning = 2;
inline constexpr int32_t ResultsLevelError = 3;
inline constexpr int32_t ResultsLevelSuccess = 4;

// One message of a result list: its final, localised text and the asset it is
// about (may be null).
struct ResultsLogEntry
{
    int32_t level = ResultsLevelInformation;
    CXTextBuilder text;
    CXAutoReference<HolvarPropertyAssetID> subject;
};
