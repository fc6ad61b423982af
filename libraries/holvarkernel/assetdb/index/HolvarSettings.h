#pragma once

#include "text/ZelPString.h"

// The interface language kept in the user settings ("interface"/"language").
class HolvarSettings
{
public:
    // Nothing when a language was set in this process and the code is the
    // stored one. Otherwise stores the code and applies it: the interface
    // texts switch to the stored language ("US" when it is empty), saved
    // search filters (texts of the old language) are dropped, and when a
    // language had been set before in this process the localised asset names
    // are marked for rebuilding.
    static void SetLanguage(const Zel::PString& code);
    // Start-up: the stored language, applied once.
    static void ApplyStoredLanguage();
    // For tests: as if no language had been set in this process.
    static void ResetForTests();
};
