#pragma once

#include <cstdint>

#include "text/CXString.h"

class TagContainer;

// The icon a behavior asset shows in the rule list. "icon-texture" names a
// file inside the asset; assets built before 3.90 have their icon loaded with
// the old-content option. Without the tag, or when the name is no file of the
// asset (an absolute path, a drive, "." or ".."; the text comes from
// downloaded content), the built-in "default_behavior.texture" is shown.
struct BehaviorSpecIcon
{
    static constexpr const char* kDefaultTexture = "default_behavior.texture";
    static constexpr int32_t kLegacyBuildHundredths = 390;

    CXString source;
    bool builtIn = true;
    bool legacyLoad = false;

    // build: the asset's build number in hundredths (HolvarBaseSpec::BuildHundredths).
    static BehaviorSpecIcon Read(const TagContainer& config, int32_t buildHundredths);
};
