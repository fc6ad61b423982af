/*
 * Turns a tag into a file name, gathers a dump's lines in memory and writes them in one go when
 * the sink is let go. Open ties the parts together: it gets the leaf name, makes the folder and
 * returns a sink whose callback owns the writer. The writer's destructor does the file work, so
 * failures there reach the log and not the caller.
 */
#include "dump/SceneDumpFile.h"

#include "log/ZelLogChannel.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace E2 {

namespace {

std::mutex g_folderLock;
std::string g_folder;

bool IsKept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// One dump's text, written when the dump ends.
class DumpWriter
{
public:
    explicit DumpWriter(std::filesystem::path path) : m_path(std::move(path)) {}
    // The destructor is the sole place that writes, so the file appears only after the last owner
    // of the writer is gone.
    ~DumpWriter() { Write(); }
    DumpWriter(const DumpWriter&) = delete;
    DumpWriter& operator=(const DumpWriter&) = delete;

    void Add(const std::string& line)
    {
        // Tested before appending, so the collected text never passes the limit. A line that
        // brings it to exactly 16777216 bytes still fits.
        if (m_text.size() + line.size() > SceneDumpFile::kMaxBytes) {
            m_truncated = true;
            return;
        }
        m_text += line;
    }

private:
    void Write()
    {
        if (m_truncated)
            m_text += "<dump cut short: more than 16 MiB>\n";
        std::filesystem::path temporary = m_path;
        // The suffix is added to the full name, so "a.txt" becomes "a.txt.tmp" in the same folder,
        // and the rename needs no copy across file systems.
        temporary += ".tmp";
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) {
            Zel::LogError("SceneDumpFile::Write> cannot create '%s'", temporary.c_str());
            return;
        }
        const bool written = std::fwrite(m_text.data(), 1, m_text.size(), file) == m_text.size();
        // Closing flushes buffered bytes, so it can fail after a good fwrite. It is done before
        // either result is tested, so the file is closed on both paths.
        const bool closed = std::fclose(file) == 0;
        std::error_code error;
        if (!written || !closed) {
            Zel::LogError("SceneDumpFile::Write> writing '%s' failed; the previous dump stays", temporary.c_str());
            std::filesystem::remove(temporary, error);
            return;
        }
        std::filesystem::rename(temporary, m_path, error);
        if (error) {
            Zel::LogError("SceneDumpFile::Write> cannot replace '%s': %s", m_path.c_str(), error.message().c_str());
            std::filesystem::remove(temporary, error);
        }
    }

    std::filesystem::path m_path;
    std::string m_text;
    bool m_truncated = false;
};

} // namespace

std::string SceneDumpFile::LeafName(const char* tag)
{
    if (!tag)
        return {};
    std::string text(tag);
    // For "maps/a b.txt" the part after the slash is kept and the space replaced, giving
    // "a_b.txt". A tag that ends in a separator leaves an empty name.
    const size_t cut = text.find_last_of("/\\:");
    if (cut != std::string::npos)
        text.erase(0, cut + 1);
    std::string leaf;
    for (char c : text) {
        if (leaf.empty() && c == '.')
            continue; // no hidden files, no "." or ".."
        // Works byte by byte, so a UTF-8 character of two bytes becomes two underscores.
        leaf += IsKept(c) ? c : '_';
        if (leaf.size() == kMaxLeaf)
            break;
    }
    return leaf;
}

void SceneDumpFile::SetFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_folder = folder;
}

std::string SceneDumpFile::GetFolder()
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    return g_folder;
}

// The folder is copied at this moment; a later SetFolder does not move a dump already open.
std::shared_ptr<CullDumpSink> SceneDumpFile::Open(const char* tag)
{
    return Open(GetFolder(), tag);
}

std::shared_ptr<CullDumpSink> SceneDumpFile::Open(const std::string& folder, const char* tag)
{
    if (folder.empty())
        return nullptr;
    const std::string leaf = LeafName(tag);
    if (leaf.empty()) {
        Zel::LogWarning("SceneDumpFile::Open> the tag '%s' names no file; the dump is not written", tag ? tag : "");
        return nullptr;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    if (error) {
        Zel::LogError("SceneDumpFile::Open> cannot make the dump folder '%s': %s", folder.c_str(),
                      error.message().c_str());
        return nullptr;
    }
    auto writer = std::make_shared<DumpWriter>(std::filesystem::path(folder) / leaf);
    // The callback holds a shared pointer to the writer, so the writer lives as long as the sink's
    // callback or a copy of it.
    return std::make_shared<CullDumpSink>([writer](const std::string& line) { writer->Add(line); });
}

} // namespace E2
