#pragma once

#include "streams/CXStream.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>

class CXTextBuilder;

// A stream over one fixed block of memory, borrowed from the caller or owned.
// It is either in write mode (write limit above the window start) or in read
// mode (read limit above it); the raw operations switch between the two and
// fold the bytes written into the size. The position never passes the capacity.
class CXStreamStaticBuffer : public CXStream
{
public:
    CXStreamStaticBuffer();
    ~CXStreamStaticBuffer() override;

    // Borrows capacity bytes, of which the first valid hold data.
    void Attach(void* block, uint64_t capacity, uint64_t valid);
    // An owned, zero-filled block; false (and -6 recorded) when it cannot be had.
    bool AttachNew(uint64_t capacity, uint64_t valid);
    // The builder's text, writable in place; the builder must outlive the attachment.
    void AttachTextBuilder(CXTextBuilder& builder);
    // The string's bytes, read-only; the stream keeps a reference to them.
    void AttachString(const CXString& string);

    uint64_t GetSize() override;
    CXResult Close() override;

    const uint8_t* GetData() const { return m_block; }
    uint64_t GetCapacity() const { return m_capacity; }
    bool IsReadOnly() const { return m_readOnly; }

protected:
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    void FoldWritten();
    void EnterReadMode();
    void AttachBlock(uint8_t* block, uint64_t capacity, uint64_t valid);

    uint8_t* m_block = nullptr;
    uint64_t m_capacity = 0;
    uint64_t m_size = 0;
    bool m_owned = false;
    bool m_readOnly = false;
    CXString m_held; // keeps an attached string's bytes alive
};

// A new owned memory stream holding the next n bytes of the source, positioned at 0.
std::unique_ptr<CXStreamStaticBuffer> CXStreamCopyToMemory(CXStream& source, uint64_t n);
