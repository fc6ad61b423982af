#include "math/CXBuildHundredths.h"

int32_t CXBuildHundredths(float build)
{
    // Kept out of line so that every caller rounds the single-precision sum alike.
    const float scaled = build * 100.0f + 0.005f;
    return CXTruncateWithinRange<int32_t>(scaled);
}
