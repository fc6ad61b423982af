#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "memory/CXSafePointer.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <list>

class HolvarAssetAccessor;
class SpecsManager;
class SpecReference;

// The root of run-time kind tests: a type test answers whether a spec is of
// the wanted class.
class IdentifiableType
{
public:
    virtual ~IdentifiableType() = default;
};

class MarrowinSpec;
using SpecTypeTest = bool (*)(const MarrowinSpec* spec);

// The wanted class's type test: SpecTypeTestFor<TextureGroupSpec>.
template <typename T>
bool SpecTypeTestFor(const MarrowinSpec* spec);

// What the spec manager needs to share, cache, initialise and drop a loaded
// asset description: its KUID, configuration and files, its use count and
// last-use time (both only under the spec lock, SpecsManager::SpecLock) and
// its initialisation state. A spec is shared through SpecReference; it is
// deleted only by the manager, once unused for its idle time.
class MarrowinSpec : public IdentifiableType, public CXSafePointerTarget
{
public:
    static constexpr uint8_t kFlagNullKUID = 1;
    static constexpr uint8_t kFlagValid = 2;
    static constexpr uint64_t kNoThread = ~uint64_t(0);

    // Use count 1 (the creator's), counted among the live specs.
    MarrowinSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~MarrowinSpec() override;

    // Reads the kind-specific configuration; every override calls the base,
    // which marks the spec initialised.
    virtual void Init();
    // Resolves references to other assets; false makes the spec invalid.
    virtual bool LinkSpecs();
    // Loads resources ahead of use.
    virtual void PrecacheNow();

    // True once the spec has been initialised and linked, by this call or by
    // another thread (whose work it waits for); false when called again on
    // the thread that is initialising it.
    static bool EnsureInitialised(MarrowinSpec* spec);

    const KUID& GetKUID() const { return m_kuid; }
    const TagContainer& GetConfig() const { return m_config; }
    HolvarAssetAccessor* GetAccessor() const { return m_accessor.Get(); }
    const CXString& GetFileNameBase() const { return m_fileNameBase; }
    const CXString& GetDisplayName() const { return m_displayName; }
    const Zel::PString& GetKindName() const { return m_kindName; }

    bool IsValid() const { return (m_flags.load() & kFlagValid) != 0; }
    bool IsNullKUID() const { return (m_flags.load() & kFlagNullKUID) != 0; }
    bool IsInitialised() const { return m_initialised.load(); }
    // Initialisation has started and finished.
    bool IsReady() const { return m_initStarted.load() && m_initThread.load() == kNoThread; }

    // Read under the spec lock.
    uint32_t GetUseCount() const;
    double GetLastUseTime() const;

    // Clears every safe pointer that watches the spec (uncaching).
    void ClearWatchers() { ClearSafePointers(); }

protected:
    KUID m_kuid;
    TagContainer m_config;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    CXString m_fileNameBase;
    CXString m_displayName;
    Zel::PString m_kindName;

private:
    friend class SpecsManager;
    friend class SpecReference;

    void Link();

    std::atomic<uint8_t> m_flags{0};
    // Under the spec lock.
    double m_lastUse = 0;
    uint32_t m_useCount = 1;
    std::atomic<bool> m_initStarted{false};
    std::atomic<uint64_t> m_initThread{kNoThread};
    std::atomic<bool> m_initialised{false};
    // The manager's spec list position, under the specs mutex.
    std::list<MarrowinSpec*>::iterator m_listPosition;
    bool m_inList = false;
    bool m_inFailedList = false;
};

template <typename T>
bool SpecTypeTestFor(const MarrowinSpec* spec)
{
    return dynamic_cast<const T*>(spec) != nullptr;
}
