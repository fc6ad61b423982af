#pragma once

#include "dialogs/DlgNewTestTrackTest.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <vector>

class AssetIndex;

// The stored courses the new-test dialog offers: the installed assets of the
// "testtrack-course" kind (category code "TC") in the index's order, each
// with its display name, and a course's own duration and sections read from
// the spec its asset loads.
namespace TestTrackInstalledCourses
{
std::vector<NewTestServices::Course> Find(AssetIndex& index);
// False when the asset loads no course spec (not installed, not a course).
bool Read(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections);
} // namespace TestTrackInstalledCourses
