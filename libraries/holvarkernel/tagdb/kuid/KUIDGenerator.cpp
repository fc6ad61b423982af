/*
 * Makes new KUIDs by counting the content id up from the last base until one is neither replaced
 * nor on record. Operations that load or change the base hold the index lock throughout and take
 * g_stateLock only for moments inside it, to copy or set the base. They also call one another
 * while holding the index lock, as NewKUID calls SetBase, so that lock has to be recursive.
 */
#include "kuid/KUIDGenerator.h"

#include "system/CXRandomGenerator.h"

#include <mutex>

namespace {

class StandInServices final : public KUIDGenerator::Services
{
public:
    void LockIndex() override { m_lock.lock(); }
    void UnlockIndex() override { m_lock.unlock(); }
    bool HasRecord(const KUID&) override { return false; }
    KUID ResolveObsoletion(const KUID& kuid) override { return kuid; }
    KUID ReadBaseSetting() override { return m_stored; }
    void WriteBaseSetting(const KUID& base) override { m_stored = base; }

private:
    std::recursive_mutex m_lock;
    KUID m_stored;
};

StandInServices& StandIn()
{
    // Built on first use, so it is ready even for a caller that runs during start-up.
    static StandInServices services;
    return services;
}

// Guards the two values below; always taken after the index lock, briefly.
std::mutex g_stateLock;
KUIDGenerator::Services* g_services = nullptr;
KUID g_base;

KUIDGenerator::Services& CurrentServices()
{
    // The lock covers only the choice of services. The reference is used after it is released, so
    // installed services must outlive the operations that use them.
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_services ? *g_services : StandIn();
}

KUID Base()
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_base;
}

void StoreBase(const KUID& base)
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    g_base = base;
}

// Ties the index lock to a scope, so the early returns below release it too.
class IndexHold
{
public:
    explicit IndexHold(KUIDGenerator::Services& services) : m_services(services) { m_services.LockIndex(); }
    ~IndexHold() { m_services.UnlockIndex(); }
    IndexHold(const IndexHold&) = delete;
    IndexHold& operator=(const IndexHold&) = delete;

private:
    KUIDGenerator::Services& m_services;
};

} // namespace

KUIDGenerator::Services* KUIDGenerator::SetServices(Services* services)
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    Services* previous = g_services;
    g_services = services;
    g_base = KUID::Null();
    return previous;
}

KUID KUIDGenerator::MakeKUID(int32_t userId, int32_t contentId)
{
    if (userId < -0x2000000 || userId > 0x1FFFFFF)
        return KUID::Null();
    return KUID(userId, contentId, userId >= 0 ? 0 : 127);
}

void KUIDGenerator::LoadBase()
{
    Services& services = CurrentServices();
    IndexHold hold(services);
    StoreBase(services.ReadBaseSetting());
}

bool KUIDGenerator::SetBase(const KUID& base)
{
    if (base.IsNull())
        return false;
    Services& services = CurrentServices();
    IndexHold hold(services);
    // Setting the same base again ends here and causes no write to the settings.
    if (Base() == base)
        return true;
    StoreBase(base);
    services.WriteBaseSetting(base);
    return true;
}

KUID KUIDGenerator::GetBase()
{
    return Base();
}

int32_t KUIDGenerator::GetUserId()
{
    const KUID base = Base();
    return base.IsNull() ? -2 : base.userId;
}

void KUIDGenerator::SetNextContentId(int32_t n)
{
    if (n <= 0)
        return;
    Services& services = CurrentServices();
    IndexHold hold(services);
    const KUID base = Base();
    if (base.IsNull() || base.userId <= 0)
        return;
    // An ill-formed user id gives the null KUID, which SetBase ignores.
    SetBase(base.userId > 0x1FFFFFF ? KUID::Null() : KUID(base.userId, n, 0));
}

void KUIDGenerator::OnAccountUserId(int32_t userId)
{
    // Without a base GetUserId gives -2, so an account id of -2 changes nothing then.
    if (userId == GetUserId())
        return;
    // A user id out of range becomes the null KUID, which SetBase refuses, leaving the old base in
    // place.
    SetBase(MakeKUID(userId, 100000));
}

KUID KUIDGenerator::NewKUID()
{
    Services& services = CurrentServices();
    IndexHold hold(services);
    // Uses StoreBase, not SetBase, because the value has just come from the settings and need not
    // be written back.
    if (Base().IsNull())
        StoreBase(services.ReadBaseSetting());
    if (Base().IsNull()) {
        // r in [1, 0x3FFFFFFF): 1 + the random number modulo 0x3FFFFFFE.
        const int32_t r = CXRandomInt(1, 0x3FFFFFFF);
        // The random number only sets the starting point and is not handed out itself: with r =
        // 500 the first candidate is {-2, 501, 127}.
        SetBase(KUID(-2, r, 127));
    }
    const KUID base = Base();
    int32_t content = base.contentId;
    for (;;) {
        // Content ids are not wrapped: a plain 32-bit increment.
        content = int32_t(uint32_t(content) + 1u);
        const KUID candidate = MakeKUID(base.userId, content);
        if (candidate.IsNull()) {
            // An ill-formed base user id: nothing can be handed out.
            return base;
        }
        // A KUID that resolves to another one has been replaced, so it counts as used even without
        // a record. From base {5, 100, 0}, if 101 is replaced and 102 has a record, the result is
        // {5, 103, 0}.
        if (services.ResolveObsoletion(candidate) != candidate)
            continue;
        if (services.HasRecord(candidate))
            continue;
        // Stored before the index lock is released, so the next caller starts counting after this
        // KUID.
        SetBase(candidate);
        return candidate;
    }
}
