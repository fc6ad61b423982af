#pragma once

#include "text/CXString.h"
#include "text/CXStringArena.h"
#include "text/ZelPString.h"
#include "text/ZelStringArena.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    struct Hash
    {
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    uint32_t m_version;
    uint32_t m_generation;
    CXStringArena m_texts;
    Zel::StringArena m_paths;
    // Keys view the text of their own value.
    std::unordered_map<std::string_view, CXString, Hash> m_shared;
    // The texts found last, tried before the map (one per vocabulary field).
    static constexpr int kRecent = 4;
    std::string_view m_recentKey[kRecent];
    const CXString* m_recentText[kRecent] = {};
    int m_nextRecent = 0;
    Zel::PString m_lastRoot;
    std::vector<Step> m_layout;
};
