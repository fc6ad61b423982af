#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

class KUIDSet;

// What the specs need of the content database: the spec of an asset from
// its files, the answers of its index record, and the rules that read a
// configuration the same way everywhere.

class AssetRestrictionList;

// The asset's spec with one use, or the empty reference with a line in the
// calling thread's innermost log scope that says why. kuid is in and out: on
// return it holds the KUID that was looked for (the newest installed
// replacement of an obsolete one). Refuses: the null KUID, everything while
// the renderer failed to start, what the session list (the caller's, else
// the session hook's) does not allow, an unknown, incompatible, uninstalled
// or (unless skipChecks) faulty asset or one with faulty or missing
// dependencies, one whose scripts do not compile, a spec the type test
// refuses and (unless skipLink) one that does not link.
// Answers per requested KUID are remembered: a known failure is refused again
// at once and silently until the database publishes a change.
SpecReference& KOBGetSpecFromAsset(SpecReference& out, const AssetRestrictionList* session, KUID& kuid,
                                   SpecTypeTest test, bool skipLink, bool skipChecks);
// The checks on the asset's record and the choice of its files: the spec
// (cached, or created without a type test and unlinked) and the accessor it
// comes from. The reference may be empty while the accessor is set (the
// creation failed); the accessor is null when no usable copy exists.
SpecReference& DetermineFilepathForLoadingAsset(SpecReference& out, const KUID& kuid,
                                                CXAutoReference<HolvarAssetAccessor>& accessor, bool skipChecks);
// A new spec from the asset's configuration: read, created, type-tested and
// (unless skipLink) linked. A configuration that does not read marks the
// record faulty.
SpecReference& CreateSpecForFiles(SpecReference& out, const KUID& kuid, HolvarAssetAccessor* accessor,
                                  SpecTypeTest test, bool skipLink);
// The KUID an earlier request of this KUID resolved to (written back into
// kuid too): the null KUID when it failed, the KUID itself when there was
// none. The null KUID answers at once.
KUID KOBResolveSpecKUID(KUID& out, KUID& kuid);
KUID KOBResolveSpecKUID(const KUID& kuid);
// The next lookup empties the resolution cache first.
void KOBInvalidateSpecResolution();
void KOBMarkAssetLookupCacheStale();

// Whether specs may be made: the renderer's start-up. Until the program says
// it starts one, specs are made without (tools, the command utility);
// between KOBRendererInitStarting and KOBSignalRendererInit requests wait.
void KOBRendererInitStarting();
void KOBSignalRendererInit(bool ok);
void KOBResetRendererInit();
// True once the renderer is up or none is started; false when it failed.
// A wait ends when the start-up reports (or gives up after two minutes).
bool WaitForRendererInit();

// The compilation of an asset's scripts before its spec is handed out, from
// the layer that owns the script start-up: true when the asset has no script
// or it compiled. Without a hook nothing is compiled here (scripts are then
// compiled when a class is first resolved). Returns the one it replaces.
using KOBCompileAssetScriptsHook = bool (*)(const KUID& kuid, HolvarAssetAccessor* accessor);
KOBCompileAssetScriptsHook KOBSetCompileAssetScriptsHook(KOBCompileAssetScriptsHook hook);
// The compile the specs can do: once the script system is up, the asset's
// spec (cached, else made from the accessor's configuration) caches and
// compiles its scripts, its messages going to the calling thread's log
// scope. True for an asset without scripts; false when the script system is
// not usable or a script does not compile. The script start-up installs it
// as the hook once it has signalled the script system.
bool KOBCompileAssetScripts(const KUID& kuid, HolvarAssetAccessor* accessor);

// The session list of the calling thread, from the layer that owns the
// sessions: asked when a caller passes no list of its own, so that a look-up
// straight to the database on a restricted world's thread is refused as its
// asset services' would be. Null (no hook, or none for this thread) allows
// everything. Returns the one it replaces.
using KOBSessionRestrictionHook = const AssetRestrictionList* (*)();
KOBSessionRestrictionHook KOBSetSessionRestrictionHook(KOBSessionRestrictionHook hook);

// The display name: the localised name when set, else the name; empty for an
// unknown KUID.
CXString KOBGetAssetName(const KUID& kuid);
// The KUID of the spec a reference holds; the null KUID when it is empty.
KUID KOBGetSpecKUID(const SpecReference& spec);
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
