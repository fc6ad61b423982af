/*
 * Edits and examines paths as text, and turns a stored path into the one to hand to system calls.
 * The text work is done once, on std::string and std::string_view; the CXString and CXTextBuilder
 * overloads read their text out, call that version and store back what changed. Normalising is
 * built from the smaller steps that split off the root, pop the first name and append or remove
 * the last. Only the native conversion touches the disk: it tests names with lstat and searches
 * folder listings for missing ones, through CXFolderNameCache while a scope is alive on the
 * thread.
 */
#include "paths/CXPath.h"

#include "paths/CXFolderNameCache.h"

#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only A to Z change, whatever the locale: 'Q' is 16 past 'A', so it becomes 'q', 16 past 'a'.
// Bytes of multi-byte UTF-8 characters pass through unchanged.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Folding never changes a length, so unequal sizes settle it at once.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string_view ViewOf(const CXTextBuilder& builder)
{
    return builder.View();
}

void Store(CXString& target, const std::string& text)
{
    target.AssignBytes(text.data(), text.size());
}

void Store(CXTextBuilder& target, const std::string& text)
{
    // The builder is emptied before the new bytes go in, so the text must not live in that same
    // builder; the callers below pass a string of their own.
    target.Clear();
    target.AppendBytes(text.data(), text.size());
}

// lstat does not follow a symbolic link, so a link whose target is gone still counts as existing.
// On false, errno holds the reason, which ToNative goes on to read.
bool EntryExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of the folder whose name matches ASCII case-insensitively; of
// several, the first in byte order, so the choice does not depend on the
// order the folder lists them in.
bool FindNoCase(const std::string& folder, std::string_view name, std::string& match)
{
    // Within a scope the kept listing answers. Outside one the folder is read here, and the
    // listing is reported so that ListingsMade counts it too.
    if (CXFolderNameCache::Active())
        return CXFolderNameCache::FindNoCase(folder, name, match);
    CXFolderNameCache::NoteListing();
    // The folder's entries are read straight into a buffer on the stack: a
    // listing is asked for every name not found as written, and a directory
    // stream allocates a buffer of its own each time.
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(dirent64) char buffer[8192];
    bool found = false;
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, sizeof buffer);
        // The end of the folder and a read error both stop the search; a match found by then still
        // stands.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // A zero record length would leave the position where it is and loop for ever.
            if (entry->d_reclen == 0)
                break;
            at += entry->d_reclen;
            const std::string_view candidate(entry->d_name);
            if (!EqualsNoCase(candidate, name))
                continue;
            // The flag is tested first because match may still hold the caller's old text. With
            // "README" and "ReadMe" both present, "README" wins in either order, since 'E' sorts
            // before 'e'.
            if (!found || candidate < std::string_view(match)) {
                match.assign(candidate);
                found = true;
            }
        }
    }
    close(fd);
    return found;
}

} // namespace

