#pragma once

#include "events/CXGenericEventSource.h"
#include "streams/CXResult.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

class CXString;
class CXStreamStaticBuffer;

// Capability and state bits of CXStream::GetFlags.
inline constexpr uint32_t CXStreamCanRead = 0x001;
inline constexpr uint32_t CXStreamCanWrite = 0x002;
inline constexpr uint32_t CXStreamHasSize = 0x004;
inline constexpr uint32_t CXStreamCanSeek = 0x008;
inline constexpr uint32_t CXStreamHasPosition = 0x010;
inline constexpr uint32_t CXStreamBacked = 0x020;      // a file or a range of another stream
inline constexpr uint32_t CXStreamSizeIsLeft = 0x040;  // with HasSize: the size is what is still to come
inline constexpr uint32_t CXStreamSeekWritten = 0x080; // Seek may move inside the written part of the window
inline constexpr uint32_t CXStreamOpen = 0x100;
inline constexpr uint32_t CXStreamEndReached = 0x200; // last raw transfer stopped short; cleared by Seek
inline constexpr uint32_t CXStreamTCPState = 0x400;

// The longest text CXStream::WriteString stores; longer texts are cut.
inline constexpr uint32_t CXStreamMaxStringLength = 65535;

// The kernel's byte stream. Small reads and writes are served inline from a
// window over memory that the subclass sets up; only at the window's edge does
// one of the raw virtual operations run. Failures are recorded, never thrown:
// the first and every later failure stays in the error field until a subclass
// clears it.
class CXStream : public CXGenericEventSource
{
public:
    CXStream() = default;
    explicit CXStream(uint32_t flags) : m_flags(flags) {}
    CXStream(const CXStream&) = delete;
    CXStream& operator=(const CXStream&) = delete;
    virtual ~CXStream() = default;

    virtual uint64_t GetSize();
    virtual void SetFlags(uint32_t value, uint32_t mask);
    virtual bool SetOption(uint32_t code, int32_t value);
    virtual CXResult Close();
    virtual CXResult Flush();
    // Type 1: readable while the last raw transfer did not stop short;
    // type 3: set once a failure is recorded; any other type: always set.
    CXGenericEvent* CreateEvent(int32_t type) override;

    uint32_t GetFlags() const { return m_flags; }
    CXResult GetError() const { return m_error; }
    bool HasFailed() const { return m_error != CXResultOK; }
    bool IsReadable() const { return (m_flags & CXStreamEndReached) == 0; }
    bool IsOpen() const { return (m_flags & CXStreamOpen) != 0; }
    void SetError(CXResult code)
    {
        if (code != CXResultOK)
            m_error = code;
    }
    // A range over this stream moves the failures it causes here into itself.
    void ClearError() { m_error = CXResultOK; }

    int64_t GetPosition() const { return m_windowOffset + (m_cursor - m_windowStart); }
    int64_t Seek(int64_t offset, int32_t whence);
    uint64_t GetBytesLeft();

    uint64_t ReadBytes(void* buffer, uint64_t n)
    {
        if (n == 0)
            return 0;
        uint8_t* cursor = m_cursor;
        if (cursor >= m_windowStart && m_readLimit > cursor && n <= uint64_t(m_readLimit - cursor)) {
            std::memcpy(buffer, cursor, n);
            m_cursor = cursor + n;
            return n;
        }
        return ReadRaw(buffer, n);
    }

    uint64_t Write(const void* bytes, uint64_t n)
    {
        if (n == 0)
            return 0;
        // Fields are read before the copy: the bytes written may alias them as far
        // as the compiler knows.
        uint8_t* cursor = m_cursor;
        uint8_t* dataEnd = m_dataEnd;
        if (cursor >= m_windowStart && m_writeLimit > cursor && n <= uint64_t(m_writeLimit - cursor)) {
            std::memcpy(cursor, bytes, n);
            cursor += n;
            m_cursor = cursor;
            if (cursor > dataEnd)
                m_dataEnd = cursor;
            return n;
        }
        const uint64_t count = WriteRaw(bytes, n);
        RaiseDataEnd();
        return count;
    }

    CXStream& WriteByte(uint8_t byte)
    {
        Write(&byte, 1);
        return *this;
    }

    CXStream& WriteU64(uint64_t value)
    {
        Write(&value, sizeof value);
        return *this;
    }

    // 8 bytes in host (little-endian) order; a short read gives 0.
    CXStream& ReadU64(uint64_t& value)
    {
        uint64_t v = 0;
        if (ReadBytes(&v, sizeof v) != sizeof v)
            v = 0;
        value = v;
        return *this;
    }

