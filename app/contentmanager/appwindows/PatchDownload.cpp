/*
 * Covers the patcher's path from notice to running program. PinnedDigestOf supplies the expected
 * digest, DownloadURL the address to fetch from, and LaunchPatcher takes the finished download
 * through installation, argument building and launch, quitting the application only at the end.
 * InstallPatcher is the gate: without a matching digest nothing reaches the target name. Most
 * helpers report failure as an empty string, which callers must test before using the result.
 */
#include "PatchDownload.h"

#include "containers/TagContainer.h"
#include "net/CXURL.h"
#include "system/VoskLog.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace PatchDownload {

namespace {

// Leaves the parsed address in url for the caller to build on. The scheme is compared without
// regard to case, so "HTTPS" passes too.
bool IsHttpsHost(const std::string& host, CXURL& url)
{
    url.Parse(host.c_str());
    return url.IsValid() && strcasecmp(url.scheme, "https") == 0;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsHexDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::string PinnedDigestOf(const TagContainer& notices, int32_t build)
{
    if (!notices.IsAssigned() || notices.IsNull())
        return {};
    // Numbering must be contiguous: with patch-0 and patch-2 kept, the search ends at the missing
    // patch-1 and patch-2 is never read. A matching notice with a malformed digest does not end
    // it; the next number is tried.
    for (int32_t i = 0;; ++i) {
        const Zel::PString name = TagContainer::MakeTagName(("patch-" + std::to_string(i)).c_str());
        if (!notices.HasTag(name))
            return {};
        const TagContainer notice = notices.GetSoup(name);
        if (notice.GetInt(TagContainer::MakeTagName("patch-from"), 0) != build ||
            notice.GetInt(TagContainer::MakeTagName("patch-to"), 0) == build)
            continue;
        const Zel::PString digest = notice.GetString(TagContainer::MakeTagName(kNoticeDigestTag));
        const std::string text = digest.Text() ? digest.Text() : "";
        if (IsHexDigest(text))
            return Lower(text);
    }
}

std::string DownloadURL(const std::string& host)
{
    CXURL url;
    if (!IsHttpsHost(host, url))
        return std::string();
    url.SetPath(kDownloadPath);
    std::snprintf(url.query, sizeof url.query, "?holvarbuild=%d", kBuild);
    return std::string(url.Format().Text());
}

std::string ServerURL(const std::string& host)
{
    CXURL url;
    if (!IsHttpsHost(host, url))
        return std::string();
    url.SetPath("/patcher/");
    // Drops any query that came with the host, since the patcher receives this address as a base.
    url.query[0] = '\0';
    return std::string(url.Format().Text());
}

bool HasRoomForPatch(uint64_t freeBytes)
{
    return freeBytes > kRequiredFreeBytes;
}

std::string FileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return std::string();
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    std::vector<char> block(65536);
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count: a 70,000-byte file is hashed as 65,536 and then 4,464 bytes. Testing the stream
    // before using gcount would lose the tail.
    while (ok && in) {
        in.read(block.data(), std::streamsize(block.size()));
        if (in.gcount() > 0)
            ok = EVP_DigestUpdate(context, block.data(), size_t(in.gcount())) == 1;
    }
    // End of file also ends the loop, so only bad() marks a real read error; a partly read file
    // must not yield a digest.
    ok = ok && !in.bad();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return std::string();
    std::string text;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// The download must not itself be the target or the ".part" path, because both are deleted before
// copying. Deleting the target first also means a failed install leaves no earlier patcher behind.
bool InstallPatcher(const std::string& downloaded, const std::string& cacheFolder, const std::string& pinnedDigest,
                    std::string& target, bool& mismatch)
{
    mismatch = false;
    target = cacheFolder + "/" + kPatcherName;
    const std::string temporary = target + ".part";
    ::unlink(target.c_str());
    ::unlink(temporary.c_str());
    {
        std::ifstream in(downloaded, std::ios::binary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!in || !out)
            return ::unlink(temporary.c_str()), false;
        // Inserting an empty buffer sets the fail bit, so a zero-byte download ends here as a
        // failed copy, with mismatch still false. The enclosing block closes both streams before
        // the copy is hashed and renamed.
        out << in.rdbuf();
        out.flush();
        if (!out || in.bad())
            return ::unlink(temporary.c_str()), false;
    }
    // The copy is hashed rather than the download, so the check covers the very file that gets
    // renamed. A copy that cannot be read gives an empty digest and also counts as a mismatch.
    const std::string digest = FileDigest(temporary);
    if (pinnedDigest.size() != 64 || digest.empty() || digest != Lower(pinnedDigest)) {
        mismatch = true;
        VoskLog::LogToCurrent(3, ("PatchDownload::InstallPatcher> the patcher's digest " + digest +
                                  " is not the pinned one: not started")
                                     .c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The quotes keep a path with spaces as one argument; the build number and resource folder are
// positional, so their order matters.
std::string PatcherArguments(const std::string& server, const std::string& executable, int32_t build,
                             const std::string& resources)
{
    return "--server=" + server + " --onexit=\"" + executable + "\" " + std::to_string(build) + " \"" + resources +
           "\"";
}

int64_t ReminderTime(int32_t option, int64_t nowSeconds)
{
    const time_t now = time_t(nowSeconds);
    struct tm local = {};
    if (!localtime_r(&now, &local))
        return 0;
    int days = 0;
    if (option == 1)
        days = 1;
    else if (option == 2)
        days = local.tm_wday == 6 ? 7 : 6 - local.tm_wday;
    else if (option == 3)
        days = 7;
    else
        return 0;
    // Local midnight that many days ahead (mktime keeps daylight saving right).
    struct tm midnight = local;
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    // The day may run past the month's end, and mktime normalises it: January 30 plus 7 is day 37,
    // which becomes February 6.
    midnight.tm_mday += days;
    midnight.tm_isdst = -1;
    return int64_t(mktime(&midnight));
}

// Each step returns its own error key, except that a refused digest shares the key of a failed
// download. A host that is not HTTPS surfaces only after installation, as a launch failure, and
// Launch is then not called.
LaunchResult LaunchPatcher(PatchLauncher& launcher, const std::string& downloaded, const std::string& cacheFolder,
                           const std::string& pinnedDigest, const std::string& host, const std::string& executable,
                           const std::string& resources)
{
    LaunchResult result;
    if (downloaded.empty()) {
        result.error = "$holvarpatchdownload_download_failed";
        return result;
    }
    std::string target;
    bool mismatch = false;
    if (!InstallPatcher(downloaded, cacheFolder, pinnedDigest, target, mismatch)) {
        result.error = mismatch ? "$holvarpatchdownload_download_failed" : "$holvarpatchdownload_prepare_failed";
        return result;
    }
    const std::string server = ServerURL(host);
    if (server.empty() ||
        !launcher.Launch(target, PatcherArguments(server, executable, kBuild, resources), resources)) {
        result.error = "$holvarpatchdownload_launch_failed";
        return result;
    }
    // Reached only once the patcher has started, so every failure leaves the application running
    // to show its error.
    launcher.QuitApplication();
    result.launched = true;
    return result;
}

} // namespace PatchDownload
