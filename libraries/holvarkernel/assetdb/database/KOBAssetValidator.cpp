/*
 * Keeps one process-wide validator pointer in an atomic. Callers ask through Get, which falls back
 * to a built-in default while nothing is installed.
 */
#include "database/KOBAssetValidator.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"

#include <atomic>

namespace {

std::atomic<KOBAssetValidator*> g_installed{nullptr};

} // namespace

bool KOBAssetValidator::ValidateAsset(const KUID&, HolvarAssetAccessor*, KOBResultsSink&)
{
    return true;
}

bool KOBAssetValidator::IsBuiltInStorage(HolvarAssetAccessor* storage)
{
    if (!storage)
        return false;
    const CXString builtin = KOBGetBuiltinFolder();
    const CXString path = KOBAccessorServices::Get().StoragePath(storage);
    // An empty path on either side answers false, so a storage whose place is unknown is not taken
    // for built-in content.
    return !builtin.IsEmpty() && !path.IsEmpty() && KOBIsPathInside(builtin, path);
}

KOBAssetValidator& KOBAssetValidator::Get()
{
    static KOBAssetValidator defaults;
    KOBAssetValidator* installed = g_installed.load();
    return installed ? *installed : defaults;
}

KOBAssetValidator* KOBAssetValidator::Install(KOBAssetValidator* validator)
{
    return g_installed.exchange(validator);
}
