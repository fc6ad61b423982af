#pragma once

#include "text/CXString.h"
#include "text/CXStringArena.h"
#include "text/ZelPString.h"
#include "text/ZelStringArena.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class AssetIndexRec;

// Reads the records of "assets.hdx" straight from the file's bytes in memory:
// one bounds-checked pass per record instead of a stream call per field, the
// unique texts of the load carved from arenas instead of a heap block each,
// and the shared vocabulary looked up in the process's text table once per
// distinct text of the load. The records come out as the stream reader
// (AssetIndexRec::ReadFromStream) makes them.
//
// One loader is used by one thread at a time; the strings it makes are
// ordinary and outlive it.
class AssetRecordLoader
{
public:
    AssetRecordLoader(uint32_t version, uint32_t obsoletionGeneration);
    ~AssetRecordLoader();
    AssetRecordLoader(const AssetRecordLoader&) = delete;
    AssetRecordLoader& operator=(const AssetRecordLoader&) = delete;

    // Reads one record body from [cursor, end) into a fresh record that no
    // other thread can reach yet, and moves
    // the cursor past it. False, with the cursor where it was and nothing
    // logged, when the body does not read: the caller reads it again through
    // the stream reader, which reports what is wrong.
    bool Read(AssetIndexRec& record, const uint8_t*& cursor, const uint8_t* end);
    // Steps over one record body as Read would read it, making nothing:
    // the same answer and the same cursor, for finding where records start.
    // It follows the body's layout for the version (fixed runs and texts).
    bool Skip(const uint8_t*& cursor, const uint8_t* end);

    struct Step
    {
        static constexpr uint8_t kFixed = 0;
        static constexpr uint8_t kLong = 1;
        static constexpr uint8_t kShort = 2;
        uint8_t kind;
        uint32_t bytes;
    };
    // Worked out from the record body once per loader.
    const std::vector<Step>& Layout();
    // Texts for the record body (see AssetRecordBody.h).
    CXString Shared(const char* bytes, uint64_t n);
    CXString Unique(const char* bytes, uint64_t n);
    Zel::String Path(const char* bytes, size_t n);
    Zel::PString Root(const char* bytes, size_t n);

private:
    uint32_t m_version;
    uint32_t m_generation;
    CXStringArena m_texts;
    Zel::StringArena m_paths;
    // The shared texts found in this load: an open table (a power of two in
    // size, at most half full) of hashes, lengths, the loader's own copy of
    // the bytes and places in m_shared. Matches compare with the copy: the
    // shared buffer's line is written by every thread that takes a share.
    struct SharedSlot
    {
        uint64_t hash;
        uint32_t length;
        // Place in m_shared plus one; 0 is a free slot.
        uint32_t text;
        const char* key;
    };
    const char* CopyKey(const char* bytes, uint32_t n);
    std::vector<SharedSlot> m_slots;
    std::vector<CXString> m_shared;
    std::vector<std::unique_ptr<char[]>> m_keyBlocks;
    char* m_keyNext = nullptr;
    size_t m_keyLeft = 0;
    Zel::PString m_lastRoot;
    std::vector<Step> m_layout;
};
