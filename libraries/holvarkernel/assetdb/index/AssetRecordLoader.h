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
// and the shared vocabulary kept in the process's text table (a text new to
// it carved from the loader's arena too), the texts met lately cached by the
// loader. The records come out as the stream reader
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
    // The shared texts this loader met last: a direct-mapped cache by hash
    // (a text seen once goes to the process's table and stays only until a
    // text of the same slot comes). A slot holds the loader's own reference
    // and references reserved in blocks, which the records' copies take
    // without touching the count: threads that hand out the few common texts
    // ("TR;TV") meet on the counter once per block, not once per record.
    struct SharedSlot
    {
        uint64_t hash = 0;
        // Null: a free slot. Only this loader reaches it.
        CXString text;
        // Reserved references not handed out yet.
        uint32_t spare = 0;
    };
    static constexpr size_t kSharedSlots = 2048;
    static constexpr uint32_t kSharesReserved = 32;
    void Forget(SharedSlot& slot);
    std::unique_ptr<SharedSlot[]> m_slots;
    Zel::PString m_lastRoot;
    std::vector<Step> m_layout;
};
