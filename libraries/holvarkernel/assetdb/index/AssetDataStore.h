#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <map>
#include <mutex>

class CXStream;

// Small containers that game code and scripts keep for an asset under a key
// ("railyard-rule.Settings" ...), saved inside the database file so that
// they outlive the asset's files. Data kept while the asset was locally
// modified is dropped once it no longer is: an edited copy leaves no stale
// settings behind.
//
// Per asset an entry container: "asset-data" holding one child per key
// (lower case), and "locally-modified" 0 or 1 as it was when last touched.
// One mutex guards the map; the modification test runs before it is taken,
// since it locks the asset's record.
class AssetDataStore
{
public:
    static AssetDataStore& Global();

    // The container stored under the key (any letter case), shared with the
    // store: change it through Set, which marks the database for writing.
    // Null when there is none or the key is empty.
    TagContainer Get(const KUID& kuid, const char* key);
    // Stores the container (shared, not copied) under the key; an empty key
    // does nothing. A changed store marks the database (data-store bit).
    void Set(const KUID& kuid, const char* key, TagContainer container);
    void Clear();
    uint64_t GetCount();

    // The data block of the database file: u8 version 0, u32 count, then per
    // entry the KUID (stream form) and the entry container as a binary
    // container image. Entries with empty containers are written but not
    // read back. Read fails, leaving the store empty, for another version.
    bool Read(CXStream& stream);
    void Write(CXStream& stream);

    // Whether an asset counts as locally modified; the default asks the
    // process index (an unknown KUID is not modified). Tests put in others.
    using ModifiedTest = bool (*)(const KUID& kuid);
    static void SetModifiedTest(ModifiedTest test);

private:
    static bool IsLocallyModified(const KUID& kuid);
    // Under the lock: the entry of the KUID, emptied when the asset stopped
    // being modified, with "locally-modified" set to m; changed is set when
    // data was dropped.
    TagContainer& Touch(const KUID& kuid, bool modified, bool& changed);

    std::mutex m_lock;
    std::map<KUID, TagContainer> m_entries;
};
