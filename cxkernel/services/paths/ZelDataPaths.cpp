#include "paths/ZelDataPaths.h"

#include "time/CXClock.h"
#include "system/CXCrashFilter.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "system/VoskLog.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kOverrideFile = "override-data-path.txt";
constexpr const char* kRedirectMapFile = "userdata-redirect-map.txt";
constexpr uint64_t kMaxOverrideBytes = 16383;
constexpr int kEnsureAttempts = 10;
constexpr int64_t kEnsureRetryMillis = 1000;
constexpr int kUniqueAttempts = 100;

struct DataPaths
{
    CXString userData;
    CXString resources;
    CXString installation;
    // Why the last SetupDataPaths failed, for the user.
    CXString failure;
};

DataPaths& Paths()
{
    static DataPaths* paths = new DataPaths();
    return *paths;
}

// Guards folder creation and unique names; the counter changes only under it.
std::recursive_mutex& PathMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

uint64_t g_uniqueCounter = 0;

CXString Join(const CXString& folder, const char* name)
{
    CXString path = folder;
    CXPath::AppendPathComponent(path, name);
    return path;
}

CXString InstallationFolder()
{
    const CXString& set = Paths().installation;
    return set.IsEmpty() ? CXGetInstallationFolder() : set;
}

// A folder that may already exist.
bool HaveFolder(const CXString& path)
{
    return CXFileSystem::IsDirectory(path) || Zel::EnsureFolder(path);
}

// The override file's path, when it names one that exists.
CXString ReadOverride()
{
    const CXString installation = InstallationFolder();
    if (installation.IsEmpty())
        return CXString();
    CXStreamFile file;
    if (!file.Open(Join(installation, kOverrideFile), CXStreamFile::kModeRead))
        return CXString();
    const int64_t size = int64_t(file.GetSize());
    if (size <= 0 || uint64_t(size) > kMaxOverrideBytes)
        return CXString();
    std::string text(size_t(size), '\0');
    if (file.ReadBytes(text.data(), uint64_t(size)) != uint64_t(size))
        return CXString();
    file.Close();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // A native Windows path: "\\?\" and backslashes.
    if (text.rfind("\\\\?\\", 0) == 0)
        text = text.substr(4);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.empty())
        return CXString();
    CXString path(text.data(), text.size());
    if (!CXPath::IsAbsolutePath(path))
        path = Join(installation, text.c_str());
    CXPath::NormalizePath(path);
    return CXFileSystem::Exists(path) ? path : CXString();
}

CXString RedirectMapPath()
{
    const CXString base = Zel::GetDefaultBaseFolder();
    return base.IsEmpty() ? CXString() : Join(base, kRedirectMapFile);
}

// The map's tree, or an empty folder when it is missing, unreadable or empty.
DNValueHandle ReadRedirectMap(const CXString& mapPath)
{
    DNValueHandle map;
    CXStreamFile file;
    if (!mapPath.IsEmpty() && file.Open(mapPath, CXStreamFile::kModeRead))
        map = DNTextReadFromStream(file);
    if (!map || map->GetKind() != DNKindFolder || map->Count() == 0)
        map = DNValueHandle::Adopt(new DNMemoryValue());
    return map;
}

// The first entry keyed by the installation key in any letter case.
DNIteratorHandle FindInstallation(DNValue* map, const CXString& key)
{
    for (DNIteratorHandle it = map->Begin(); !it->IsEnd(); it->Next())
        if (it->GetKey()->GetString().EqualsTextNoCase(key.Text()))
            return it;
    return DNIterator::EndIterator();
}

CXString MakeNewUserDataFolder()
{
    const CXString base = Zel::GetDefaultBaseFolder();
    if (base.IsEmpty())
        return CXString();
    CXString folder;
    if (!Zel::MakeUniquePath(base, "build ", nullptr, folder, nullptr, true))
        return CXString();
    Zel::MarkUserDataFolder(folder);
    if (!Zel::RegisterUserDataRedirect(folder))
        return CXString();
    return folder;
}

// The root folder and the home folder itself hold everything else of the
// user's: neither may become the user data folder (judged on the folders
// themselves, so a link or another spelling of them counts too).
bool IsRootOrHome(const CXString& folder)
{
    if (CXPath::IsRootPath(folder.View()))
        return true;
    struct stat info;
    if (stat(CXPath::ToNative(folder.View()).c_str(), &info) != 0)
        return false;
    auto same = [&info](const char* other) {
        struct stat o;
        return other && other[0] == '/' && stat(other, &o) == 0 && o.st_dev == info.st_dev && o.st_ino == info.st_ino;
    };
    if (same("/") || same(std::getenv("HOME")))
        return true;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    return getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && same(found->pw_dir);
}

char RandomNameChar(std::mt19937& generator)
{
    const uint32_t r = std::uniform_int_distribution<uint32_t>(0, 34)(generator);
    return r < 10 ? char('0' + r) : char('a' + (r - 10));
}

} // namespace

