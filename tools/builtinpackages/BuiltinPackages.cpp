/*
 * Turns the text configurations of built-in packages into the binary files stored beside them.
 * WriteBuiltinPackages finds the package folders and, for each in turn, has BuildPackage make all
 * the files in memory before WriteGeneratedFiles puts them on disk. BuildPackage reads the
 * manifest, then the configuration of each asset listed there, and uses that configuration twice:
 * for the asset's own file and as a child of the cache. Failures travel up as false with a message
 * in error.
 */
#include "BuiltinPackages.h"

#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "kuid/KUID.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace builtinpackages {

namespace {

namespace fs = std::filesystem;

// A configuration file bigger than this is no hand-written text.
constexpr uintmax_t kMaxTextBytes = 4u << 20;

// Checks existence and size before reading, so an oversized file is never loaded into memory. A
// file that parses to no tags counts as a failure, which lets callers take a true result as a
// container with content.
bool ReadTextContainer(const fs::path& path, TagContainer& out, std::string& error)
{
    std::error_code failed;
    const uintmax_t size = fs::file_size(path, failed);
    if (failed || !fs::is_regular_file(path)) {
        error = path.string() + ": missing";
        return false;
    }
    if (size > kMaxTextBytes) {
        error = path.string() + ": larger than " + std::to_string(kMaxTextBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened has its fail bit set without end of file, and is caught
    // here.
    if (!in.good() && !in.eof()) {
        error = path.string() + ": unreadable";
        return false;
    }
    out = TagContainer::MakeNew();
    TagDatabaseFile::ReadTextFromMemory(out, text.data(), text.size(), nullptr, false);
    if (out.IsNull() || out.GetTagCount() == 0) {
        error = path.string() + ": holds no tags";
        return false;
    }
    return true;
}

std::vector<uint8_t> Binary(const TagContainer& container)
{
    std::vector<uint8_t> bytes;
    TagDatabaseFile::WriteBinaryToBuffer(container, bytes);
    return bytes;
}

} // namespace

bool BuildPackage(const std::string& folder, std::vector<generatedfiles::GeneratedFile>& files, std::string& error)
{
    files.clear();
    const fs::path root(folder);
    // A path with a trailing separator has an empty filename: for "data/builtin/base/" the name
    // comes from the parent path and is still "base".
    const std::string name = root.filename().empty() ? root.parent_path().filename().string() : root.filename().string();
    // The asset index refuses a package whose name is empty or has capitals.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        error = folder + ": a package's folder name must be lower case";
        return false;
    }
    TagContainer manifest;
    if (!ReadTextContainer(root / "config.txt", manifest, error))
        return false;
    const TagContainer assets = manifest.GetSoup(TagContainer::MakeTagName("assets"));
    if (assets.IsNull() || assets.GetTagCount() == 0) {
        error = (root / "config.txt").string() + ": lists no assets";
        return false;
    }
    // Results gather in a local list and move to files only at the end, so a failure at a later
    // asset leaves files empty.
    std::vector<generatedfiles::GeneratedFile> out;
    TagContainer cache = TagContainer::MakeNew();
    const Zel::PString kuidTag = TagContainer::MakeTagName("kuid");
    for (uint64_t i = 0, count = assets.GetTagCount(); i < count; ++i) {
        const KUID kuid = assets.GetSoupAt(i).GetAsKUID(kuidTag, KUID::Null());
        if (kuid.IsNull()) {
            error = (root / "config.txt").string() + ": asset entry " + std::to_string(i) + " has no kuid";
            return false;
        }
        const std::string spaced = kuid.ToSpacedText().Text();
        const fs::path source = root / "content" / spaced / "config.txt";
        TagContainer config;
        if (!ReadTextContainer(source, config, error))
            return false;
        // The folder is chosen by the manifest's KUID, so a configuration copied from another
        // asset would otherwise be stored under the wrong one.
        if (config.GetAsKUID(kuidTag, KUID::Null()) != kuid) {
            error = source.string() + ": names another kuid than the manifest's " + kuid.ToString().Text();
            return false;
        }
        // The spaced text serves as the folder name, as in "content/kuid 401543
        // 1102/config.chump", while the cache child is named by ToString.
        out.push_back({"content/" + spaced + "/config.chump", Binary(config)});
        cache.SetSoup(TagContainer::MakeTagName(kuid.ToString().Text()), config);
    }
    out.push_back({"config-cache.chump", Binary(cache)});
    files = std::move(out);
    return true;
}

bool WriteBuiltinPackages(const std::string& builtinFolder, std::string& error)
{
    std::error_code failed;
    std::vector<fs::path> packages;
    for (const fs::directory_entry& entry : fs::directory_iterator(builtinFolder, failed))
        if (entry.is_directory() && fs::exists(entry.path() / "config.txt"))
            packages.push_back(entry.path());
    // Tested before the empty list, because a folder that cannot be opened also yields no packages
    // and would be reported as holding none.
    if (failed) {
        error = builtinFolder + ": " + failed.message();
        return false;
    }
    if (packages.empty()) {
        error = builtinFolder + ": holds no package";
        return false;
    }
    // Directory iteration has no set order; sorting fixes which packages are written before a
    // failure stops the run.
    std::sort(packages.begin(), packages.end());
    for (const fs::path& package : packages) {
        std::vector<generatedfiles::GeneratedFile> files;
        // A package that fails to build has nothing written, but packages earlier in the order
        // keep their new files.
        if (!BuildPackage(package.string(), files, error) ||
            !generatedfiles::WriteGeneratedFiles(package.string(), files, error))
            return false;
    }
    return true;
}

} // namespace builtinpackages
