#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>

class HolvarAssetAccessor;
class KOBInstallPrompt;
class ResultsLog;

// Installs every asset of the ".cdp" file at the native path with
// KOBInstallAsset (same options, commit flag and prompt). Returns how many
// were installed, counting those skipped as already installed.
uint32_t KOBInstallCDP(const CXString& path, ResultsLog* log, uint32_t options, bool* commitFlag,
                       KOBInstallPrompt* prompt);
