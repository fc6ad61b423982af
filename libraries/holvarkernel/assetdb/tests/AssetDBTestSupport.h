/*
 * Gives the database tests their common ground: whole-file reads and writes, containers parsed
 * from text, a temporary installation with its user folder, and a results sink that records what
 * it is given. A test derives from the fixture to have the data paths set up before its body runs.
 * It hands the recording sink to the code under test and then compares the filled texts.
 */
#pragma once

#include "containers/TagContainer.h"
#include "fileops/KOBResultsSink.h"
#include "folders/KOBDatabaseFolders.h"
#include "paths/ZelDataPaths.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace assetdbtest {

// Makes the missing parent folders first, then replaces the file's content. Binary mode keeps line
// ends as given on every platform.
inline void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as empty text, so a test that must tell missing from empty
// has to check existence itself.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A container read from config.txt text; the test fails when it does not read.
inline TagContainer Text(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing left the position at the end; the load has to start from the first byte.
    stream.Seek(0, 0);
    TagContainer container = TagContainer::MakeNew();
    EXPECT_TRUE(container.LoadFromStream(stream, false)) << text;
    return container;
}

// An installation (with its Resources folder) and a user data folder in a
// temporary tree, made the process's roots through the override file.
class DatabaseRoots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        std::filesystem::create_directories(Install() + "/Resources/builtin");
        std::filesystem::create_directories(User());
        // The override file has to be there before the data paths are set up, as that call is what
        // picks it up. The last check proves that it did: the user path is this tree's folder.
        WriteFile(Install() + "/override-data-path.txt", User());
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(Install().c_str())));
        ASSERT_EQ(std::string(Zel::GetUserDataPath().View()), User());
    }

    std::string Install() const { return m_temp / "install"; }
    std::string Resources() const { return m_temp / "install/Resources"; }
    std::string User() const { return m_temp / "user"; }
    std::string Outside() const { return m_temp / "outside"; }
    const vosktest::TempFolder& Temp() const { return m_temp; }

private:
    vosktest::TempFolder m_temp{"vosk-assetdb"};
};

// A results log that keeps what it is given, the "$(NAME)" fields filled.
class RecordingResults : public KOBResultsSink
{
public:
    struct Entry
    {
        int32_t severity;
        std::string text;
    };

    void AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters, const KUID&) override
    {
        std::string filled(text.View());
        // For "$(NAME)" at 0 the closing bracket is at 6: the name is the 4 characters from 2, and
        // 7 characters are replaced. The name is lowered to match its tag; a missing parameter
        // leaves nothing in its place. An unclosed field ends the loop and stays as it is.
        for (size_t open = filled.find("$("); open != std::string::npos; open = filled.find("$(", open + 1)) {
            const size_t close = filled.find(')', open);
            if (close == std::string::npos)
                break;
            std::string name = filled.substr(open + 2, close - open - 2);
            for (char& c : name)
                c = char(std::tolower(uint8_t(c)));
            const Zel::PString value = parameters.GetString(TagContainer::MakeTagName(name.c_str()));
            filled.replace(open, close - open + 1, value.Text() ? value.Text() : "");
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.push_back({severity, filled});
    }

    // Returns a copy made under the lock, so a test can look through it while other threads still
    // add.
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_entries;
    }
    bool Has(const std::string& text)
    {
        // Walks the copy without holding the lock: Entries takes the mutex itself, and a
        // std::mutex must not be locked twice by one thread.
        for (const Entry& entry : Entries())
            if (entry.text == text)
                return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

inline bool HasLine(const std::vector<LogCapture::Line>& lines, const std::string& text)
{
    for (const LogCapture::Line& line : lines)
        if (line.text == text)
            return true;
    return false;
}

} // namespace assetdbtest
