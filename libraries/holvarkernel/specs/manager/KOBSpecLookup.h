#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

class KUIDSet;

// What the specs need of the content database: the spec of an asset from
// its files, the answers of its index record, and the rules that read a
// configuration the same way everywhere.

// The asset's spec with one use: the cached one when it is there, else one
// made from the asset's files (configuration read, SpecsManager::CreateSpec,
// type test, initialisation). Empty, with a log line, for an unknown,
// unavailable or faulty asset, a wrong type, or an asset outside the given
// session list. The options are passed on as the callers give them.
bool KOBGetSpecFromAsset(SpecReference& out, const KUIDSet* sessionAssets, const KUID& kuid, SpecTypeTest test,
                         uint32_t optionA, uint32_t optionB);
// The KUID an earlier KOBGetSpecFromAsset of this KUID resolved to: the null
// KUID when it failed, the KUID itself when there was none.
KUID KOBResolveSpecKUID(const KUID& kuid);
// The next lookup empties the resolution cache first.
void KOBMarkAssetLookupCacheStale();

// The display name: the localised name when set, else the name; empty for an
// unknown KUID.
CXString KOBGetAssetName(const KUID& kuid);
// Index facts the specs ask for; false for an unknown KUID.
struct KOBSpecAssetInfo
{
    bool locallyModified = false;
    bool baseContent = false;
    bool builtInClosure = false;
    CXString kindCodes;
};
bool KOBGetSpecAssetInfo(const KUID& kuid, KOBSpecAssetInfo& out);

// The build rule: "holvar-build" + 0.005 in [1, 100); else 2.0 with
// "mesh-table", "class" or "scriptclass"; else 1.3.
float KOBGetConfigBuild(const TagContainer& config);
// script = "script" or "scriptlibrary" with the extension "gs", lower-cased;
// class = "class", "scriptclass" or the script's name without its extension
// as written. True when both are non-empty.
bool KOBReadScriptTags(const TagContainer& config, CXString& script, CXString& className);
// The configuration of an asset storage: "config.chump", else "config.txt".
bool KOBLoadAssetConfig(HolvarAssetAccessor* storage, TagContainer& out);
