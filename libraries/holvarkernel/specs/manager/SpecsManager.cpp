#include "manager/SpecsManager.h"

#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "spec/HolvarBaseSpec.h"
#include "time/CXTime.h"
#include "workers/KOBPumpMainThread.h"

#include <algorithm>
#include <chrono>

namespace {

std::atomic<SpecsManager*> g_manager{nullptr};
std::atomic<int64_t> g_liveSpecs{0};

Zel::PString KindTag()
{
    static const Zel::PString tag = TagContainer::MakeTagName("kind");
    return tag;
}

} // namespace

std::mutex& SpecsManager::SpecLock()
{
    static std::mutex lock;
    return lock;
}

std::recursive_mutex& SpecsManager::SpecsMutex()
{
    static std::recursive_mutex lock;
    return lock;
}

std::mutex& SpecsManager::InitialisationMutex()
{
    static std::mutex lock;
    return lock;
}

int64_t SpecsManager::LiveSpecCount()
{
    return g_liveSpecs.load();
}

void SpecsManager::CountSpecBorn()
{
    g_liveSpecs.fetch_add(1);
}

void SpecsManager::CountSpecDied()
{
    g_liveSpecs.fetch_sub(1);
}

SpecsManager* SpecsManager::Get()
{
    return g_manager.load();
}

namespace {

// KUIDs shown to people name their loaded spec; nothing is loaded for it.
bool LoadedSpecName(const KUID& kuid, CXString& name)
{
    SpecsManager* manager = SpecsManager::Get();
    if (!manager)
        return false;
    SpecReference spec = manager->GetCachedSpec(kuid);
    if (!spec)
        return false;
    name = spec->GetDisplayName();
    return !name.IsEmpty();
}

} // namespace

MWSpecFactory::~MWSpecFactory()
{
    if (SpecsManager* manager = SpecsManager::Get())
        manager->UnregisterFactory(this);
}

MarrowinSpec* HolvarBaseSpecFactory::CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                                const TagContainer& config)
{
    return new HolvarBaseSpec(kuid, accessor, config);
}

SpecsManager::SpecsManager() : CXThread("SpecsManager"), m_table(kBuckets)
{
    SpecsManager* expected = nullptr;
    if (!g_manager.compare_exchange_strong(expected, this))
        Zel::LogWarning("SpecsManager::SpecsManager> a second manager replaces the first");
    g_manager.store(this);
    m_baseFactory = std::make_unique<HolvarBaseSpecFactory>();
    KUID::SetDisplayNameLookup(&LoadedSpecName);
    Start();
}

SpecsManager::~SpecsManager()
{
    m_commands.Close();
    StopAndWait();
    // The base factory's destructor unregisters; it was never registered.
    m_baseFactory.reset();
    SpecsManager* self = this;
    g_manager.compare_exchange_strong(self, nullptr);
}

void SpecsManager::Run()
{
    while (!IsStopRequested()) {
        if (!m_commands.Execute(CXFileTimeNow() + CXMillisToTimeSpan(kPeriodMillis)))
            break; // closed and empty
    }
}

void SpecsManager::RegisterFactory(MWSpecFactory* factory)
{
    if (!factory)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    m_factories.push_back(factory);
}

void SpecsManager::UnregisterFactory(MWSpecFactory* factory)
{
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    m_factories.erase(std::remove(m_factories.begin(), m_factories.end(), factory), m_factories.end());
}

uint64_t SpecsManager::GetFactoryCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    return m_factories.size();
}

std::vector<MWSpecFactory*> SpecsManager::GetFactories()
{
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    return m_factories;
}

bool SpecsManager::OrderFactories(const std::vector<MWSpecFactory*>& order)
{
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    std::vector<MWSpecFactory*> sortedOrder = order, sortedNow = m_factories;
    std::sort(sortedOrder.begin(), sortedOrder.end());
    std::sort(sortedNow.begin(), sortedNow.end());
    if (sortedOrder != sortedNow) {
        Zel::LogWarning("SpecsManager::OrderFactories> the order does not list each registered factory once");
        return false;
    }
    m_factories = order;
    return true;
}

SpecReference SpecsManager::CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
{
    std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
    const Zel::PString kind = config.GetString(KindTag());
    MWSpecFactory* factory = m_baseFactory.get();
    for (MWSpecFactory* candidate : m_factories) {
        // Interned texts: equal texts are one entry.
        if (!kind.IsNull() && candidate->GetKindName() == kind) {
            factory = candidate;
            break;
        }
    }
    MarrowinSpec* spec = factory->CreateSpec(kuid, accessor, config);
    if (!spec)
        return SpecReference();
    {
        std::lock_guard<std::mutex> counts(SpecLock());
        spec->m_useCount = 0;
    }
    return AddSpec(spec);
}

