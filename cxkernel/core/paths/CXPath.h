#pragma once

#include <string>
#include <string_view>

class CXString;
class CXTextBuilder;

// Kernel paths: UTF-8 text with '/' as the separator.
//
// Path rules on this platform (a mistake here deletes user data):
// - an absolute path begins with "/"; the only root is "/" (a run of slashes
//   counts as one); ".." above the root stays at the root, as POSIX has it;
// - NormalizePath also reads '\' as a separator, so a stored "..\" can never
//   slip past a check made on the normal form;
// - native form: '\' becomes '/', and where the exact name does not exist each
//   component is matched ASCII case-insensitively against the folder's
//   entries, so relative paths stored on Windows (either separator, any letter
//   case) open here; a name that matches nothing is kept as written;
// - CXFileSystem::Move never replaces an existing target;
// - CXFileSystem::DeleteTree never follows a symbolic link and refuses "/",
//   the home folder and its parents, and any path whose normal form (or the
//   real folder it names) has fewer than two components.
class CXPath
{
public:
    // Text operations, on std::string.
    static void AppendPathComponent(std::string& path, std::string_view component);
    static void EnsureTrailingSlash(std::string& path);
    static bool EndsWithSlash(std::string_view path);
    static void RemoveTrailingSlashes(std::string& path);
    static bool IsAbsolutePath(std::string_view path);
    static bool IsRootPath(std::string_view path);
    static std::string ToFileURL(std::string_view path);
    static std::string LastPathComponent(std::string_view path);
    // The path keeps the text before the last '/' (or "/" when that is all
    // that is left of an absolute path); the rest is returned.
    static std::string RemoveLastPathComponent(std::string& path);
    static std::string PopFirstPathComponent(std::string& path, bool takeWhole);
    static std::string SplitPathRoot(std::string& path);
    static std::string GetPathExtensionLower(std::string_view path);
    static bool HasPathExtension(std::string_view path, std::string_view extension);
    static void SetPathExtension(std::string& path, std::string_view extension);
    static std::string RelativeTo(std::string_view path, std::string_view base);
    static void NormalizePath(std::string& path);
    // Number of components of the normal form ("/" has none).
    static size_t ComponentCount(std::string_view path);
    static std::string MakeSafeFileName(std::string_view text);

    // Native form (see the rules above) and back.
    static std::string ToNative(std::string_view path);
    static std::string FromNative(std::string_view native);

    // The same operations on kernel strings.
    static void AppendPathComponent(CXString& path, const char* component);
    static void EnsureTrailingSlash(CXString& path);
    static bool EndsWithSlash(const CXString& path);
    static void RemoveTrailingSlashes(CXString& path);
    static bool IsAbsolutePath(const CXString& path);
    static bool IsRootPath(const CXString& path);
    static CXString ToFileURL(const CXString& path);
    static CXString LastPathComponent(const CXString& path);
    static void RemoveLastPathComponent(CXString& path, CXString& removed);
    static void PopFirstPathComponent(CXString& path, CXString& first, bool takeWhole);
    static void SplitPathRoot(CXString& path, CXString& root);
    static CXString GetPathExtensionLower(const CXString& path);
    static bool HasPathExtension(const CXString& path, const char* extension);
    static void SetPathExtension(CXString& path, const char* extension);
    static CXString RelativeTo(const CXString& path, const CXString& base);
    static void NormalizePath(CXString& path);

    // Builder twins.
    static void AppendPathComponent(CXTextBuilder& path, const char* component);
    static bool IsAbsolutePath(const CXTextBuilder& path);
    static bool IsRootPath(const CXTextBuilder& path);
    static void RemoveLastPathComponent(CXTextBuilder& path, CXTextBuilder& removed);
    static void PopFirstPathComponent(CXTextBuilder& path, CXTextBuilder& first, bool takeWhole);
    static void SplitPathRoot(CXTextBuilder& path, CXTextBuilder& root);
    static bool HasPathExtension(const CXTextBuilder& path, const char* extension);
    static void RelativeTo(CXTextBuilder& path, const CXTextBuilder& base);
    static void NormalizePath(CXTextBuilder& path);
};

// Every byte below 0x20 or above 0x7E, every '/', ':' and '\', and a leading
// '.' become '_'; an empty result is "Untitled".
CXString CXMakeSafeFileName(const CXString& text);

// The path handed to the system's file calls, and back. There is no wide form
// on this platform: the native path is UTF-8, so CXPathToNative and
// CXPathToNativeText give the same text.
CXString CXPathToNativeText(const CXString& path);
CXString CXPathToNative(const CXString& path);
CXString CXPathFromNativeText(const CXString& text);
CXString CXPathFromNative(const char16_t* wide);
