// World list streams (format 5 with the profile block), as routes and sessions
// bring them: whatever loads saves to bytes that load into a fresh list and save
// the same again. Items of a class of its own keep their bytes as they came;
// the world's own factories read theirs.

#include "FuzzSupport.h"
#include "items/WorldList.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"

#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

// An item that keeps its record's bytes (at most 4 KiB of them) and writes them back.
class BlobItem : public WorldListItem
{
public:
    uint32_t GetClassId() const override { return WorldItemFactory::ClassIdOf("fzBL"); }
    uint32_t GetCategoryMask() const override { return 1; }
    void Load(CXStream& stream) override
    {
        const uint64_t size = stream.GetSize();
        m_bytes.resize(size_t(size < 4096 ? size : 4096));
        m_bytes.resize(size_t(stream.ReadBytes(m_bytes.data(), m_bytes.size())));
    }
    void Save(CXStream& stream) override { stream.Write(m_bytes.data(), m_bytes.size()); }
    void SaveProfileData(CXStream& stream) override { stream.Write(&m_profile, 4); }
    void LoadProfileData(CXStream& stream) override { stream.ReadBytes(&m_profile, 4); }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_profile = 0;
};

class BlobFactory : public WorldItemFactory
{
public:
    BlobFactory() : WorldItemFactory(WorldItemFactory::ClassIdOf("fzBL"), Zel::PString("fuzz")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        BlobItem* item = new BlobItem();
        item->Load(*stream);
        return item;
    }
};

const BlobFactory g_blobs;

std::vector<uint8_t> Saved(WorldList& list)
{
    CXStreamDynamicBuffer stream;
    list.SaveItems(stream, 0, 0);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    auto stream = vfuzz::StreamOver(data, size);
    WorldList first(nullptr, 9, 3);
    first.Load(*stream, true, WorldList::kLoadProfileData);
    const std::vector<uint8_t> saved = Saved(first);

    auto back = vfuzz::StreamOver(saved.data(), saved.size());
    WorldList second(nullptr, 9, 3);
    second.Load(*back, true, WorldList::kLoadProfileData);
    VFUZZ_CHECK(second.CountItems() == first.CountItems());
    VFUZZ_CHECK(Saved(second) == saved);
    return 0;
}
