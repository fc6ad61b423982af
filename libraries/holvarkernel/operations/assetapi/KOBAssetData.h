#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/CXString.h"

class KOBAssetHandle;
class KUIDSet;

// Per-asset data the asset API reads often: the config through the index's
// config cache, and the store of named data soups that other parts compute
// once per asset (dropped whenever the asset's files change). Any thread.

// The asset's config, shared (copy it before changing it); empty when the
// KUID is unknown or its config does not read.
TagContainer KOBGetAssetConfig(const KUID& kuid);
// The same for a handle's asset; the handle is released by the call.
TagContainer KOBGetHandleConfig(KOBAssetHandle handle);
// A deep copy of the stored soup under the key (the asset's whole entry for
// an empty key); empty when nothing is stored. create makes the levels.
TagContainer KOBGetCachedAssetSoup(const KUID& kuid, const char* key, bool create);
// Merges the soup's tags into the stored entry; an equal soup changes nothing
// and marks nothing.
void KOBMergeCachedAssetSoup(const KUID& kuid, const char* key, const TagContainer& soup);
bool KOBHasCachedAssetSoup(const KUID& kuid, const char* key);
// The script file and class a config names: "script" (else "scriptlibrary")
// with the extension "gs", lower-cased; "class", else "scriptclass", else
// the script's name without its extension. True when both are set.
bool KOBGetScriptFromConfig(const TagContainer& config, CXString& scriptPath, CXString& className);

// Dependencies and obsoletion over the index's tables.
bool KOBGetAssetDependencies(const KUID& kuid, KUIDSet& out);
bool KOBAddDependenciesOfSet(const KUIDSet& kuids, KUIDSet& out);
// Transitive dependencies resolved to installed versions (or the newest
// known); ends once a pass adds nothing, so cycles end too. The input is
// emptied.
bool KOBGetDependencyClosure(KUIDSet& in, KUIDSet& out);
bool KOBGetAssetDependants(const KUID& kuid, KUIDSet& out);
// The KUID, its newest known replacement and every KUID that one replaces.
bool KOBGetObsoletionFamily(const KUID& kuid, KUIDSet& out);
bool KOBAddObsoletionFamilies(const KUIDSet& kuids, KUIDSet& out);
KUID KOBResolveObsoletion(const KUID& kuid);
KUID KOBResolveLocalObsoletion(const KUID& kuid);
void KOBResolveObsoletionSet(KUIDSet& set);
void KOBResolveLocalObsoletionSet(KUIDSet& set);
// Installed replacement when that has a record, else the newest known.
void KOBResolveObsoletionSetPreferInstalled(KUIDSet& set);
// Records that newKuid replaces oldKuid; nothing for null KUIDs or a KUID
// replacing itself.
void KOBRecordObsoletion(const KUID& oldKuid, const KUID& newKuid);
