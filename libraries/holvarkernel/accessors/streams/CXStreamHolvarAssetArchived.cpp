/*
 * Serves one archive member by translating its positions into positions of the shared archive
 * stream. ReadRaw limits the request to the member, then seeks and reads under ArchiveReadLock.
 * Position, flags and error live in this object, so the shared stream's position carries no
 * meaning between reads.
 */
#include "streams/CXStreamHolvarAssetArchived.h"

#include "text/CXString.h"

#include <algorithm>

// Constant-initialised: there before any stream is made.
std::mutex ArchiveReadLock;

CXStreamHolvarAssetArchived::CXStreamHolvarAssetArchived(CXStreamHolvarAsset* archive, uint64_t offset, uint64_t size)
    : CXStreamHolvarAsset(CXStreamHolvarAssetReadOnlyFlags),
      m_archive(CXAutoReference<CXStreamHolvarAsset>::Share(archive)), m_offset(offset), m_size(size)
{
    if (!archive)
        ClearFlags(CXStreamOpen);
}

CXResult CXStreamHolvarAssetArchived::Close()
{
    // The archive stream stays open because other members may be reading through it; the reference
    // is held until destruction.
    ClearFlags(CXStreamOpen | CXStreamEndReached);
    return CXResultOK;
}

void CXStreamHolvarAssetArchived::GetDescription(CXString& out)
{
    CXString inner("CXStreamHolvarAssetRef<NULL>");
    if (m_archive)
        m_archive->GetDescription(inner);
    out = CXString::Format("CXStreamHolvarAssetArchived{%s}", inner.Text());
}

uint64_t CXStreamHolvarAssetArchived::ReadRaw(void* buffer, uint64_t n)
{
    if (!m_archive || !IsOpen()) {
        SetError(CXResultNotAvailable);
        return 0;
    }
    const uint64_t position = uint64_t(std::max<int64_t>(GetPosition(), 0));
    // With size 100, position 90 and n 20, wanted is 10; a full read of those 10 still ends with
    // the end flag. From position 100 on, wanted is 0 and the archive is not touched.
    const uint64_t wanted = position >= m_size ? 0 : std::min(n, m_size - position);
    uint64_t got = 0;
    CXResult archiveError = CXResultOK;
    if (wanted > 0) {
        std::lock_guard<std::mutex> hold(ArchiveReadLock);
        // The error state is shared too: clearing it before and after keeps one member's failure
        // from being reported by another.
        m_archive->ClearError();
        if (m_archive->Seek(int64_t(m_offset + position), 0) == int64_t(m_offset + position))
            got = m_archive->ReadBytes(buffer, wanted);
        archiveError = m_archive->GetError();
        m_archive->ClearError();
    }
    MovedTo(int64_t(position + got));
    if (got < wanted) {
        // The archive fell short of a member its table promised.
        SetError(archiveError);
        SetError(CXResultOtherFailure);
    } else if (got < n) {
        MarkEnd(true);
        SetError(CXResultEndOfData);
    }
    return got;
}

uint64_t CXStreamHolvarAssetArchived::WriteRaw(const void*, uint64_t)
{
    SetError(CXResultNotHandled);
    return 0;
}

int64_t CXStreamHolvarAssetArchived::SeekRaw(int64_t position)
{
    const int64_t at = std::clamp<int64_t>(position, 0, int64_t(m_size));
    // At the size there is nothing more to read.
    MarkEnd(at >= int64_t(m_size));
    MovedTo(at);
    return at;
}
