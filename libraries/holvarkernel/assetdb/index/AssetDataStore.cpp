/*
 * Keeps a map from KUID to entry container under one mutex and saves it in the database file. Get
 * and Set first ask IsLocallyModified, then take the lock and pass the answer to Touch, which
 * creates the entry or empties it when the asset has stopped being modified. Set marks the index
 * dirty after releasing the lock. Read replaces the whole map with what Write laid down.
 */
#include "index/AssetDataStore.h"

#include "helpers/KOBContainerImage.h"
#include "index/AssetIndex.h"
#include "streams/CXStream.h"

#include <atomic>

namespace {

constexpr uint8_t kStoreVersion = 0;

std::atomic<AssetDataStore::ModifiedTest> g_modifiedTest{nullptr};

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace

AssetDataStore& AssetDataStore::Global()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static AssetDataStore* store = new AssetDataStore();
    return *store;
}

void AssetDataStore::SetModifiedTest(ModifiedTest test)
{
    g_modifiedTest.store(test);
}

bool AssetDataStore::IsLocallyModified(const KUID& kuid)
{
    if (const ModifiedTest test = g_modifiedTest.load())
        return test(kuid);
    AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, false);
    return holder && holder->IsLocallyModified();
}

TagContainer& AssetDataStore::Touch(const KUID& kuid, bool modified, bool& changed)
{
    // Creates the entry when absent, so a mere Get can add one and raise GetCount.
    TagContainer& entry = m_entries[kuid];
    // Only the step from 1 to 0 drops data; a new entry reads as 0 and is left alone.
    if (!modified && entry.GetInt(N("locally-modified"), 0) != 0) {
        entry = TagContainer();
        changed = true;
    }
    entry.SetInt(N("locally-modified"), modified ? 1 : 0);
    return entry;
}

TagContainer AssetDataStore::Get(const KUID& kuid, const char* key)
{
    if (!key || !*key)
        return TagContainer();
    const Zel::PString name = N(key);
    const bool modified = IsLocallyModified(kuid);
    std::lock_guard<std::mutex> hold(m_lock);
    bool dropped = false;
    TagContainer& entry = Touch(kuid, modified, dropped);
    const TagContainer data = entry.GetSoup(N("asset-data"));
    if (data.IsNull())
        return TagContainer();
    TagContainer found = data.GetSoup(name);
    return found.IsNull() ? TagContainer() : found;
}

void AssetDataStore::Set(const KUID& kuid, const char* key, TagContainer container)
{
    if (!key || !*key)
        return;
    const Zel::PString name = N(key);
    const bool modified = IsLocallyModified(kuid);
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Looked up before Touch, which would create the entry; a new one counts as a change.
        if (m_entries.find(kuid) == m_entries.end())
            changed = true;
        TagContainer& entry = Touch(kuid, modified, changed);
        TagContainer data = entry.GetOrAddSoup(N("asset-data"));
        const TagContainer stored = data.GetSoup(name);
        // An equal container is not stored again and by itself marks nothing.
        if (stored.IsNull() || !stored.Equals(container, true)) {
            data.SetSoup(name, container);
            changed = true;
        }
    }
    if (changed)
        AssetIndex::Global().MarkDirty(AssetIndex::kDirtyAssetData);
}

void AssetDataStore::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.clear();
}

uint64_t AssetDataStore::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

bool AssetDataStore::Read(CXStream& stream)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.clear();
    // Starts at a value other than kStoreVersion, so a stream that yields no byte is refused.
    uint8_t version = 0xFF;
    stream.ReadBytes(&version, 1);
    if (version != kStoreVersion)
        return false;
    int32_t count = 0;
    StreamReadInt32(stream, count);
    // With a count larger than the data, the loop ends when the stream fails, not after that many
    // rounds.
    for (uint32_t i = 0; i < uint32_t(count) && !stream.HasFailed(); ++i) {
        const KUID kuid = ReadKUIDFromStream(stream);
        TagContainer entry;
        if (!KOBReadContainerImage(stream, entry))
            return false;
        if (entry.GetTagCount() > 0)
            m_entries[stream.HasFailed() ? KUID::Null() : kuid] = entry;
    }
    return !stream.HasFailed();
}

void AssetDataStore::Write(CXStream& stream)
{
    std::lock_guard<std::mutex> hold(m_lock);
    stream.WriteByte(kStoreVersion);
    // Counts empty entries too, since the loop below writes them as well; Read relies on the two
    // agreeing.
    StreamWriteInt32(stream, int32_t(m_entries.size()));
    for (const auto& [kuid, entry] : m_entries) {
        WriteKUIDToStream(stream, kuid);
        // A null entry is written as an empty container.
        KOBWriteContainerImage(stream, entry.IsNull() ? TagContainer::MakeNew() : entry);
    }
}
