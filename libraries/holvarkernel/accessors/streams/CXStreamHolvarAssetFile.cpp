/*
 * Keeps asset files usable while limiting how many are open at once. Each access passes through
 * EnsureOpen, which stamps the stream, takes a table slot if needed and reopens the file at
 * m_position. When the table is full, Insert picks the stream with the oldest stamp and closes its
 * file through CloseFileIfIdle. A slot is taken before a file opens and given up after it closes,
 * so the table never counts fewer files than its streams hold open.
 */
#include "streams/CXStreamHolvarAssetFile.h"

#include <chrono>
#include <condition_variable>
#include <set>

// The process's open asset files. Last-access stamps are ticks of one
// counter, not clock readings: files touched within the same millisecond
// still have an order, so the victim is always the least recently used.
class OpenAssetFileTable
{
public:
    static OpenAssetFileTable& Get()
    {
        static OpenAssetFileTable table;
        return table;
    }

    static uint64_t Tick() { return Get().m_ticks.fetch_add(1, std::memory_order_relaxed) + 1; }

    void Insert(CXStreamHolvarAssetFile* stream)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // With 33 streams entered, the next one must wait for a slot. Each pass chooses afresh,
        // since the table may have changed while the mutex was free.
        while (m_streams.size() >= CXStreamHolvarAssetFile::kMaxOpenFiles) {
            CXStreamHolvarAssetFile* victim = nullptr;
            uint64_t oldest = 0;
            for (CXStreamHolvarAssetFile* s : m_streams) {
                // A count of zero means destruction has begun, so no reference may be taken; that
                // stream leaves the table by itself.
                if (s == stream || s->ReferenceCount() == 0)
                    continue;
                const uint64_t at = s->m_lastAccess.load(std::memory_order_relaxed);
                // Stamps 12, 7 and 9 make the stream with 7 the victim.
                if (!victim || at < oldest) {
                    victim = s;
                    oldest = at;
                }
            }
            // The extra reference keeps the victim alive once the mutex is released; it fails if
            // the last holder let go meanwhile.
            if (victim && victim->TryAddRef()) {
                // Closing the victim, and Release when it drops the last reference, both lead to
                // Remove, which locks this non-recursive mutex. Holding it here would deadlock.
                hold.unlock();
                // A victim whose lock is held is in use (or registering itself);
                // waiting for it could close a cycle of registering streams, so it
                // is skipped and the choice made again.
                const bool closed = victim->CloseFileIfIdle();
                victim->Release();
                hold.lock();
                if (!closed)
                    m_left.wait_for(hold, std::chrono::milliseconds(1));
                continue;
            }
            // Every other holder is being destroyed and leaves the table soon;
            // the bound only guards against a missed notification.
            m_left.wait_for(hold, std::chrono::milliseconds(50));
        }
        m_streams.insert(stream);
        stream->m_lastAccess.store(Tick(), std::memory_order_relaxed);
    }

    void Remove(CXStreamHolvarAssetFile* stream)
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_streams.erase(stream);
        }
        // Each removal frees one slot, so one waiter is woken.
        m_left.notify_one();
    }

    uint32_t Count()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return uint32_t(m_streams.size());
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    std::set<CXStreamHolvarAssetFile*> m_streams;
    std::atomic<uint64_t> m_ticks{0};
};

CXStreamHolvarAssetFile::CXStreamHolvarAssetFile(const CXString& nativePath, uint32_t mode)
    : CXStreamHolvarAsset(CXStreamHolvarAssetFileFlags | ((mode & 2) ? CXStreamCanWrite : 0)), m_path(nativePath)
{
    // Opened at once, whatever the mode, so that a missing file is known when
    // the accessor hands the stream out.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Only this first open uses the caller's mode; later ones use ReopenMode.
    if (EnsureOpen(mode))
        m_flags |= CXStreamOpen;
}

CXStreamHolvarAssetFile::~CXStreamHolvarAssetFile()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_inner) {
        m_inner->Close();
        m_inner.reset();
    }
    // The table holds bare pointers, so the stream must be out of it before its memory goes.
    LeaveTable();
}

uint32_t CXStreamHolvarAssetFile::OpenFileCount()
{
    return OpenAssetFileTable::Get().Count();
}

void CXStreamHolvarAssetFile::Register()
{
    if (m_registered)
        return;
    OpenAssetFileTable::Get().Insert(this);
    m_registered = true;
}

void CXStreamHolvarAssetFile::LeaveTable()
{
    if (!m_registered)
        return;
    OpenAssetFileTable::Get().Remove(this);
    m_registered = false;
}

