#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstdint>

class HolvarAssetAccessor;
class KOBPackageEntry;
class ResultsLog;
class TagContainer;

// Install options, a bit set; callers pass 0, 2 or 18.
inline constexpr uint32_t kKOBInstallCommit = 2;          // "config.chump", committed at the end
inline constexpr uint32_t kKOBInstallPristine = 4;        // set by the install itself, never by callers
inline constexpr uint32_t kKOBInstallSkipIfInstalled = 16; // an installed asset is left as it is
// The package came from the download service over verified TLS. Only the
// download-service install sets it; without it a matching "dsid" (an
// unkeyed checksum anyone can compute) grants nothing.
inline constexpr uint32_t kKOBInstallVerifiedDownload = 0x100;

// Asked before an installed asset is replaced; 2 and 3 mean replace. The
// caller owns it; stopRequested asks a multi-asset install to stop.
class KOBInstallPrompt
{
public:
    virtual ~KOBInstallPrompt() = default;
    virtual int32_t Ask(const Zel::String& prompt, const Zel::String& logText, const KUID& kuid, ResultsLog* log) = 0;

    std::atomic<uint8_t> stopRequested{0};
};

// Installs one asset entry: creates or opens the asset for editing with an
// empty editing copy, writes the entry's files and configuration into it
// and, with kKOBInstallCommit, commits it (a replacement too). The entry's
// files are checked before anything is written; whatever fails after that
// throws the editing copy away again, so a failed install leaves the
// database and the user folder as they were. An asset that is open for
// editing is never installed over: its unsaved edits would be lost. Returns
// the asset's KUID, or the null KUID when nothing was installed. The entry
// is read and never changed. commitFlag (may be null) is set when the
// commit could not remove the old editing copy.
KUID KOBInstallAsset(const KOBPackageEntry& entry, ResultsLog* log, uint32_t options, bool* commitFlag,
                     KOBInstallPrompt* prompt);

// Builds an entry from the asset in the folder or ".hvarc" file at path of
// the root accessor (its files as references, read when written out) and
// installs it.
KUID KOBInstallAssetFromPath(HolvarAssetAccessor* root, const CXString& path, ResultsLog* log, uint32_t options,
                             bool* commitFlag, KOBInstallPrompt* prompt);

// The asset's local rating becomes 5 (on) or unrated (off); false when the
// KUID has no record.
bool KOBSetAssetPinned(const KUID& kuid, bool on);
// "username", else "name", else "asset-filename".
CXString KOBGetConfigDisplayName(const TagContainer& config);
