#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <vector>

class CXMenu;
class KOBAssetInfo;
class UIElement;

// The asset contextual menu's commands: which to offer for a selection and
// what each does (mostly starting a content job with its results window).
// Main thread.
class HolvarContentCommands
{
public:
    // Adds the entries for the records to the menu, those the selection
    // does not allow disabled, and the separators ("-") between groups; the
    // menu's target receives the chosen command.
    static void FillMenu(CXMenu& menu, const std::vector<KOBAssetInfo>& records, int32_t localUser);
    // Runs a command for the assets; false for a command that is not one of
    // the menu's or not available yet (logged).
    // The owner receives the thumbnail options prompt; without one the main
    // thumbnail of every asset is made.
    static bool Run(const CXString& command, const std::vector<KUID>& assets,
                    const std::vector<KOBAssetInfo>& records, UIElement* owner = nullptr);
    // "%s %s\n" per record: the KUID's text and the name.
    static std::string CopyText(const std::vector<KOBAssetInfo>& records);
};
