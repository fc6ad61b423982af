#include "storage/HolvarStorageServices.h"

#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <atomic>
#include <strings.h>

namespace {

constexpr int kRenameAttempts = 10;
constexpr int kRenamePauseMs = 100;

HolvarStorageServices& Defaults()
{
    static HolvarStorageServices defaults;
    return defaults;
}

std::atomic<HolvarStorageServices*> g_installed{nullptr};

bool Below(const CXString& path, const CXString& folder)
{
    if (folder.IsEmpty() || path.IsEmpty() || path.Length() < folder.Length())
        return false;
    if (strncasecmp(path.Text(), folder.Text(), folder.Length()) != 0)
        return false;
    return path.Length() == folder.Length() || path.Text()[folder.Length()] == '/' || folder.EndsWithSlash();
}

} // namespace

HolvarStorageServices& HolvarStorageServices::Get()
{
    HolvarStorageServices* installed = g_installed.load();
    return installed ? *installed : Defaults();
}

HolvarStorageServices* HolvarStorageServices::Install(HolvarStorageServices* services)
{
    return g_installed.exchange(services);
}

bool HolvarStorageServices::Rename(const CXString& source, const CXString& destination)
{
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        const CXResult result = CXFileSystem::Move(destination, source);
        if (result == CXResultOK)
            return true;
        if (result == CXResultAlreadyExists || result == CXResultNotFound)
            return false;
        CXClock::SleepMillis(kRenamePauseMs);
    }
    return false;
}

bool HolvarStorageServices::Prune(const CXString& path)
{
    if (path.IsEmpty()) {
        VoskLog::LogToCurrent(3, "KOBPrune> null filepath");
        return false;
    }
    if (!path.IsAbsolutePath()) {
        VoskLog::LogToCurrent(3, CXString::Format("KOBPrune> path not absolute: %s", path.Text()).Text());
        return false;
    }
    CXString normal = path;
    normal.NormalizePath();
    const CXString& base = Zel::GetUserDataPath();
    if (!Below(normal, base) || normal.Length() <= base.Length()) {
        VoskLog::LogToCurrent(
            3, CXString::Format("KOBPrune> path outside userdata: %s (base: %s)", path.Text(), base.Text()).Text());
        return false;
    }
    const CXResult result = CXFileSystem::DeleteTreeAtPath(normal);
    if (result == CXResultOK || result == CXResultNotFound)
        return true;
    VoskLog::LogToCurrent(3, CXString::Format("KOBPrune> failed for: %s (err %d)", path.Text(), result).Text());
    return false;
}

bool HolvarStorageServices::MoveToTrash(const CXString& path)
{
    VoskLog::LogToCurrent(3, CXString::Format("KOBMoveToTrash> no trash folder for: %s", path.Text()).Text());
    return false;
}

bool HolvarStorageServices::LockPath(const CXString&)
{
    return true;
}

void HolvarStorageServices::UnlockPath(const CXString&) {}

bool HolvarStorageServices::SplitNamedFolderPath(const CXString& path, CXString& name, CXString& rest)
{
    CXString base = Zel::GetUserDataPath();
    if (base.IsEmpty() || !Below(path, base) || path.Length() <= base.Length() + 1)
        return false;
    CXString below = path.Substring(base.Length() + (base.EndsWithSlash() ? 0 : 1), path.Length());
    below.PopFirstPathComponent(name, true);
    rest = below;
    return !name.IsEmpty();
}

CXString HolvarStorageServices::GetNamedFolder(const char* name)
{
    const CXString& base = Zel::GetUserDataPath();
    if (base.IsEmpty() || !name || !name[0])
        return CXString();
    CXString folder = base;
    folder.AppendPathComponent(name);
    return folder;
}

bool HolvarStorageServices::IsInNamedFolder(const CXString& path, const char* name)
{
    return Below(path, GetNamedFolder(name));
}