SpecReference SpecsManager::AddSpec(MarrowinSpec* spec)
{
    std::unique_lock<std::recursive_mutex> hold(SpecsMutex());
    if (MarrowinSpec* cached = FindInTable(spec->GetKUID())) {
        SpecReference existing(cached);
        hold.unlock();
        delete spec;
        return existing;
    }
    spec->m_listPosition = m_specs.insert(m_specs.end(), spec);
    spec->m_inList = true;
    InsertInTable(spec);
    return SpecReference(spec);
}

MarrowinSpec* SpecsManager::FindInTable(const KUID& kuid)
{
    for (MarrowinSpec* spec : m_table[kuid.Hash() % kBuckets])
        if (spec->GetKUID() == kuid)
            return spec;
    return nullptr;
}

void SpecsManager::InsertInTable(MarrowinSpec* spec)
{
    m_table[spec->GetKUID().Hash() % kBuckets].push_back(spec);
}

bool SpecsManager::RemoveFromTable(MarrowinSpec* spec)
{
    std::vector<MarrowinSpec*>& bucket = m_table[spec->GetKUID().Hash() % kBuckets];
    const auto found = std::find(bucket.begin(), bucket.end(), spec);
    if (found == bucket.end())
        return false;
    bucket.erase(found);
    return true;
}

void SpecsManager::RemoveFromListLocked(MarrowinSpec* spec)
{
    if (spec->m_inList) {
        m_specs.erase(spec->m_listPosition);
        spec->m_inList = false;
    }
}

void SpecsManager::MoveToFailed(MarrowinSpec* spec)
{
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    RemoveFromTable(spec);
    RemoveFromListLocked(spec);
    if (!spec->m_inFailedList) {
        m_failed.push_back(spec);
        spec->m_inFailedList = true;
    }
}

void SpecsManager::RemoveSpec(MarrowinSpec* spec)
{
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    if (spec->m_inFailedList) {
        m_failed.erase(std::remove(m_failed.begin(), m_failed.end(), spec), m_failed.end());
        spec->m_inFailedList = false;
    }
    RemoveFromListLocked(spec);
    RemoveFromTable(spec);
}

SpecReference SpecsManager::GetCachedSpec(const KUID& kuid, SpecTypeTest test)
{
    if (kuid.IsNull() || kuid == KUID::Temporary())
        return SpecReference();
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    MarrowinSpec* spec = FindInTable(kuid);
    if (!spec || (test && !test(spec)))
        return SpecReference();
    return SpecReference(spec);
}

SpecReference SpecsManager::FindReadySpec(const KUID& kuid, SpecTypeTest test)
{
    SpecReference spec = GetCachedSpec(kuid, test);
    if (spec && (!spec->IsReady() || !spec->IsValid() || spec->IsNullKUID()))
        spec.Release();
    return spec;
}

SpecReference SpecsManager::GetSpec(const KUID& kuid, SpecTypeTest test, bool wait, bool* failed)
{
    if (failed)
        *failed = false;
    if (wait) {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, test, false, false);
        if (failed)
            *failed = !spec;
        return spec;
    }
    const KUID resolved = KOBResolveSpecKUID(kuid);
    if (resolved.IsNull()) {
        if (failed)
            *failed = true;
        return SpecReference();
    }
    SpecReference spec;
    {
        std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
        spec = FindReadySpec(resolved);
    }
    if (spec) {
        if (test && !test(spec.Get())) {
            if (failed)
                *failed = true;
            return SpecReference();
        }
        return spec;
    }
    RequestBackgroundLoad(resolved, failed);
    return SpecReference();
}

void SpecsManager::RequestBackgroundLoad(const KUID& kuid, bool* failed)
{
    std::lock_guard<std::mutex> hold(m_loadMutex);
    if (m_pending.Contains(kuid)) {
        if (failed)
            *failed = false;
        return;
    }
    if (m_failedLoads.Contains(kuid)) {
        if (failed)
            *failed = true;
        return;
    }
    if (!m_suspendLoading.load()) {
        m_loadQueue.push_back(kuid);
        m_pending.Insert(kuid);
        if (!m_commands.Post([this] { RunBackgroundLoad(); }, this)) {
            // Closed at shutdown: nothing will load it.
            m_loadQueue.pop_back();
            m_pending.Erase(kuid);
        }
    }
    if (failed)
        *failed = false;
}

