#pragma once

#include <cstdint>

class CXStream;

// Buffers a stream's reads and writes through its window, over a device that
// can read, write, seek and tell its position at absolute offsets (supplied by
// the four raw hooks). The window is a read buffer or a write buffer as the
// traffic requires, never both: every change of direction flushes or drops
// the buffer first, so the device always has the written bytes before
// anything is read or the position moves elsewhere.
//
//   read mode:  window start = buffer, read limit = end of the bytes read,
//               no fast writes; the device stands at the read limit;
//   write mode: window start = buffer, write limit = buffer + write size, no
//               fast reads; the device stands at the window offset;
//   neither:    no window; the device stands at the window offset.
class CXStreamCacheHelper
{
public:
    static constexpr uint32_t kOptionKeepBack = 0x4652424F;        // 'FRBO'
    static constexpr uint32_t kOptionReadBufferSize = 0x46524253;  // 'FRBS'
    static constexpr uint32_t kOptionWriteBufferSize = 0x46574253; // 'FWBS'
    static constexpr uint64_t kMaxChunk = 16777216;

    explicit CXStreamCacheHelper(CXStream* stream);
    virtual ~CXStreamCacheHelper();
    CXStreamCacheHelper(const CXStreamCacheHelper&) = delete;
    CXStreamCacheHelper& operator=(const CXStreamCacheHelper&) = delete;

    // The device hooks; the base ones do nothing and return 0.
    virtual int64_t RawTell();
    virtual uint64_t RawWrite(const void* bytes, uint64_t n, bool reportErrors);
    virtual uint64_t RawRead(void* buffer, uint64_t n, bool reportErrors);
    virtual void RawSeek(int64_t position);

    uint64_t Read(void* buffer, uint64_t n);
    uint64_t Write(const void* bytes, uint64_t n);
    // Writes the buffered bytes; false when the device took fewer.
    bool FlushWrite();
    bool Flush() { return FlushWrite(); }
    void BeginWrite();
    // Flushes and drops the write buffer; false when the flush fell short.
    bool EndWrite();
    void EndRead();
    // Ends both modes and clears the stream's open and end flags; false when
    // the last flush fell short.
    bool EndAll();
    void FillRead();
    bool SetOption(uint32_t code, int32_t value);

    uint64_t WriteBufferSize() const { return m_writeBufferSize; }
    uint64_t ReadBufferSize() const { return m_readBufferSize; }
    uint64_t KeepBack() const { return m_keepBack; }
    bool InReadMode() const { return m_mode == Mode::Read; }
    bool InWriteMode() const { return m_mode == Mode::Write; }

private:
    enum class Mode
    {
        None,
        Read,
        Write
    };

    void FreeBuffer();

    CXStream* m_stream;
    uint64_t m_writeBufferSize = 4096;
    uint64_t m_readBufferSize = 4096;
    uint64_t m_keepBack = 128;
    Mode m_mode = Mode::None;
    uint8_t* m_buffer = nullptr;
};