// Drops one leading slash of the component and puts one between the parts if the path lacks it:
// "a" and "/b" give "a/b". An empty path gets no slash, so "" and "/b" give the relative "b". An
// empty component turns "a" into "a/".
void CXPath::AppendPathComponent(std::string& path, std::string_view component)
{
    if (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(component);
}

void CXPath::EnsureTrailingSlash(std::string& path)
{
    if (path.empty() || path.back() != '/')
        path.push_back('/');
}

bool CXPath::EndsWithSlash(std::string_view path)
{
    return !path.empty() && path.back() == '/';
}

// Unlike RemoveLastPathComponent, this does not spare the root: "/" becomes empty.
void CXPath::RemoveTrailingSlashes(std::string& path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
}

bool CXPath::IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

bool CXPath::IsRootPath(std::string_view path)
{
    return !path.empty() && path.find_first_not_of('/') == std::string_view::npos;
}

std::string CXPath::ToFileURL(std::string_view path)
{
    if (!IsAbsolutePath(path))
        return std::string();
    return "file://" + std::string(path);
}

// A path that ends in a slash has an empty last name: "a/b/" gives "".
std::string CXPath::LastPathComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string CXPath::RemoveLastPathComponent(std::string& path)
{
    const size_t slash = path.rfind('/');
    // Without a slash the whole text is the last name, and the path is left empty.
    if (slash == std::string::npos) {
        std::string removed;
        removed.swap(path);
        return removed;
    }
    std::string removed = path.substr(slash + 1);
    // The slash is kept at first so that the root can be recognised: "/a" is cut to "/" and stays
    // so, while "a/b" is cut to "a/" and then loses the slash.
    path.resize(slash + 1);
    if (!IsRootPath(path))
        path.pop_back();
    return removed;
}

// For an absolute path the first component is "/" itself: "/a/b" gives "/" and leaves "a/b".
// Slashes after the component go too, so "a//b" leaves "b" and repeated calls meet no empty name
// between slashes.
std::string CXPath::PopFirstPathComponent(std::string& path, bool takeWhole)
{
    std::string first;
    size_t end;
    if (!path.empty() && path.front() == '/') {
        first.assign(1, '/'); // assign(1, c): g++ 12 misreports a literal assignment here (-Wrestrict)
        end = 1;
    } else {
        const size_t slash = path.find('/');
        if (slash == std::string::npos) {
            // A lone name is handed over only when takeWhole is set. Otherwise the result is empty
            // and the path untouched, so a loop that runs until the path is empty must pass true,
            // as NormalizePath does.
            if (takeWhole)
                first.swap(path);
            return first;
        }
        first = path.substr(0, slash);
        end = slash;
    }
    while (end < path.size() && path[end] == '/')
        ++end;
    path.erase(0, end);
    return first;
}

// Any run of leading slashes gives "/": "///a" leaves "a", and "/" leaves an empty path. A
// relative path is not changed and gives an empty root.
std::string CXPath::SplitPathRoot(std::string& path)
{
    if (!IsAbsolutePath(path))
        return std::string();
    const size_t rest = path.find_first_not_of('/');
    path.erase(0, rest == std::string::npos ? path.size() : rest);
    return "/";
}

std::string CXPath::GetPathExtensionLower(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension. A leading
    // dot does count, so ".txt" gives "txt".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string();
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = LowerAscii(c);
    return extension;
}

bool CXPath::HasPathExtension(std::string_view path, std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    // Keeps the subtraction below from wrapping on a short path. For "photo.JPG" and "jpg" the
    // tail starts at 9 - 3 - 1 = 5 and is ".JPG". An empty extension asks whether the path ends in
    // a dot.
    if (path.size() < extension.size() + 1)
        return false;
    const std::string_view tail = path.substr(path.size() - extension.size() - 1);
    return tail.front() == '.' && EqualsNoCase(tail.substr(1), extension);
}

// Replaces what follows the last dot of the last name: "a.tar.gz" with "zip" gives "a.tar.zip". An
// empty extension removes the old one with its dot.
void CXPath::SetPathExtension(std::string& path, std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    if (path.empty())
        return;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    if (!extension.empty()) {
        path.push_back('.');
        path.append(extension);
    }
}

// Compares bytes, without normalising or folding case, so both paths must come in the same form.
// An empty result means outside the base, but also equal to it.
std::string CXPath::RelativeTo(std::string_view path, std::string_view base)
{
    if (path.empty())
        return std::string();
    if (base.empty())
        return std::string(path);
    std::string prefix(base);
    // The closing slash makes the match end at a whole name; without it "/a/bc" would pass as
    // lying below "/a/b".
    if (prefix.back() != '/')
        prefix.push_back('/');
    if (path.substr(0, prefix.size()) != prefix)
        return std::string();
    return std::string(path.substr(prefix.size()));
}

// Moves the names one by one from path to result, so "/a/./b/../c/" becomes "/a/c". It works on
// text alone: ".." cancels the name before it even if that name is a symbolic link on disk. "."
// and "a/.." end up empty.
void CXPath::NormalizePath(std::string& path)
{
    // Comes before the root is split off, so that a leading '\' also makes the path absolute.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string result = SplitPathRoot(path);
    while (!path.empty()) {
        const std::string component = PopFirstPathComponent(path, true);
        if (component == "." || component.empty())
            continue;
        if (component == "..") {
            if (result.empty()) {
                result = "..";
            } else if (IsRootPath(result)) {
                // Above the root is the root.
            } else {
                const std::string removed = RemoveLastPathComponent(result);
                // If the name taken off was itself "..", there was nothing to cancel, so it is put
                // back with one more: ".." becomes "../..", and "../.." becomes "../../..".
                if (removed == "..")
                    AppendPathComponent(result, "../..");
            }
            continue;
        }
        AppendPathComponent(result, component);
    }
    path.swap(result);
}

// Counts after normalising, so "/a/../b" has 1 and "a//b/" has 2. A ".." left at the start of a
// relative path counts as well.
size_t CXPath::ComponentCount(std::string_view path)
{
    std::string normal(path);
    NormalizePath(normal);
    size_t count = 0;
    size_t i = 0;
    while (i < normal.size()) {
        if (normal[i] == '/') {
            ++i;
            continue;
        }
        ++count;
        while (i < normal.size() && normal[i] != '/')
            ++i;
    }
    return count;
}

std::string CXPath::MakeSafeFileName(std::string_view text)
{
    std::string safe(text);
    for (size_t i = 0; i < safe.size(); ++i) {
        // Bytes are tested one at a time, so a two-byte UTF-8 character becomes "__". Only a first
        // dot is replaced: ".." gives "_.".
        const unsigned char c = static_cast<unsigned char>(safe[i]);
        if (c < 0x20 || c > 0x7E || c == '/' || c == ':' || c == '\\' || (i == 0 && c == '.'))
            safe[i] = '_';
    }
    if (safe.empty())
        safe = "Untitled";
    return safe;
}

// Tries the cheapest way first: the path as written, then a match of the last name alone, then a
// walk from the start. With "Pics" in /data, "\data\PICS" gives "/data/Pics".
std::string CXPath::ToNative(std::string_view path)
{
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    if (native.empty() || EntryExists(native))
        return native;
    // Saved at once, since the next EntryExists may overwrite errno.
    const int missing = errno;

    // Most names not found are files about to be made in a folder that
    // exists as written: then only the last name is matched. This gives
    // the walk's answer for paths without empty, "." or ".." names, whose
    // every leading folder exists when their whole folder does.
    const size_t slash = native.rfind('/');
    // A slash at 0, as in "/x", would leave an empty folder part, and a slash at the end an empty
    // last name; both are left to the walk.
    if (slash != std::string::npos && slash > 0 && slash + 1 < native.size() &&
        native.find("//") == std::string::npos && native.find("/./") == std::string::npos &&
        native.find("/../") == std::string::npos && native.compare(0, 2, "./") != 0 &&
        native.compare(0, 3, "../") != 0) {
        const std::string_view leaf = std::string_view(native).substr(slash + 1);
        std::string folder = native.substr(0, slash);
        if (leaf != "." && leaf != ".." && EntryExists(folder)) {
            std::string match;
            // Only ENOENT says that the name is absent. Another error, such as ENOTDIR when the
            // folder is really a file, returns the path as written without a listing.
            if (missing != ENOENT || !FindNoCase(folder, leaf, match))
                return native;
            AppendPathComponent(folder, match);
            return folder;
        }
    }

    // Walk the components, keeping each exact name that exists and matching
    // the others by letter case; from the first name nothing matches, the rest
    // is kept as written (a file about to be created).
    std::string resolved = IsAbsolutePath(native) ? "/" : "";
    size_t i = 0;
    while (i < native.size()) {
        if (native[i] == '/') {
            ++i;
            continue;
        }
        const size_t end = std::min(native.find('/', i), native.size());
        const std::string_view name(native.data() + i, end - i);
        std::string candidate = resolved;
        AppendPathComponent(candidate, name);
        // "." and ".." are taken as they stand, with no test or letter-case match.
        if (name != "." && name != ".." && !EntryExists(candidate)) {
            std::string match;
            // errno comes from the EntryExists just above, so nothing that may change it can go in
            // between. While resolved is empty, the current folder is searched.
            if (errno != ENOENT || !FindNoCase(resolved, name, match)) {
                resolved = candidate;
                // For the last name end is the size of native, so end + 1 is clamped to keep
                // substr in range. The rest is then empty and the append leaves a slash, which is
                // dropped below unless the path was written with one.
                AppendPathComponent(resolved, std::string_view(native).substr(std::min(end + 1, native.size())));
                if (resolved.back() == '/' && native.back() != '/')
                    resolved.pop_back();
                return resolved;
            }
            candidate = resolved;
            AppendPathComponent(candidate, match);
        }
        resolved = candidate;
        i = end;
    }
    // The walk skips slashes, so one that ended the path is put back.
    if (native.back() == '/')
        EnsureTrailingSlash(resolved);
    return resolved;
}

std::string CXPath::FromNative(std::string_view native)
{
    return std::string(native);
}

// Kernel strings.

void CXPath::AppendPathComponent(CXString& path, const char* component)
{
    // Null leaves the path as it is, whereas an empty component would add a closing slash to a
    // non-empty path that lacks one.
    if (!component)
        return;
    std::string text(path.View());
    // text is a std::string, so this picks the std::string overload and does not call itself; the
    // other wrappers rely on the same.
    AppendPathComponent(text, std::string_view(component));
    Store(path, text);
}

void CXPath::EnsureTrailingSlash(CXString& path)
{
    std::string text(path.View());
    EnsureTrailingSlash(text);
    Store(path, text);
}

bool CXPath::EndsWithSlash(const CXString& path)
{
    return EndsWithSlash(path.View());
}

void CXPath::RemoveTrailingSlashes(CXString& path)
{
    std::string text(path.View());
    RemoveTrailingSlashes(text);
    Store(path, text);
}

bool CXPath::IsAbsolutePath(const CXString& path)
{
    return IsAbsolutePath(path.View());
}

bool CXPath::IsRootPath(const CXString& path)
{
    return IsRootPath(path.View());
}

CXString CXPath::ToFileURL(const CXString& path)
{
    const std::string url = ToFileURL(path.View());
    return CXString(url.data(), url.size());
}

CXString CXPath::LastPathComponent(const CXString& path)
{
    const std::string last = LastPathComponent(path.View());
    return CXString(last.data(), last.size());
}

void CXPath::RemoveLastPathComponent(CXString& path, CXString& removed)
{
    std::string text(path.View());
    // The value returned is the name taken off; text keeps the folder.
    const std::string rest = RemoveLastPathComponent(text);
    Store(path, text);
    Store(removed, rest);
}

void CXPath::PopFirstPathComponent(CXString& path, CXString& first, bool takeWhole)
{
    std::string text(path.View());
    const std::string component = PopFirstPathComponent(text, takeWhole);
    Store(path, text);
    Store(first, component);
}

void CXPath::SplitPathRoot(CXString& path, CXString& root)
{
    std::string text(path.View());
    const std::string head = SplitPathRoot(text);
    Store(path, text);
    Store(root, head);
}

CXString CXPath::GetPathExtensionLower(const CXString& path)
{
    const std::string extension = GetPathExtensionLower(path.View());
    return CXString(extension.data(), extension.size());
}

bool CXPath::HasPathExtension(const CXString& path, const char* extension)
{
    // Null is passed on as an empty extension, which asks for a path ending in a dot.
    return HasPathExtension(path.View(), extension ? std::string_view(extension) : std::string_view());
}

void CXPath::SetPathExtension(CXString& path, const char* extension)
{
    std::string text(path.View());
    // Null acts as an empty extension and strips the one the path has.
    SetPathExtension(text, extension ? std::string_view(extension) : std::string_view());
    Store(path, text);
}

CXString CXPath::RelativeTo(const CXString& path, const CXString& base)
{
    const std::string rest = RelativeTo(path.View(), base.View());
    return CXString(rest.data(), rest.size());
}

void CXPath::NormalizePath(CXString& path)
{
    std::string text(path.View());
    NormalizePath(text);
    Store(path, text);
}

// Builder twins.

void CXPath::AppendPathComponent(CXTextBuilder& path, const char* component)
{
    if (!component)
        return;
    std::string text(ViewOf(path));
    AppendPathComponent(text, std::string_view(component));
    Store(path, text);
}

bool CXPath::IsAbsolutePath(const CXTextBuilder& path)
{
    return IsAbsolutePath(ViewOf(path));
}

bool CXPath::IsRootPath(const CXTextBuilder& path)
{
    return IsRootPath(ViewOf(path));
}

void CXPath::RemoveLastPathComponent(CXTextBuilder& path, CXTextBuilder& removed)
{
    std::string text(ViewOf(path));
    const std::string rest = RemoveLastPathComponent(text);
    Store(path, text);
    Store(removed, rest);
}

void CXPath::PopFirstPathComponent(CXTextBuilder& path, CXTextBuilder& first, bool takeWhole)
{
    std::string text(ViewOf(path));
    const std::string component = PopFirstPathComponent(text, takeWhole);
    Store(path, text);
    Store(first, component);
}

void CXPath::SplitPathRoot(CXTextBuilder& path, CXTextBuilder& root)
{
    std::string text(ViewOf(path));
    const std::string head = SplitPathRoot(text);
    Store(path, text);
    Store(root, head);
}

bool CXPath::HasPathExtension(const CXTextBuilder& path, const char* extension)
{
    return HasPathExtension(ViewOf(path), extension ? std::string_view(extension) : std::string_view());
}

void CXPath::RelativeTo(CXTextBuilder& path, const CXTextBuilder& base)
{
    // Unlike the CXString form, this overwrites path, leaving it empty when it does not lie below
    // base. The result is a separate string, so base may even be the same builder.
    const std::string rest = RelativeTo(ViewOf(path), ViewOf(base));
    Store(path, rest);
}

void CXPath::NormalizePath(CXTextBuilder& path)
{
    std::string text(ViewOf(path));
    NormalizePath(text);
    Store(path, text);
}

CXString CXMakeSafeFileName(const CXString& text)
{
    const std::string safe = CXPath::MakeSafeFileName(text.View());
    return CXString(safe.data(), safe.size());
}

// Looks at the disk through ToNative, so the answer for the same path can change as entries come
// and go.
CXString CXPathToNativeText(const CXString& path)
{
    const std::string native = CXPath::ToNative(path.View());
    return CXString(native.data(), native.size());
}

CXString CXPathToNative(const CXString& path)
{
    return CXPathToNativeText(path);
}

CXString CXPathFromNativeText(const CXString& text)
{
    const std::string path = CXPath::FromNative(text.View());
    return CXString(path.data(), path.size());
}

CXString CXPathFromNative(const char16_t* wide)
{
    // FromWideText keeps the UTF-16 units; a path is UTF-8.
    return CXPathFromNativeText(CXString::DecodeUTF16(CXString::FromWideText(wide)));
}
