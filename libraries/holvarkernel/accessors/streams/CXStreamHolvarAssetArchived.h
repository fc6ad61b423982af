#pragma once

#include "memory/CXAutoReference.h"
#include "streams/CXStreamHolvarAsset.h"

#include <mutex>

// One for the process: every positioned read of every archived member holds
// it, because all members of an archive share the archive's one stream and
// its position.
extern std::mutex ArchiveReadLock;

// A read-only asset stream over one entry of an archive file: a window
// (offset, size) of the archive's shared stream. Every read takes
// ArchiveReadLock, puts the shared stream at the entry's position and reads,
// so entry streams of one archive may be read from several threads. Reading
// past the entry's end stops there with -3 and the end flag.
class CXStreamHolvarAssetArchived : public CXStreamHolvarAsset
{
public:
    CXStreamHolvarAssetArchived(CXStreamHolvarAsset* archive, uint64_t offset, uint64_t size);

    uint64_t GetSize() override { return m_size; }
    CXResult Close() override;
    void GetDescription(CXString& out) override;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    CXAutoReference<CXStreamHolvarAsset> m_archive;
    uint64_t m_offset;
    uint64_t m_size;
};
