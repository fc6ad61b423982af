#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

class AssetIndex;
class CXStream;
class CXStreamStaticBuffer;

// The whole index in one binary file, "assets.hdx" (little-endian):
//
//   offset  size  meaning
//   0       4     magic 0xCEEBA2DB
//   4       4     format version (written 60; read 20 to 60 except 37)
//   8       4     total file length, header included
//   12      ...   rows, in order: user settings (container, 55+); record
//                 count and records; installed and all-known obsoletions
//                 (big-endian KUIDs, null-terminated); dependency and group
//                 relation blocks; author cache; per-asset data store;
//                 operation log; reserved flag, byte and quad; patch notices;
//                 cached asset data; archive table; reserved index word;
//                 content-service state, word, counter and rate; repair
//                 level; localised-names-stale flag; build number 76401.
//
// Blocks whose owners live above the database (data store, operation log,
// archive table) are written empty and read and checked for shape until their
// owners take them over; the author cache and the content-service state go
// through their owners' AssetDatabaseBlocks.
//
// Every count and length read is checked against the bytes the stream still
// holds before anything is allocated for it.
class AssetDatabaseFile
{
public:
    static constexpr uint32_t kMagic = 0xCEEBA2DB;
    static constexpr uint32_t kVersion = 60;
    static constexpr uint32_t kBuild = 76401;
    static constexpr uint32_t kLengthOffset = 8;

    // The temporary files of WriteFile beside path are "assets-<pid>-<n>.tmp";
    // this removes those of processes that have ended (a write killed
    // half-way) and answers how many went. The database's open calls it.
    static uint32_t RemoveStaleTemporaries(const CXString& path);
    static constexpr const char* kTemporaryInfix = "-";
    static constexpr const char* kTemporarySuffix = ".tmp";

    // Files of at least this many records (16,384 unless set) are parsed in
    // parts on the worker pool's threads and the reading one; answers the
    // number it replaces (for tests, which compare both ways).
    static uint32_t SetPartedLoadFrom(uint32_t records);

    // The reserved index word (-1 marks a freshly made index).
    static uint32_t ReservedWord(AssetIndex& index);

private:
    // Reached through the index's own operations (AssetIndex::WriteDatabase,
    // ReadDatabase, WriteDatabaseFile and LoadDatabaseFile).
    friend class AssetIndex;

    // Serialises the index; true when the stream reports no error. The
    // pending-write flags are taken under the index lock, so a change made
    // while the file is written stays pending; a failed write restores them.
    // blockStarts, when given, receives the stream position of each row.
    static bool Write(AssetIndex& index, CXStream& stream, std::vector<uint64_t>* blockStarts = nullptr);
    // Replaces the index with the stream's contents, from its position to
    // its end (read into memory first). False for a foreign or
    // damaged file: the index is then empty, or, for a file that read well up
    // to a bad tail, holds what was read (the stream's error is set).
    static bool Read(AssetIndex& index, CXStream& stream);

    // The file forms: the whole file is serialised in memory first, then
    // written to a temporary file that replaces the target only when
    // complete (the old file is kept as the kernel's backup until then).
    static bool WriteFile(AssetIndex& index, const CXString& path);
    // A file that exists but does not read logs that it needs repair.
    static bool LoadFile(AssetIndex& index, const CXString& path);

    // The folder of path + "assets": what the temporary names start with.
    static CXString TemporaryStem(const CXString& path);
    // The file's bytes attached to the stream from its start.
    static bool ReadMemory(AssetIndex& index, CXStreamStaticBuffer& stream);
    // Where the blocks of the layers above lie in the file's bytes.
    struct ForeignSpans
    {
        uint64_t authorsFrom = 0;
        uint64_t authorsTo = 0;
        uint64_t serviceFrom = 0;
        uint64_t serviceTo = 0;
    };
    // The reading itself, under the index lock.
    static bool ReadMemoryLocked(AssetIndex& index, CXStreamStaticBuffer& stream, ForeignSpans& spans);
    static bool WriteTaking(AssetIndex& index, CXStream& stream, std::vector<uint64_t>* blockStarts, uint32_t& taken);
};
