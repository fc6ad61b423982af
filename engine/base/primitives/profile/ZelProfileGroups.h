#pragma once

#include <cstdint>

#include "text/ZelString.h"

namespace Zel {

// Profile groups: one bit each. A region is recorded only while its group's
// bit is set in the enabled-groups mask.
inline constexpr uint32_t ProfileGroupDefault = 0x80000000u;
inline constexpr uint32_t ProfileGroupKernel = 0x100;
inline constexpr uint32_t ProfileGroupRenderSystem = 0x200;
inline constexpr uint32_t ProfileGroupRenderQueue = 0x400;
inline constexpr uint32_t ProfileGroupRenderUpdate = 0x800;
inline constexpr uint32_t ProfileGroupRenderCull = 0x1000;
inline constexpr uint32_t ProfileGroupRenderDraw = 0x2000;
inline constexpr uint32_t ProfileGroupRenderSwap = 0x4000;

// The name of the group of that bit number (0 to 31); the empty string for a
// bit without a group or outside the table.
const String& ProfileGroupName(int32_t bit);

// The process-wide switches. Nothing in the system changes them from their
// start values (no group enabled, not paused, nesting on); they are there for
// a profiler front end.
uint32_t ProfileEnabledGroups();
void ProfileSetEnabledGroups(uint32_t mask);
bool ProfileIsPaused();
void ProfileSetPaused(bool paused);
// When on, a finished region adds its elapsed time to its parent's child time.
bool ProfileNesting();
void ProfileSetNesting(bool nesting);
// The frame slot (0 to 255) into which timing points record; starts at 0.
int32_t ProfileFrameSlot();
void ProfileSetFrameSlot(int32_t slot);

} // namespace Zel