namespace Zel {

const CXString& GetUserDataPath()
{
    return Paths().userData;
}

const CXString& GetResourcesPath()
{
    return Paths().resources;
}

const CXString& GetDataPathsFailure()
{
    return Paths().failure;
}

CXString GetAssetDatabasePath()
{
    const CXString& user = GetUserDataPath();
    return user.IsEmpty() ? CXString() : Join(user, "assets.hdx");
}

void SetInstallationFolder(const CXString& folder)
{
    Paths().installation = folder;
}

CXString GetInstallationKey()
{
    std::string folder(CXGetExecutablePath().View());
    CXPath::RemoveLastPathComponent(folder);
    CXString key(folder.data(), folder.size());
    CXPath::NormalizePath(key);
    key.ToLowerAscii();
    return key;
}

CXString GetDefaultBaseFolder()
{
    std::string local;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        local = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return CXString();
        local = home;
        CXPath::AppendPathComponent(local, ".local/share");
    }
    CXString base(local.data(), local.size());
    CXPath::NormalizePath(base);
    if (!HaveFolder(base))
        return CXString();
    base = Join(base, "Q8M Games");
    if (!HaveFolder(base))
        return CXString();
    base = Join(base, "Vosk");
    if (!HaveFolder(base))
        return CXString();
    return base;
}

bool SetupDataPaths(const CXString& installationFolder)
{
    DataPaths& paths = Paths();
    paths.failure.Clear();
    if (installationFolder.IsEmpty()) {
        paths.failure = CXString("the program's own folder is not known");
        paths.resources.Clear();
        paths.userData.Clear();
        return false;
    }
    paths.installation = installationFolder;
    paths.resources = Join(installationFolder, "Resources");
    paths.userData = FindUserDataFolder();
    if (paths.userData.IsEmpty()) {
        const CXString base = GetDefaultBaseFolder();
        paths.failure = base.IsEmpty()
                            ? CXString("there is no folder for user data: HOME is not set to a folder and "
                                       "XDG_DATA_HOME names none, or Q8M Games/Vosk cannot be made in it")
                            : CXString::Format("no user data folder could be found or made in %s", base.Text());
        VoskLog::LogToCurrent(3, "Zel::SetupDataPaths> no user data folder could be found or made");
        paths.resources.Clear();
        return false;
    }
    if (IsRootOrHome(paths.userData)) {
        paths.failure =
            CXString::Format("%s is the root or home folder, which cannot hold the user data", paths.userData.Text());
        VoskLog::LogToCurrent(
            3,
            CXString::Format("Zel::SetupDataPaths> refusing %s as the user data folder", paths.userData.Text()).Text());
        paths.resources.Clear();
        paths.userData.Clear();
        return false;
    }
    CXSetCrashDumpPath(Join(paths.userData, "crashdump.dmp"));
    // A folder made here is ours; one that already existed keeps what it was.
    if (EnsureFolder(paths.userData))
        MarkUserDataFolder(paths.userData);
    CXString message;
    if (!TestWriteAccessToFolder(paths.userData, message)) {
        paths.failure =
            CXString::Format("the user data folder %s cannot be written (%s)", paths.userData.Text(), message.Text());
        VoskLog::LogToCurrent(3, CXString::Format("Zel::SetupDataPaths> %s", message.Text()).Text());
        paths.resources.Clear();
        paths.userData.Clear();
        return false;
    }
    return true;
}

CXString FindUserDataFolder()
{
    const CXString override = ReadOverride();
    if (!override.IsEmpty())
        return override;
    const CXString mapPath = RedirectMapPath();
    if (mapPath.IsEmpty())
        return CXString();
    CXFileSystem::RecoverBackup(mapPath);
    if (CXFileSystem::Exists(mapPath)) {
        DNValueHandle map = ReadRedirectMap(mapPath);
        DNIteratorHandle entry = FindInstallation(map.Get(), GetInstallationKey());
        if (!entry->IsEnd()) {
            const CXString folder = entry->GetValue()->GetString();
            if (!folder.IsEmpty() && CXFileSystem::Exists(folder))
                return folder;
        }
    }
    return MakeNewUserDataFolder();
}

bool RegisterUserDataRedirect(const CXString& folder)
{
    if (!ReadOverride().IsEmpty())
        return false;
    CXString normal = folder;
    CXPath::NormalizePath(normal);
    if (normal.IsEmpty() || !CXFileSystem::Exists(normal) || IsRootOrHome(normal))
        return false;
    const CXString mapPath = RedirectMapPath();
    if (mapPath.IsEmpty())
        return false;
    CXFileSystem::RecoverBackup(mapPath);
    DNValueHandle map = ReadRedirectMap(mapPath);
    const CXString key = GetInstallationKey();
    DNIteratorHandle entry = FindInstallation(map.Get(), key);
    if (entry->IsEnd())
        map->SetChild(DNData::FromString(key), DNData::FromString(normal));
    else
        entry->SetValueData(DNData::FromString(normal));

    // A fresh name each time, never opened through a link planted there.
    CXFileSystem::RemoveStaleTemporaries(mapPath, ".", ".bku");
    CXString written;
    {
        CXStreamFile file;
        if (!file.OpenFreshBeside(mapPath, ".", ".bku", CXStreamFile::kModeWriteFreshPrivate)) {
            VoskLog::LogToCurrent(
                3, CXString::Format("Zel::RegisterUserDataRedirect> cannot create a file beside %s", mapPath.Text())
                       .Text());
            return false;
        }
        written = file.Path();
        const bool wrote = DNTextWriteToStream(map.Get(), file);
        if (file.Close() != CXResultOK || !wrote) {
            CXFileSystem::Delete(written);
            VoskLog::LogToCurrent(
                3, CXString::Format("Zel::RegisterUserDataRedirect> cannot write %s", written.Text()).Text());
            return false;
        }
    }
    if (CXFileSystem::ReplaceWithBackup(mapPath, written) != CXResultOK) {
        VoskLog::LogToCurrent(
            3, CXString::Format("Zel::RegisterUserDataRedirect> cannot replace %s", mapPath.Text()).Text());
        return false;
    }
    return true;
}

