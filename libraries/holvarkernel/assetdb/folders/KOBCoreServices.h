#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CXStream;
class HolvarAssetAccessor;

// Start-up of the kernel state every part of the program shares: the calling
// thread recorded as the main thread (kernel and engine) and the data-node
// translators given their kinds. Only the first call works; later calls
// return at once, from any thread.
void KOBInitialiseCore();
// Whether KOBInitialiseCore has run in this process.
bool KOBIsCoreInitialised();

// A whole text file in memory and its lines (8-bit text, no conversion).
// Lines end at CR, LF, CR LF or LF CR; the ends are not part of a line, and a
// last line without an end counts. The lines point into the file's bytes.
class KOBAssetTextFile
{
public:
    // Files larger than this are refused as not being text files.
    static constexpr uint64_t kMostBytes = uint64_t(256) << 20;

    bool IsEmpty() const { return m_lines.empty(); }
    size_t LineCount() const { return m_lines.size(); }
    std::string_view Line(size_t index) const { return index < m_lines.size() ? m_lines[index] : std::string_view(); }
    std::string_view Bytes() const { return std::string_view(m_bytes.data(), m_bytes.size()); }
    void Clear();

    // The reader behind KOBReadTextFileFromStream: as many bytes as the
    // stream's size from where it stands (a fresh stream: its start); false
    // (and empty) when they cannot all be read.
    bool ReadFrom(CXStream& stream);

private:
    std::vector<char> m_bytes;
    std::vector<std::string_view> m_lines;
};

// The file of the accessor, read whole; an empty text file when it cannot be
// opened or read (callers treat that as an empty file). True when it read.
bool KOBReadAssetTextFile(KOBAssetTextFile& out, HolvarAssetAccessor* accessor, const CXString& name);
// The same for a stream the caller hands over (it is released here).
bool KOBReadTextFileFromStream(KOBAssetTextFile& out, std::unique_ptr<CXStream> stream);
