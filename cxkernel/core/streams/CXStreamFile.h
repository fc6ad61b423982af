#pragma once

#include "streams/CXStream.h"
#include "streams/CXStreamCacheHelper.h"
#include "text/CXString.h"

#include <cstdint>

// The stream over a file on disk, buffered through its cache helper. With the
// exclusive bit a writer claims the path inside the process, so that two
// writers of one file cannot both have it open.
//
// Close reports whether the buffered bytes reached the file and the file was
// closed cleanly: a full disk is not success.
class CXStreamFile : public CXStream, public CXStreamCacheHelper
{
public:
    // Open mode bits.
    static constexpr uint32_t kRead = 0x01;
    static constexpr uint32_t kWrite = 0x02;
    static constexpr uint32_t kCreate = 0x08;
    static constexpr uint32_t kTruncate = 0x10;
    static constexpr uint32_t kExclusive = 0x40; // with kWrite only
    // With kWrite and kCreate: only a file that did not exist is opened, and
    // never through a symbolic link, so a name planted beforehand cannot
    // redirect the write. kPrivate makes it readable by the user alone.
    static constexpr uint32_t kFresh = 0x80;
    static constexpr uint32_t kPrivate = 0x100;
    // The modes in use.
    static constexpr uint32_t kModeRead = 0x01;
    static constexpr uint32_t kModeWriteNew = 0x1A;
    static constexpr uint32_t kModeWriteNewExclusive = 0x5A;
    static constexpr uint32_t kModeUpdate = 0x02;
    static constexpr uint32_t kModeUpdateOrCreate = 0x0A;
    // Temporary files that replace a file once complete.
    static constexpr uint32_t kModeWriteFresh = 0x9A;
    static constexpr uint32_t kModeWriteFreshExclusive = 0xDA;
    static constexpr uint32_t kModeWriteFreshPrivate = 0x19A;

    static constexpr uint32_t kInitialFlags = 0x0BF;

    CXStreamFile();
    ~CXStreamFile() override;

    // The stream's own transfers, not the cache's.
    using CXStream::Write;

    bool Open(const CXString& path, uint32_t mode);
    bool Open(const char* path, uint32_t mode) { return Open(CXString(path), mode); }
    // Opens a fresh file (mode must hold kFresh) under a new name beside the
    // target (CXFileSystem::TemporaryPathFor), taking another name while the
    // one chosen is already there; Path() then gives the name.
    bool OpenFreshBeside(const CXString& target, const char* infix, const char* suffix, uint32_t mode);
    // 0, or the failure of the last flush or of closing the file (also
    // recorded on the stream). A closed stream gives 0.
    CXResult Close() override;
    CXResult Flush() override;
    uint64_t GetSize() override;
    bool SetOption(uint32_t code, int32_t value) override;

    bool ClaimPath(const CXString& path);
    void ReleaseClaim();

    uint32_t OpenMode() const { return m_openMode; }
    const CXString& ClaimedPath() const { return m_claimedPath; }
    const CXString& Path() const { return m_path; }

    // The cache's device.
    int64_t RawTell() override;
    uint64_t RawWrite(const void* bytes, uint64_t n, bool reportErrors) override;
    uint64_t RawRead(void* buffer, uint64_t n, bool reportErrors) override;
    void RawSeek(int64_t position) override;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    int m_file = -1;
    uint32_t m_openMode = 0;
    CXString m_claimedPath;
    CXString m_path;
};
