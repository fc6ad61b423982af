/*
 * Gives the validation tests their installations, asset folders and a log to look into.
 * Installation writes the three definition files and points the global store at them, AssetFolder
 * does the same for an asset's files behind an accessor, and CollectingLog keeps what a validation
 * reports. The store is global, so two Installations must not be in use at once: the later one
 * takes over, and the end of either frees it.
 */
#pragma once

// Small hand-written installations and assets for the validation's tests.

#include "TestSupport.h"
#include "containers/TagContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "fileops/KOBResultsSink.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nimtest {

inline void Write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A configuration container from its text form.
inline TagContainer Soup(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end, so without this the load would start behind the
    // text.
    stream.Seek(0, 0);
    TagContainer soup = TagContainer::MakeNew();
    EXPECT_TRUE(soup.LoadFromStream(stream, false)) << text;
    return soup;
}

// An installation whose three definition files hold the given texts; the
// store reads it from the next look-up on.
class Installation
{
public:
    Installation(const std::string& inheritance, const std::string& kind, const std::string& container)
    {
        Write(m_folder / "validation/inheritance.txt", inheritance);
        Write(m_folder / "validation/kind.txt", kind);
        Write(m_folder / "validation/container.txt", container);
        // Set after the files are written, so a look-up cannot meet a half-made folder.
        ValidationDefinitions::SetBasePath(CXString(m_folder.Path().c_str()));
    }
    // The body runs before m_folder is destroyed, so the store is freed while its files are still
    // there.
    ~Installation() { ValidationDefinitions::Free(); }
    const vosktest::TempFolder& Folder() const { return m_folder; }

private:
    vosktest::TempFolder m_folder{"vosk-nim"};
};

// An asset folder reached through the folder accessor.
class AssetFolder
{
public:
    AssetFolder() : m_accessor(HolvarAssetAccessorFolder::Make(CXString(m_folder.Path().c_str()), CXString("test"))) {}
    void Put(const std::string& name, const std::string& bytes) { Write(m_folder / name, bytes); }
    const CXAutoReference<HolvarAssetAccessor>& Accessor() const { return m_accessor; }

private:
    // Has to stay declared before m_accessor, which the constructor makes from this folder's path;
    // members are initialised in the order of their declaration.
    vosktest::TempFolder m_folder{"vosk-nim-asset"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};

struct LoggedEntry
{
    int32_t level;
    std::string text;
    KUID subject;
};

// Keeps the entries in the order they arrive. The TagContainer argument is not kept, so tests
// cannot compare it.
class CollectingLog : public KOBResultsSink
{
public:
    void AddEntry(int32_t severity, const CXString& text, const TagContainer&, const KUID& subject) override
    {
        // The text is copied into a string of its own, so the entry stays valid after the call.
        entries.push_back({severity, std::string(text.View()), subject});
    }
    std::vector<LoggedEntry> entries;
};

} // namespace nimtest