void SpecsManager::RunBackgroundLoad()
{
    KUID kuid;
    {
        std::lock_guard<std::mutex> hold(m_loadMutex);
        if (m_loadQueue.empty())
            return;
        kuid = m_loadQueue.front();
        m_loadQueue.pop_front();
    }
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    const bool loaded = static_cast<bool>(spec);
    // The load's own use goes before anyone hears it is done, so a purge
    // that follows finds the spec unused.
    spec.Release();
    {
        std::lock_guard<std::mutex> hold(m_loadMutex);
        m_pending.Erase(kuid);
        if (!loaded)
            m_failedLoads.Insert(kuid);
        if (m_pending.IsEmpty())
            m_loadsDone.notify_all();
    }
}

void SpecsManager::OnDatabaseChange(uint32_t changes)
{
    if (!(changes & kRetryFailedLoadsMask))
        return;
    // An asset installed or repaired since a failed load may load now.
    KOBMarkAssetLookupCacheStale();
    std::lock_guard<std::mutex> hold(m_loadMutex);
    m_failedLoads.Clear();
}

void SpecsManager::SetSuspendLoading(bool suspend)
{
    m_suspendLoading.store(suspend);
}

bool SpecsManager::WaitForBackgroundLoads(int64_t timeoutMillis)
{
    std::unique_lock<std::mutex> hold(m_loadMutex);
    return m_loadsDone.wait_for(hold, std::chrono::milliseconds(timeoutMillis), [this] { return m_pending.IsEmpty(); });
}

uint64_t SpecsManager::GetSpecCount()
{
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    return m_specs.size();
}

uint64_t SpecsManager::GetFailedSpecCount()
{
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    return m_failed.size();
}

void SpecsManager::UncacheKUID(const KUID& kuid)
{
    std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
    if (MarrowinSpec* spec = FindInTable(kuid)) {
        RemoveFromTable(spec);
        spec->ClearWatchers();
    }
}

void SpecsManager::DropSpec(SpecReference& spec)
{
    if (spec) {
        std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
        if (FindInTable(spec->GetKUID()) == spec.Get())
            UncacheKUID(spec->GetKUID());
    }
    spec.Release();
}

bool SpecsManager::PurgeUnusedSpecs(uint32_t idle)
{
    if (idle != 0 && m_suspendLoading.load())
        return false;
    std::vector<MarrowinSpec*> doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
        const double now = KOBApplicationClock();
        const double keep = 1.0 + double(idle) * 0.5;
        for (auto it = m_specs.begin(); it != m_specs.end();) {
            MarrowinSpec* spec = *it++;
            std::lock_guard<std::mutex> counts(SpecLock());
            if (spec->m_useCount != 0 || (idle != 0 && now < spec->m_lastUse + keep))
                continue;
            spec->ClearWatchers();
            if (spec->m_useCount != 0)
                continue;
            RemoveFromListLocked(spec);
            RemoveFromTable(spec);
            doomed.push_back(spec);
        }
    }
    for (MarrowinSpec* spec : doomed)
        delete spec;
    return !doomed.empty();
}

void SpecsManager::Clear()
{
    // No background load may make a spec while they are deleted: the queue
    // closes and the thread ends first.
    m_commands.Close();
    StopAndWait();
    {
        std::lock_guard<std::mutex> hold(m_loadMutex);
        m_loadQueue.clear();
        m_pending.Clear();
        m_loadsDone.notify_all();
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_factoriesMutex);
        while (!m_factories.empty())
            delete m_factories.front(); // unregisters itself
    }
    {
        std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
        while (!m_failed.empty())
            delete m_failed.front(); // removes itself
    }
    while (PurgeUnusedSpecs(0)) {
    }
    {
        std::lock_guard<std::recursive_mutex> hold(SpecsMutex());
        if (!m_specs.empty()) {
            Zel::LogWarning("Leaked specs:");
            for (MarrowinSpec* spec : m_specs) {
                const HolvarBaseSpec* base = dynamic_cast<const HolvarBaseSpec*>(spec);
                Zel::LogWarning("  (%4d) - %s", int(spec->GetUseCount()),
                                base ? base->GetDescription().Text() : spec->GetKUID().ToString().TextOrEmpty());
            }
        }
        if (LiveSpecCount() != 0)
            Zel::LogWarning("SpecsManager::Clear> leaked specs at exit");
    }
}

CXString DescribeKUID(const KUID& kuid)
{
    if (kuid.IsNull())
        return KUID::NullCXString();
    SpecsManager* manager = SpecsManager::Get();
    if (!manager)
        return CXString(kuid.ToString().TextOrEmpty());
    if (kuid == KUID::Temporary())
        return CXString("<KUID:TEMPORARY>");
    SpecReference spec = manager->FindReadySpec(kuid);
    if (const HolvarBaseSpec* base = spec.As<HolvarBaseSpec>())
        return base->GetDescription();
    return CXString(kuid.ToString().TextOrEmpty());
}