bool MakeUniquePath(const CXString& folder, const char* prefix, const char* extension, CXString& path,
                    const char* preferredName, bool create)
{
    // ".tmp" and "tmp" are the same extension.
    const char* bare = extension ? extension : "";
    if (bare[0] == '.')
        ++bare;
    const std::string suffix = bare[0] ? std::string(".") + bare : std::string();

    std::lock_guard<std::recursive_mutex> hold(PathMutex());
    const uint64_t counter = ++g_uniqueCounter;
    if (!CXFileSystem::IsDirectory(folder))
        EnsureFolder(folder);

    if (preferredName && preferredName[0]) {
        path = Join(folder, (std::string(preferredName) + suffix).c_str());
        if (!CXFileSystem::Exists(path) && (!create || EnsureFolder(path)))
            return true;
    }
    static std::mt19937* generator = new std::mt19937(std::random_device()());
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        std::string name = prefix ? prefix : "";
        for (int i = 0; i < 8; ++i)
            name.push_back(RandomNameChar(*generator));
        name += std::to_string(counter);
        name += suffix;
        path = Join(folder, name.c_str());
        if (CXFileSystem::Exists(path))
            continue;
        if (!create || EnsureFolder(path))
            return true;
        // Not a name someone else took: no other name will fare better.
        if (!CXFileSystem::Exists(path))
            break;
    }
    path.Clear();
    return false;
}

bool EnsureFolder(const CXString& path)
{
    if (!CXPath::IsAbsolutePath(path))
        return false;
    std::lock_guard<std::recursive_mutex> hold(PathMutex());
    if (CXFileSystem::Exists(path))
        return false;
    // The missing levels, outermost first. Every attempt tries each of them
    // once, so the wait is the same however many levels are missing.
    std::vector<CXString> missing;
    std::string level(path.View());
    CXPath::RemoveTrailingSlashes(level);
    for (;;) {
        const CXString folder(level.data(), level.size());
        if (CXFileSystem::Exists(folder))
            break;
        missing.push_back(folder);
        std::string parent = level;
        CXPath::RemoveLastPathComponent(parent);
        CXPath::RemoveTrailingSlashes(parent);
        if (parent.empty() || parent == level)
            break;
        level = parent;
    }
    std::reverse(missing.begin(), missing.end());
    for (int attempt = 1;; ++attempt) {
        bool made = true;
        for (const CXString& folder : missing) {
            if (&folder != &missing.back() && CXFileSystem::Exists(folder))
                continue;
            if (CXFileSystem::CreateDirectory(folder) != CXResultOK) {
                made = false;
                break;
            }
        }
        if (made)
            return true;
        if (attempt >= kEnsureAttempts)
            return false;
        // A folder being removed by someone else may free the name in a moment.
        CXClock::SleepMillis(kEnsureRetryMillis);
        if (CXFileSystem::Exists(path))
            return false;
    }
}

bool IsMarkedUserDataFolder(const CXString& folder)
{
    if (folder.IsEmpty())
        return false;
    const CXString marker = Join(folder, kUserDataMarkerName);
    return CXFileSystem::Exists(marker) && !CXFileSystem::IsDirectory(marker);
}

bool MarkUserDataFolder(const CXString& folder)
{
    if (IsMarkedUserDataFolder(folder))
        return true;
    static const char kText[] = "This folder holds Vosk's user data.\n";
    CXStreamFile file;
    if (!file.Open(Join(folder, kUserDataMarkerName), CXStreamFile::kModeWriteFresh))
        return false;
    const bool written = file.Write(kText, sizeof kText - 1) == sizeof kText - 1;
    return file.Close() == CXResultOK && written;
}

} // namespace Zel

bool TestWriteAccessToFolder(const CXString& folder, CXString& message)
{
    CXString temporary;
    if (!Zel::MakeUniquePath(folder, "temp-", "tmp", temporary, "", true)) {
        message = CXString::Format("TestWriteAccessToFolder> unable to create temp folder path in: %s", folder.Text());
        return false;
    }
    if (CXFileSystem::Delete(temporary) != CXResultOK) {
        message = CXString::Format("TestWriteAccessToFolder> unable to remove temp folder path: %s", temporary.Text());
        return false;
    }
    message.Clear();
    return true;
}
