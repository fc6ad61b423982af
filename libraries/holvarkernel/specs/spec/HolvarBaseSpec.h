#pragma once

#include "kuid/KUIDSet.h"
#include "spec/MarrowinSpec.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class ResultsLog;
class GSScriptContext;
namespace GSRuntime {
class GSClass;
class GSLibrary;
} // namespace GSRuntime

// What every asset kind's spec has in common: the kind name, the build number
// with the rules that depend on it, the file-name base, the script settings
// and their compiled libraries, the asset groups and a cached
// locally-modified answer. Kind specs derive from it and override Init,
// LinkSpecs, PrecacheNow and SetDefaultScript.
//
// Script state moves one way: settings read (bit 3), scripts cached (bit 2,
// after the first pass that could lock the library folder), class resolved
// (bit 0). CompileScripts clears bits 0 and 2 to force a new pass. Compiling
// holds the process-wide script compile mutex; the per-thread re-entry count
// lets a pass reach this spec's CacheScripts again (through includes) without
// deadlock.
class HolvarBaseSpec : public MarrowinSpec
{
public:
    static constexpr uint8_t kScriptClassResolved = 1;
    static constexpr uint8_t kScriptCoreLibrary = 2;
    static constexpr uint8_t kScriptsCached = 4;
    static constexpr uint8_t kScriptSettingsRead = 8;

    // A source include entry for the compiler's search list.
    struct IncludeSource
    {
        CXAutoReference<HolvarAssetAccessor> accessor;
        CXString subPath;
    };

    HolvarBaseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~HolvarBaseSpec() override;

    // Whether prerequisites the player has not reached lock the asset.
    virtual bool IsLockedByPrerequisites(void* scriptContext);
    // Called when the configuration names no script.
    virtual void SetDefaultScript();

    // Build numbers, compared in hundredths: int(build * 100 + 0.005) in
    // single precision, so 3.6 meets 3.6 although neither is exact. A build
    // past the range of hundredths is the nearest end of it; one that is not
    // a number is 0.
    static int32_t BuildHundredths(float build);
    float GetBuild() const { return m_build; }
    int32_t GetBuildHundredths() const { return BuildHundredths(m_build); }
    bool IsBuildAtLeast(float build) const { return GetBuildHundredths() >= BuildHundredths(build); }
    bool IsBuildAtLeastHundredths(int32_t hundredths) const { return GetBuildHundredths() >= hundredths; }
    bool IsBuildBelow(float build) const { return !IsBuildAtLeast(build); }

    // The KUID's text, a space and the display name in double quotes.
    CXString GetDescription() const;
    // The name without one leading '/' or '\', the suffix appended, A to Z
    // lower-cased. A null name, and one that is absolute, has a "." or ".."
    // component, a ':' or a control byte, gives the empty text.
    static CXString MakeFilePath(const char* name, const char* suffix = nullptr);
    // From build 2.90: the KUIDs of "script-include-table".
    void CollectScriptIncludes(KUIDSet& set) const;

    // Asset groups, filled from the index's group table on first use.
    bool IsInGroup(const KUID& group);
    bool IsInAnyGroup(const KUIDSet& groups);
    bool SharesGroupInGroup(HolvarBaseSpec* other, const KUID& group);
    void CollectGroupsInGroup(const KUID& group, KUIDSet& out);
    // The asset groups the index lists for the asset.
    void CollectGroups(KUIDSet& out);
    bool IsLocallyModified();
    bool IsBaseContent() const;

    // Scripts.
    void ReadScriptSettings();
    GSRuntime::GSClass* GetGSClass();
    GSRuntime::GSLibrary* GetGSLibrary();
    bool HasScriptClass();
    void ClearScriptSettings();
    bool CacheScripts(const char* primaryName, ResultsLog& results);
    bool CompileScripts(ResultsLog& results);
    bool CacheScriptsQuietly();
    // Whether the primary script's library is compiled already: the id
    // CacheScripts found, or a library file in the asset's library folder
    // that matches the source as it is now (its id then kept). Compiles
    // nothing, takes no compile lock and does not wait for the script
    // system; false for core libraries and for scripts that include other
    // assets' scripts (their libraries may not be registered yet).
    bool FindCompiledPrimaryLibrary();
    bool CollectIncludeSources(std::vector<IncludeSource>& out);
    void RestoreAssetLibrariesFromPrebuilt(const CXString& libraryFolder, HolvarAssetAccessor* accessor);

    Zel::PString GetScriptLibraryName() const;
    Zel::PString GetScriptClassName() const;
    uint8_t GetScriptFlags() const { return m_scriptFlags.load(); }
    void GetPrimaryLibraryId(uint32_t& word1, uint32_t& word2) const;

protected:
    // For kinds with a default core script.
    void SetCoreScript(const char* library, const char* className);

private:
    void FillGroups();
    bool EnterCacheScripts();
    void LeaveCacheScripts();

    // Script fields under the script settings mutex (names) or atomic.
    Zel::PString m_scriptLibrary;
    Zel::PString m_scriptClassName;
    GSRuntime::GSClass* m_scriptClass = nullptr;
    std::atomic<uint8_t> m_scriptFlags{0};
    std::atomic<uint64_t> m_primaryLibrary{0};
    float m_build = 1.3f;

    // Lazily filled; guarded by m_lazyLock.
    mutable std::mutex m_lazyLock;
    uint8_t m_modifiedFlags = 0;
    KUIDSet m_groups;
    bool m_groupsFilled = false;

    std::mutex m_reentryLock;
    std::unordered_map<std::thread::id, uint32_t> m_reentry;
};

// The script system's start: the start-up compilation of the core scripts
// signals once whether they are usable; CacheScripts waits for it.
void SignalScriptSystemReady(bool ok);
// Waits (bounded by the stop of the process: the event is signalled at
// start-up) and answers whether the core scripts are usable.
bool WaitForScriptSystem();
// For tests: back to not signalled.
void ResetScriptSystemReady();
// Whether the ready signal was given, without waiting.
bool IsScriptSystemReady();
