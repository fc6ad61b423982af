#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

// The small database functions the shell, the content manager and the
// command-line utility call: the interface language, the installed product
// builds, status values of the global index, its patch notices and setters
// of one field of an asset's record. Each is a thin step over the global
// AssetIndex and takes only the locks the index call takes.

// The "language" of the user settings section "interface" ("US" when unset)
// becomes the interface language; the interface texts are read again on the
// next look-up, the language-dependent tag names are re-read and the saved
// search filters (texts of the old language) are deleted. With refreshNames
// the localised asset names are marked stale for the name rebuild.
void KOBApplyInterfaceLanguage(bool refreshNames);
// The language-dependent tag names from the interface texts now.
void KOBReloadLocalisedTagNames();

// "b0,b1,..." : the build of product 0, then that of every other product in
// tag order, each followed by ','. "76401," alone when product 0 has no build
// recorded (or -1).
CXString KOBGetProductBuildList();
void KOBSetProductBuild(int32_t product, int32_t build);

// The repair level asked for at the next start (0 when none), and a request
// that only ever raises it.
int32_t KOBGetPendingRepairLevel();
void KOBRequestRepairLevel(int32_t level);
uint64_t KOBGetAssetCount();
bool KOBAreLocalisedNamesStale();
// New KUIDs of the local author count on from content id n.
void KOBSetNextContentId(int32_t n);
// On the main thread sweeps one bucket of the interned-string pool at once;
// elsewhere only marks a sweep as pending for the main thread's next call.
void KOBRequestStringPoolSweep();
bool KOBIsStringPoolSweepPending();

// Patch notices.
bool KOBIsPatchAvailable();
bool KOBIsPatchReminderDue();
void KOBSetPatchReminder(uint64_t unixSeconds);
void KOBClearPatchList();
// A patch list from the online services: adopted when it differs from the
// kept one (the database is then marked with kind 128); a copy always goes
// to the patch store, when one is installed, without its change callback.
void KOBOnPatchListReceived(const TagContainer& received);
using KOBPatchSoupStore = void (*)(const TagContainer& soup);
// Null removes it; returns the previous one.
KOBPatchSoupStore KOBSetPatchSoupStore(KOBPatchSoupStore store);
// The online settings store's change callback, registered while the
// database is open: value is the settings' revision. The database is marked
// changed (kinds 1 and 8) unless it is closed.
void KOBOnOnlineSettingsChanged(int32_t value);

// Record setters: each changes one field of the asset's record and marks the
// database; false, with nothing changed, for a KUID the index does not know.
bool KOBSetAssetEnabled(const KUID& kuid, bool enabled);
// Ratings 0 to 5; any other value changes nothing (false).
bool KOBSetAssetRating(const KUID& kuid, int32_t rating);
bool KOBSetAssetKeywords(const KUID& kuid, const CXString& list);
bool KOBSetAssetLocalisedName(const KUID& kuid, const CXString& name);
bool KOBSetAssetServiceDescription(const KUID& kuid, const CXString& text);
// Only a size still unknown (-1) is set; the database is marked either way.
bool KOBSetAssetSizeIfUnknown(const KUID& kuid, int32_t size);
// Clears the newly-installed bit; marks nothing.
bool KOBClearNewlyInstalled(const KUID& kuid);
