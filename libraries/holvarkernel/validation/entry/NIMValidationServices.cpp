/*
 * Gives validation one process-wide access point to services that a higher layer may supply. Get
 * returns the installed object, or a built-in instance of the base class while the pointer is
 * null.
 */
#include "entry/NIMValidationServices.h"

#include "profiles/ZorviaProfileCache.h"

#include <atomic>

namespace NIMLib {

namespace {

ValidationServices g_defaultServices;
std::atomic<ValidationServices*> g_services{nullptr};

} // namespace

bool ValidationServices::IsValidUserID(int32_t userId, bool defaultValue)
{
    return KOBIsValidUserID(userId, defaultValue);
}

void ValidationServices::ResolveLocalObsoletion(KUIDSet&) {}

KUID ValidationServices::ResolveReplacement(const KUID& kuid)
{
    return kuid;
}

CXAutoReference<HolvarAssetAccessor> ValidationServices::OpenAssetAccessor(const KUID&)
{
    return CXAutoReference<HolvarAssetAccessor>();
}

Zel::PString ValidationServices::GetAssetName(const KUID&)
{
    return Zel::PString();
}

ValidationServices& ValidationServices::Get()
{
    // Pairs with the release store in Install: a thread that sees the pointer also sees everything
    // written to the object before it was installed.
    ValidationServices* services = g_services.load(std::memory_order_acquire);
    return services ? *services : g_defaultServices;
}

void ValidationServices::Install(ValidationServices* services)
{
    g_services.store(services, std::memory_order_release);
}

} // namespace NIMLib
