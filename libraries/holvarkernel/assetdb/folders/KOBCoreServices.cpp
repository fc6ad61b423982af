/*
 * Runs the one-time start-up of the kernel's shared state, and loads text files whole into memory,
 * split into lines. The start-up runs under a once flag, on whichever thread calls first. Reading
 * goes from the accessor to a stream to ReadFrom, which fills the byte buffer before it cuts the
 * line views that point into it.
 */
#include "folders/KOBCoreServices.h"

#include "datanode/DNTranslator.h"
#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "threads/CXThread.h"
#include "threads/ZelThread.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag g_coreOnce;
// Kept beside the once flag, which cannot be asked whether it has run. It is set last, so true
// means that the other steps are done.
std::atomic<bool> g_coreDone{false};

} // namespace

void KOBInitialiseCore()
{
    std::call_once(g_coreOnce, [] {
        // The kernel's and the engine's record of the main thread: the
        // main-thread pump and its checks rely on both naming this thread,
        // even when another thread asked first.
        CXThreadFreeSlot();
        CXThreadInitMain();
        Zel::SetMainThread();
        DNSetTranslatorKinds();
        g_coreDone.store(true);
    });
}

bool KOBIsCoreInitialised()
{
    return g_coreDone.load();
}

void KOBAssetTextFile::Clear()
{
    m_lines.clear();
    m_bytes.clear();
}

bool KOBAssetTextFile::ReadFrom(CXStream& stream)
{
    Clear();
    const uint64_t size = stream.GetSize();
    if (size > kMostBytes) {
        VoskLog::LogToCurrent(3, CXString::Format("KOBReadAssetTextFile> %llu bytes is too large for a text file",
                                                  static_cast<unsigned long long>(size))
                                     .Text());
        return false;
    }
    // The buffer gets its final size before a line is cut, since a later reallocation would leave
    // the views dangling.
    m_bytes.resize(size_t(size));
    if ((size && stream.ReadBytes(m_bytes.data(), size) != size) || stream.HasFailed()) {
        Clear();
        return false;
    }
    const char* text = m_bytes.data();
    size_t start = 0;
    for (size_t i = 0; i < m_bytes.size();) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        m_lines.emplace_back(text + start, i - start);
        // A pair of different ends is one end.
        const size_t next = i + 1;
        // The bytes a, CR, LF, LF, b give "a", an empty line and "b": CR LF is skipped as one end,
        // and the second LF ends a line of its own.
        i = next < m_bytes.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != c ? next + 1 : next;
        start = i;
    }
    if (start < m_bytes.size())
        m_lines.emplace_back(text + start, m_bytes.size() - start);
    return true;
}

bool KOBReadAssetTextFile(KOBAssetTextFile& out, HolvarAssetAccessor* accessor, const CXString& name)
{
    out.Clear();
    if (!accessor)
        return false;
    return KOBReadTextFileFromStream(out, accessor->OpenForReading(name, 0));
}

bool KOBReadTextFileFromStream(KOBAssetTextFile& out, std::unique_ptr<CXStream> stream)
{
    out.Clear();
    return stream && out.ReadFrom(*stream);
}