bool CXStreamHolvarAssetFile::EnsureOpen(uint32_t mode)
{
    // Stamped even when the file is already open, so that streams in use stay recent. The table
    // reads the stamp without this stream's lock, hence the atomic.
    m_lastAccess.store(OpenAssetFileTable::Tick(), std::memory_order_relaxed);
    if (m_inner)
        return true;
    // Close is final, unlike CloseFile, after which the next access may reopen.
    if (m_closed) {
        SetError(CXResultNotAvailable);
        return false;
    }
    // May block until another stream gives up its slot.
    Register();
    auto file = std::make_unique<CXStreamFile>();
    if (file->Open(m_path, mode)) {
        const int64_t at = int64_t(m_position);
        // A saved position of 4096 must be reached exactly; landing elsewhere counts as a failed
        // open, because later reads would return the wrong bytes.
        if (m_position == 0 || file->Seek(at, 0) == at) {
            m_inner = std::move(file);
            return true;
        }
    }
    ClearFlags(CXStreamOpen);
    SetError(file->GetError() != CXResultOK ? file->GetError() : CXResultFailed);
    file->Close();
    file.reset();
    // A failed open must give its slot back, or the table would fill with streams that hold no
    // file.
    LeaveTable();
    return false;
}

void CXStreamHolvarAssetFile::CloseFile()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_inner) {
        const CXResult result = m_inner->Close();
        // The table learns nothing of the close result, so a failure is recorded on the stream.
        SetError(result);
        m_inner.reset();
    }
    LeaveTable();
}

bool CXStreamHolvarAssetFile::CloseFileIfIdle()
{
    std::unique_lock<std::recursive_mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    // CloseFile locks m_lock a second time on this thread, which needs the recursive mutex.
    CloseFile();
    return true;
}

bool CXStreamHolvarAssetFile::HoldsFile()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_inner != nullptr;
}

namespace {

// Derives the mode from the stream's flags, since the constructor's mode is not stored.
uint32_t ReopenMode(uint32_t flags)
{
    // A reopen never creates or truncates.
    return (flags & CXStreamCanWrite) ? (CXStreamFile::kRead | CXStreamFile::kWrite) : CXStreamFile::kRead;
}

} // namespace

uint64_t CXStreamHolvarAssetFile::GetSize()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!EnsureOpen(ReopenMode(m_flags))) {
        SetError(CXResultLimitExceeded);
        return 0;
    }
    return m_inner->GetSize();
}

CXResult CXStreamHolvarAssetFile::Close()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CXResult result = CXResultOK;
    if (m_inner) {
        result = m_inner->Close();
        m_inner.reset();
    }
    LeaveTable();
    m_closed = true;
    ClearFlags(CXStreamOpen | CXStreamEndReached);
    SetError(result);
    return result;
}

CXResult CXStreamHolvarAssetFile::Flush()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Without an open file there is no buffer to flush, so a file closed by the table is not
    // reopened for this.
    if (!m_inner)
        return CXResultOK;
    const CXResult result = m_inner->Flush();
    SetError(result);
    return result;
}

void CXStreamHolvarAssetFile::GetDescription(CXString& out)
{
    out = CXString::Format("CXStreamHolvarAssetFile{%s}", m_path.Text());
}

uint64_t CXStreamHolvarAssetFile::ReadRaw(void* buffer, uint64_t n)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!EnsureOpen(ReopenMode(m_flags))) {
        SetError(CXResultLimitExceeded);
        return 0;
    }
    // Clears what an earlier operation left, so the error read below belongs to this read.
    m_inner->ClearError();
    const uint64_t got = m_inner->ReadBytes(buffer, n);
    // m_position must follow each transfer, as it is where a reopen resumes. Reading 100 bytes at
    // 940 and getting 60 leaves it at 1000, with the end flag set.
    m_position += got;
    MovedTo(int64_t(m_position));
    MarkEnd(got < n);
    if (got < n)
        SetError(m_inner->GetError() != CXResultOK ? m_inner->GetError() : CXResultEndOfData);
    return got;
}

uint64_t CXStreamHolvarAssetFile::WriteRaw(const void* bytes, uint64_t n)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!(m_flags & CXStreamCanWrite)) {
        SetError(CXResultFailed);
        return 0;
    }
    if (!EnsureOpen(ReopenMode(m_flags))) {
        SetError(CXResultLimitExceeded);
        return 0;
    }
    m_inner->ClearError();
    const uint64_t written = m_inner->Write(bytes, n);
    m_position += written;
    MovedTo(int64_t(m_position));
    if (written < n)
        SetError(m_inner->GetError() != CXResultOK ? m_inner->GetError() : CXResultLimitExceeded);
    return written;
}

int64_t CXStreamHolvarAssetFile::SeekRaw(int64_t position)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!EnsureOpen(ReopenMode(m_flags))) {
        SetError(CXResultLimitExceeded);
        return int64_t(m_position);
    }
    const int64_t at = m_inner->Seek(position < 0 ? 0 : position, 0);
    // A negative result leaves the saved position alone, and the caller gets that old position
    // back.
    if (at >= 0)
        m_position = uint64_t(at);
    MovedTo(int64_t(m_position));
    return int64_t(m_position);
}
