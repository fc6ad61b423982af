/*
 * Supplies the default behaviour of the operations hooks and the process-wide pointer that decides
 * who answers them. Get returns the installed object, or one shared default object when the
 * pointer is null, so callers need no null check. Install swaps the pointer without taking
 * ownership, so an installed object has to outlive its use through Get.
 */
#include "copying/KOBOperationServices.h"

#include "helpers/KOBTextHelpers.h"
#include "system/VoskLog.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace {

std::atomic<KOBOperationServices*> g_installed{nullptr};

KOBOperationServices& Defaults()
{
    static KOBOperationServices services;
    return services;
}

// Whether a ".texture.txt" lies anywhere below the folder (links not followed).
bool HoldsTextureSource(const CXString& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(std::string(folder.View()), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->symlink_status(error).type() == std::filesystem::file_type::regular &&
            KOBHasExtension(it->path().filename().c_str(), "texture.txt"))
            return true;
    return false;
}

} // namespace

void KOBOperationServices::ProcessTextureSources(const CXString&) {}

int32_t KOBOperationServices::CompileTextures(const CXString& folder)
{
    return HoldsTextureSource(folder) ? kSomeNotCompiled : kAllCompiled;
}

void KOBOperationServices::DeleteTextureSources(const CXString&) {}

bool KOBOperationServices::ApplyPackageUpdate(const CXString& downloadedFile, KOBResultsSink*)
{
    VoskLog::LogToCurrent(
        2,
        CXString::Format("KOBApplyPackageUpdate> package updates are not available: %s", downloadedFile.Text()).Text());
    return false;
}

KOBOperationServices& KOBOperationServices::Get()
{
    KOBOperationServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBOperationServices* KOBOperationServices::Install(KOBOperationServices* services)
{
    // A null result means the defaults were in force, and passing the result to a later Install
    // restores the former state. The release half pairs with the acquire load in Get, so a thread
    // that sees the new pointer also sees the object behind it fully built.
    return g_installed.exchange(services, std::memory_order_acq_rel);
}