    // Most significant byte first; a short read gives 0.
    CXStream& ReadU32BE(uint32_t& value)
    {
        uint32_t v = 0;
        value = ReadBytes(&v, 4) == 4 ? ToBigEndian(v) : 0;
        return *this;
    }

    CXStream& WriteU32BE(uint32_t value)
    {
        // One whole-word store: bytes assembled one by one would stall the copy.
        const uint32_t v = ToBigEndian(value);
        Write(&v, 4);
        return *this;
    }

    // A 32-bit little-endian field holding length + 1, the bytes and one 0 byte.
    // A text longer than CXStreamMaxStringLength records -6 and is cut.
    CXStream& WriteString(const char* text, uint64_t length);
    CXStream& WriteString(const CXString& text);
    // The reader accepts every text the writer stores. An empty text clears the
    // destination; a malformed length is skipped and records -12; a truncated
    // text leaves the destination unchanged and records -3.
    CXStream& ReadString(CXString& text);

    // A new owned memory stream holding the bytes left in this one, positioned at 0.
    std::unique_ptr<CXStreamStaticBuffer> CopyToMemory();

protected:
    static uint32_t ToBigEndian(uint32_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return __builtin_bswap32(v);
        else
            return v;
    }

    // Raw operations: called only when the window cannot serve the request.
    virtual uint64_t WriteRaw(const void* bytes, uint64_t n);
    virtual uint64_t ReadRaw(void* buffer, uint64_t n);
    virtual int64_t SeekRaw(int64_t position);

    uint64_t ReadableInWindow() const { return m_readLimit > m_cursor ? uint64_t(m_readLimit - m_cursor) : 0; }
    uint64_t WritableInWindow() const { return m_writeLimit > m_cursor ? uint64_t(m_writeLimit - m_cursor) : 0; }
    void RaiseDataEnd()
    {
        if (m_cursor > m_dataEnd)
            m_dataEnd = m_cursor;
    }

    // Memory streams, whose window starts at the block: the size grown by
    // what an open write window holds.
    uint64_t SizeWithWindowWrites(uint64_t size) const
    {
        if (m_writeLimit <= m_windowStart)
            return size;
        const uint8_t* high = m_cursor > m_dataEnd ? m_cursor : m_dataEnd;
        const uint64_t written = uint64_t(high - m_windowStart);
        return written > size ? written : size;
    }
    // Memory streams: copies from the cursor up to size bytes past the window
    // start; a short copy records the end of data.
    uint64_t ReadWindowUpTo(void* buffer, uint64_t n, uint64_t size);

    friend CXResult CXStreamCopyAll(CXStream& destination, CXStream& source);

    // Atomic: a socket stream is closed from another thread to wake a call
    // blocked in it, while that call's thread still updates the state bits.
    std::atomic<uint32_t> m_flags{0};
    CXResult m_error = CXResultOK;
    uint8_t* m_windowStart = nullptr;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_writeLimit = nullptr;
    uint8_t* m_dataEnd = nullptr;
    uint8_t* m_readLimit = nullptr;
    int64_t m_windowOffset = 0;
};

// 4 bytes in host (little-endian) order; each returns the stream so that writes chain.
inline CXStream& StreamWriteInt32(CXStream& stream, int32_t value)
{
    stream.Write(&value, sizeof value);
    return stream;
}

inline CXStream& StreamWriteFloat(CXStream& stream, float value)
{
    stream.Write(&value, sizeof value);
    return stream;
}

// The matching readers; a short read gives 0.
inline CXStream& StreamReadInt32(CXStream& stream, int32_t& value)
{
    int32_t v = 0;
    if (stream.ReadBytes(&v, sizeof v) != sizeof v)
        v = 0;
    value = v;
    return stream;
}

inline CXStream& StreamReadFloat(CXStream& stream, float& value)
{
    float v = 0.0f;
    if (stream.ReadBytes(&v, sizeof v) != sizeof v)
        v = 0.0f;
    value = v;
    return stream;
}

// Copies n bytes in chunks of at most 16 KiB; 0 when all were copied, otherwise
// the error of the side that stopped short.
CXResult CXStreamCopyBytes(CXStream& destination, CXStream& source, uint64_t n);
// Copies the bytes left in the source, or everything until it ends when the
// source does not know what is left.
CXResult CXStreamCopyAll(CXStream& destination, CXStream& source);
