#pragma once

#include "streams/CXStream.h"

#include <cstdint>

// A stream over the byte range [start, start + length) of another stream, so
// that a section of a larger file reads as a file of its own. It keeps no
// window: every transfer and seek goes to the parent, and never outside the
// range. The parent is not owned, must outlive the attachment and must not be
// used by anyone else meanwhile.
class CXStreamSubfile : public CXStream
{
public:
    CXStreamSubfile();
    ~CXStreamSubfile() override;

    // The range starts at the parent's current position.
    void Open(CXStream& parent, uint64_t length);
    // Leaves the parent right after the range and detaches.
    CXResult Close() override;
    CXResult Flush() override;
    uint64_t GetSize() override { return m_length; }

    bool IsAttached() const { return m_parent != nullptr; }
    int64_t GetStart() const { return m_start; }

protected:
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    // Bytes the transfer may move, after putting the parent at this stream's position.
    uint64_t PrepareTransfer(uint64_t n);
    // After the parent's transfer: the range position follows the parent's, and
    // a short transfer ends the range with the parent's failure.
    uint64_t FinishTransfer(uint64_t done, uint64_t want);
    void TakeParentError();

    CXStream* m_parent = nullptr;
    int64_t m_start = 0;
    uint64_t m_length = 0;
};
