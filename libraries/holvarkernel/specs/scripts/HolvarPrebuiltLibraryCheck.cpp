/*
 * Hands out the check that decides on prebuilt libraries: the installed one, or a shared default
 * that refuses them all.
 */
#include "scripts/HolvarPrebuiltLibraryCheck.h"

#include <atomic>

namespace {

HolvarPrebuiltLibraryCheck g_defaults;
// Not owned: nothing here deletes an installed check, so it must outlive the references Get
// returned.
std::atomic<HolvarPrebuiltLibraryCheck*> g_installed{nullptr};

} // namespace

bool HolvarPrebuiltLibraryCheck::MayRestore(const KUID&, const CXString&)
{
    return false;
}

HolvarPrebuiltLibraryCheck& HolvarPrebuiltLibraryCheck::Get()
{
    HolvarPrebuiltLibraryCheck* installed = g_installed.load();
    return installed ? *installed : g_defaults;
}

HolvarPrebuiltLibraryCheck* HolvarPrebuiltLibraryCheck::Install(HolvarPrebuiltLibraryCheck* check)
{
    return g_installed.exchange(check);
}
