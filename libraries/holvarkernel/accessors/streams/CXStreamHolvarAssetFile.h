#pragma once

#include "streams/CXStreamFile.h"
#include "streams/CXStreamHolvarAsset.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// An asset stream over one disk file, read or written through the kernel's
// buffered file stream. Usable (flag 0x100) once the file has opened.
//
// Asset files are many and descriptors few: every such stream with an open
// file sits in one process-wide table, and at most kMaxOpenFiles files are
// open at once. When another stream needs a descriptor the table closes the
// least recently used file behind its stream's back; that stream keeps its
// position and reopens the file (never creating or truncating it) on its next
// access, so its reader notices nothing unless the file went away meanwhile
// (then the access fails with -6 and the open flag clears).
//
// Lock order: a stream's own lock, then the table's mutex. A victim is closed
// after the table's mutex is released (taking the victim's lock, then the
// table's mutex again); a stream that is registering is not in the table, so
// it is never somebody else's victim at that moment.
class CXStreamHolvarAssetFile : public CXStreamHolvarAsset
{
public:
    static constexpr uint32_t kMaxOpenFiles = 33;

    CXStreamHolvarAssetFile(const CXString& nativePath, uint32_t mode);
    ~CXStreamHolvarAssetFile() override;

    uint64_t GetSize() override;
    CXResult Close() override;
    CXResult Flush() override;
    void GetDescription(CXString& out) override;

    const CXString& GetPath() const { return m_path; }

    // Closes the file now (it reopens on the next access); the table's way of
    // taking the descriptor back.
    void CloseFile();
    // Whether the file is open at this moment (for tests and diagnostics).
    bool HoldsFile();
    // How many streams hold an open file now.
    static uint32_t OpenFileCount();

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    // With the lock held: the file is open (reopened at the saved position
    // when the table had closed it), or false with the failure recorded.
    bool EnsureOpen(uint32_t mode);
    // CloseFile unless another thread holds the stream's lock.
    bool CloseFileIfIdle();
    void Register();
    void LeaveTable();

    std::recursive_mutex m_lock;
    std::unique_ptr<CXStreamFile> m_inner;
    CXString m_path;
    uint64_t m_position = 0;
    std::atomic<uint64_t> m_lastAccess{0};
    bool m_registered = false;
    bool m_closed = false;

    friend class OpenAssetFileTable;
};
