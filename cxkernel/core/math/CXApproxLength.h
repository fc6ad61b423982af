#pragma once

#include <cstdint>

// Integer approximation of the length of (dx, dy), within a few per cent;
// gesture recognition compares it with a pixel threshold.
uint32_t CXApproxLength(int32_t dx, int32_t dy);
