#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "text/CXString.h"

#include <vector>

class CXMenu;
class KOBAssetInfo;
class KUIDBlockList;
class UIElement;
struct CagePoint;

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
    // the menu's (logged). The view commands open a content window listing
    // what they found.
    // The owner receives the thumbnail options prompt; without one the main
    // thumbnail of every asset is made.
    static bool Run(const CXString& command, const std::vector<KUID>& assets,
                    const std::vector<KOBAssetInfo>& records, UIElement* owner = nullptr);
    // Where the in-game commands ("context-view-asset-in-game" mode 0,
    // "context-edit-asset-in-planner" 1, "context-open-asset-in-driver" 2)
    // queue one launch per asset: the launcher's queue, installed by the
    // program (null uninstalls; without one those commands are refused).
    using Launcher = void (*)(int32_t mode, const KUID& asset);
    static void SetLauncher(Launcher launcher);
    // "%s %s\n" per record: the KUID's text and the name.
    static std::string CopyText(const std::vector<KOBAssetInfo>& records);

    // What the view commands list. Direct dependencies, each replaced by its
    // installed (else newest known) version.
    static KUIDSet DirectDependencies(const KUIDSet& assets);
    // The closure of the dependencies, resolved the same way after each step;
    // an asset of the set is in it only when something of it depends on it.
    static KUIDSet AllDependencies(const KUIDSet& assets);
    // The assets that depend on any of the set (or on a version it replaces).
    static KUIDSet Dependants(const KUIDSet& assets);
    // Every version of each asset the database knows, and the asset itself.
    static KUIDSet Versions(const std::vector<KUID>& assets);
};

// The asset menu for the KUIDs (a list's selection, in row order), shown at
// the screen point; returns once the chosen command, if any, has gone to the
// view (which hands it up to its window). Main thread; modal.
void HolvarContentShowContextualMenu(UIElement* view, CagePoint screenPoint, const KUIDBlockList& kuids);
