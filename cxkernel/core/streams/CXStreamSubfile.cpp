/*
 * Presents a byte range of a parent stream as a stream with positions counted from 0. Open takes
 * the parent's current position as the start. Reads and writes then run in three steps:
 * PrepareTransfer places the parent and cuts the count to the range, the parent moves the bytes,
 * and FinishTransfer takes the new offset back from the parent. That offset lives in
 * m_windowOffset.
 */
#include "streams/CXStreamSubfile.h"

#include <cstdint>

namespace {

constexpr uint32_t kInitialFlags = 0x03F;

} // namespace

CXStreamSubfile::CXStreamSubfile() : CXStream(kInitialFlags) {}

CXStreamSubfile::~CXStreamSubfile()
{
    // This seeks an attached parent, so the parent must still be alive here.
    CXStreamSubfile::Close();
}

void CXStreamSubfile::Open(CXStream& parent, uint64_t length)
{
    // Must come before the position is read: reopening on the same parent, with an old range of
    // 100 to 150, first seeks the parent to 150, and the new range starts there.
    Close();
    m_parent = &parent;
    m_start = parent.GetPosition();
    // The range ends inside the 64-bit positions: a length beyond them is cut.
    const uint64_t room = m_start < 0 ? uint64_t(INT64_MAX) : uint64_t(INT64_MAX - m_start);
    m_length = length < room ? length : room;
    m_windowOffset = 0;
    m_error = CXResultOK;
    m_flags &= ~CXStreamEndReached;
}

CXResult CXStreamSubfile::Close()
{
    // Open has cut the length, so this sum stays within INT64_MAX.
    if (m_parent)
        m_parent->Seek(m_start + int64_t(m_length), 0);
    m_parent = nullptr;
    m_windowOffset = 0;
    m_start = 0;
    m_length = 0;
    return CXResultOK;
}

CXResult CXStreamSubfile::Flush()
{
    if (!m_parent) {
        SetError(CXResultWrongState);
        return CXResultWrongState;
    }
    return m_parent->Flush();
}

void CXStreamSubfile::TakeParentError()
{
    // The failure moves rather than being copied: the parent is cleared, and this stream reports
    // it.
    if (m_parent->HasFailed()) {
        SetError(m_parent->GetError());
        m_parent->ClearError();
    }
}

uint64_t CXStreamSubfile::PrepareTransfer(uint64_t n)
{
    // Someone may have moved the parent; the range position is ours.
    const int64_t expected = m_start + m_windowOffset;
    if (m_parent->GetPosition() != expected)
        m_parent->Seek(expected, 0);
    const int64_t parentPosition = m_parent->GetPosition();
    const int64_t end = m_start + int64_t(m_length);
    uint64_t remaining = 0;
    // If the parent could not be placed, nothing may move. With start 100, length 50 and offset
    // 40, a request for 25 is cut to 10 and the end is flagged.
    if (parentPosition == expected && parentPosition >= m_start && parentPosition < end)
        remaining = uint64_t(end - parentPosition);
    if (n > remaining) {
        SetError(CXResultEndOfData);
        m_flags |= CXStreamEndReached;
        n = remaining;
    }
    return n;
}

uint64_t CXStreamSubfile::FinishTransfer(uint64_t done, uint64_t want)
{
    m_windowOffset = m_parent->GetPosition() - m_start;
    if (done < want) {
        m_flags |= CXStreamEndReached;
        TakeParentError();
    }
    return done;
}

uint64_t CXStreamSubfile::ReadRaw(void* buffer, uint64_t n)
{
    if (!m_parent) {
        SetError(CXResultWrongState);
        return 0;
    }
    const uint64_t want = PrepareTransfer(n);
    if (want == 0)
        return 0;
    return FinishTransfer(m_parent->ReadBytes(buffer, want), want);
}

uint64_t CXStreamSubfile::WriteRaw(const void* bytes, uint64_t n)
{
    if (!m_parent) {
        SetError(CXResultWrongState);
        return 0;
    }
    const uint64_t want = PrepareTransfer(n);
    if (want == 0)
        return 0;
    return FinishTransfer(m_parent->Write(bytes, want), want);
}

int64_t CXStreamSubfile::SeekRaw(int64_t position)
{
    if (!m_parent) {
        SetError(CXResultWrongState);
        return 0;
    }
    if (position < 0) {
        SetError(CXResultInvalidArgument);
        return 0;
    }
    // A position past the last one the parent can have saturates there.
    const int64_t target = m_start > 0 && position > INT64_MAX - m_start ? INT64_MAX : m_start + position;
    m_parent->Seek(target, 0);
    const int64_t parentPosition = m_parent->GetPosition();
    // The stored offset is kept here, so the next transfer puts the parent back to it.
    if (parentPosition < m_start)
        return 0;
    if (parentPosition < m_start + int64_t(m_length))
        m_flags &= ~CXStreamEndReached;
    else
        m_flags |= CXStreamEndReached;
    m_windowOffset = parentPosition - m_start;
    if (m_windowOffset != position)
        TakeParentError();
    return m_windowOffset;
}
