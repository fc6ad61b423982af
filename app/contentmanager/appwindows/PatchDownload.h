#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class TagContainer;

// The patch download's rules without its window: where the patcher comes
// from, how it is checked and installed, how it is started, and when a
// reminder falls due.
//
// The patcher is fetched over HTTPS from the patch host only, and before it
// starts its SHA-256 digest must equal the digest the patch notice pinned
// (64 hex digits in the notice's "patch-sha256", from the account service
// over TLS, kept with the database's patch notices). A missing or different
// digest refuses the launch; the installed copy is written beside the target
// and renamed into place, so no half-written program is ever started.
namespace PatchDownload {

static constexpr int32_t kBuild = 76401;
static constexpr const char* kDefaultHost = "https://patch.zorvia.com";
static constexpr const char* kDownloadPath = "/patcher/DownloadHolvarPatch.php";
static constexpr const char* kPatcherName = "vosk-patcher.exe";
static constexpr uint64_t kRequiredFreeBytes = 2147483647;

// The text tag of a patch notice that pins the digest of its patcher.
static constexpr const char* kNoticeDigestTag = "patch-sha256";

// The digest (lower case) pinned by the first kept notice "patch-0",
// "patch-1" ... (up to the first missing number) that leads from this build
// to another ("patch-from" the build, "patch-to" not) and names 64 hex
// digits; empty when none does, which refuses every patcher.
std::string PinnedDigestOf(const TagContainer& notices, int32_t build = kBuild);

// "https://host/patcher/DownloadHolvarPatch.php?holvarbuild=76401"; empty
// when the host is not an HTTPS address.
std::string DownloadURL(const std::string& host);
// "https://host/patcher/".
std::string ServerURL(const std::string& host);
// Strictly more than 2147483647 bytes free.
bool HasRoomForPatch(uint64_t freeBytes);

// The lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileDigest(const std::string& path);
// Copies the download to folder + "/vosk-patcher.exe" through a temporary
// file, checks the copy's digest against the pinned one and renames it into
// place. False (with the target removed) on any failure; mismatch tells a
// refused digest from a failed copy.
bool InstallPatcher(const std::string& downloaded, const std::string& cacheFolder, const std::string& pinnedDigest,
                    std::string& target, bool& mismatch);
// `--server=%s --onexit="%s" %d "%s"`.
std::string PatcherArguments(const std::string& server, const std::string& executable, int32_t build,
                             const std::string& resources);

// Reminder options 1 (tomorrow), 2 (Saturday), 3 (next week): local
// midnight of today plus the days ahead; 0 for any other option. On a
// Friday the Saturday reminder is the next day.
int64_t ReminderTime(int32_t option, int64_t nowSeconds);

// What the window starts and stops: the shell's open of the patcher and the
// application's quit.
class PatchLauncher
{
public:
    virtual ~PatchLauncher() = default;
    virtual bool Launch(const std::string& program, const std::string& arguments, const std::string& folder) = 0;
    virtual void QuitApplication() = 0;
};

// LaunchPatcher's outcome, each failure with its string-table key.
struct LaunchResult
{
    bool launched = false;
    std::string error; // "$holvarpatchdownload_..." or empty
};
LaunchResult LaunchPatcher(PatchLauncher& launcher, const std::string& downloaded, const std::string& cacheFolder,
                           const std::string& pinnedDigest, const std::string& host, const std::string& executable,
                           const std::string& resources);

} // namespace PatchDownload
