// The factories of the world's item classes, one per class id, registered in
// table order by static initialisers. Each makes its object through the
// installed WorldItemKindServices; the map-object kinds also read the record
// layouts of item data versions below 6, field by field:
//
//   legacy position: data version 5: int16 cellX, int16 cellY, float x, y, z;
//                    below 5: float x, y, z (cells 0); not normalised
//   stream KUID:     int32 content id, u32 packed word
//   name:            kernel stream string (u32 length + 1, text, 0)
//   trackpos:        u32 null flag, int32 stretch id, float distance, u32 forward
//
//   trackside:  trackpos, u8 facing, KUID, name (version 3+)
//   track mark: trackpos, u32 ignored, name (version 3+)
//   trigger:    u32 ignored, trackpos, float radius, name
//   camera:     position, target, u32 mode (version 2+, else 1)
//   placed:     KUID, position, float heading, name (version 4+),
//               crossings: u32 words up to 0xFFFFFFFF

#include "factories/WorldItemKinds.h"

#include "items/WorldItemLoadContext.h"
#include "items/WorldListItem.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"
#include "text/CXString.h"

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Taking an array of five characters limits an id to four characters and the closing zero; any
// other length fails to compile.
constexpr uint32_t Id(const char (&text)[5])
{
    return WorldItemFactory::ClassIdOf(text);
}

using L = WorldLegacyLayout;
using S = WorldSpecKind;

// clang-format off
const WorldItemKind kKinds[] = {
    {Id("BHVR"), "behavior",           Id("BHVR"), S::None,       L::None,      0,        false, false, false},
    {Id("BHTM"), "behavior-template",  Id("BHTM"), S::None,       L::None,      0,        false, false, false},
    {Id("trCt"), "",                   Id("trCt"), S::None,       L::None,      0,        false, false, false},
    {Id("cmOb"), "",                   Id("cmOb"), S::MapObject,  L::Camera,    0,        false, true,  false},
    {Id("DvrS"), "driver-character",   Id("DvrS"), S::Driver,     L::None,      0,        false, false, false},
    {Id("tkVx"), "",                   Id("tkVx"), S::None,       L::None,      0,        false, false, false},
    {Id("mOBJ"), "mapobject",          Id("mOBJ"), S::MapObject,  L::None,      0x100001, false, true,  true},
    {Id("mobs"), "mapobjectstub",      Id("mobs"), S::None,       L::None,      0x100001, true,  true,  false},
    {Id("jnOb"), "mojunction",         Id("jnOb"), S::Junction,   L::Trackside, 0,        false, true,  false},
    {Id("mBUI"), "buildable",          Id("mBUI"), S::Buildable,  L::None,      0,        false, true,  false},
    {Id("mFXT"), "fixedtrack",         Id("mFXT"), S::FixedTrack, L::None,      0,        false, true,  false},
    {Id("mIND"), "industry",           Id("mIND"), S::Industry,   L::None,      0,        false, true,  false},
    {Id("gslb"), "library",            Id("gslb"), S::Library,    L::None,      0,        false, false, false},
    {Id("mPAS"), "passenger-station",  Id("mIND"), S::Industry,   L::None,      0,        false, true,  false},
    {Id("spOb"), "mospeedboard",       Id("tsO2"), S::Trackside,  L::Trackside, 0,        false, true,  false},
    {Id("ttOb"), "turntable",          Id("ttOb"), S::Turntable,  L::Placed,    1,        false, true,  false},
    {Id("obCr"), "mocrossing",         Id("obCr"), S::Crossing,   L::Placed,    1,        false, true,  false},
    {Id("Rule"), "",                   Id("Rule"), S::None,       L::None,      0,        false, false, false},
    {Id("flOb"), "floatscenery",       Id("mOBJ"), S::MapObject,  L::Placed,    0x100001, false, true,  false},
    {Id("scOb"), "scenery",            Id("mOBJ"), S::MapObject,  L::Placed,    0x100001, false, true,  false},
    {Id("tkBr"), "",                   Id("tkBr"), S::None,       L::None,      0,        false, false, false},
    {Id("mkOb"), "motrackmark",        Id("tsO2"), S::Trackside,  L::TrackMark, 0x100000, false, true,  false},
    {Id("sgOb"), "mosignal",           Id("sgOb"), S::Signal,     L::Trackside, 0,        false, true,  false},
    {Id("tkSt"), "",                   Id("tkSt"), S::None,       L::None,      0,        false, false, false},
    {Id("tgOb"), "motrigger",          Id("tsO2"), S::Trackside,  L::Trigger,   0,        false, true,  false},
    {Id("tsO2"), "trackside",          Id("tsO2"), S::Trackside,  L::None,      0x120000, false, true,  false},
    {Id("tsOb"), "trackside",          Id("tsO2"), S::Trackside,  L::Trackside, 0x100000, false, true,  false},
};
// clang-format on
constexpr uint32_t kKindCount = sizeof kKinds / sizeof kKinds[0];
// Adding or removing a table row must be matched here, which guards against accidental changes.
static_assert(kKindCount == 27);

// Null until Install is called, and until then the factories return no item, libraries excepted.
// The pointer is not owned.
std::atomic<WorldItemKindServices*> g_services{nullptr};
// Kept apart from the services so that library items can be made without them.
std::atomic<WorldLibraryItemMaker> g_libraryMaker{nullptr};

// A short read may have filled part of the value, so it is reset: a truncated field reads as 0,
// not as a fragment.
uint32_t ReadU32(CXStream& stream)
{
    uint32_t v = 0;
    if (stream.ReadBytes(&v, 4) != 4)
        v = 0;
    return v;
}

float ReadFloat(CXStream& stream)
{
    float v = 0.0f;
    if (stream.ReadBytes(&v, 4) != 4)
        v = 0.0f;
    return v;
}

// Both words must be complete; half an id would name a different asset, so a short read gives the
// null KUID.
KUID ReadStreamKUID(CXStream& stream)
{
    uint32_t content = 0, packed = 0;
    if (stream.ReadBytes(&content, 4) != 4 || stream.ReadBytes(&packed, 4) != 4)
        return KUID::Null();
    return KUID::Unpack(packed, int32_t(content));
}

// Used for data versions below 6. Before version 5 there are no cell indices and x and y count
// from cell 0, so x = 1500 is stored as it is and normalises to cell 2, offset 60. The flag stays
// clear for that reason.
WorldCoordinate ReadLegacyPosition(CXStream& stream, int32_t version)
{
    WorldCoordinate p(0, 0, 0.0f, 0.0f, 0.0f, false);
    if (version == 5) {
        int16_t cells[2] = {0, 0};
        if (stream.ReadBytes(cells, 4) != 4)
            cells[0] = cells[1] = 0;
        p.cellX = cells[0];
        p.cellY = cells[1];
    }
    p.x = ReadFloat(stream);
    p.y = ReadFloat(stream);
    p.z = ReadFloat(stream);
    return p;
}

CXString ReadName(CXStream& stream)
{
    CXString name;
    stream.ReadString(name);
    return name;
}

// Makes the items of one table row and keeps a reference to it, so the table must outlive the
// factory. A record is read in one of three ways: by the library maker, by the item's own Load, or
// field by field for old data versions.
class KindFactory : public WorldItemFactory
{
public:
    explicit KindFactory(const WorldItemKind& kind)
        : WorldItemFactory(kind.classId, Zel::PString(kind.kindName)), m_kind(kind)
    {
    }

    WorldFactoryItem* Create(W2WorldState* world, CXStream* stream) override
    {
        // Tested before the services are fetched because library items do not use them.
        if (m_kind.spec == S::Library)
            return CreateLibrary(world, stream);
        WorldItemKindServices* services = WorldItemKindServices::Get();
        if (!services || !stream)
            return nullptr;
        const int32_t version = WorldItemLoadContext::DataVersion();
        // Both conditions are needed: a kind without a legacy layout goes through its own Load at
        // any data version, and so does a kind with one from version 6 on.
        WorldListItem* item = m_kind.legacy != L::None && version < 6 ? CreateLegacy(*services, world, *stream, version)
                                                                      : CreateGeneric(*services, world, *stream);
        return item;
    }

private:
    // The maker only constructs the item; its record is loaded here. With no maker or no stream
    // nothing is made, and no services hook is called.
    static WorldListItem* CreateLibrary(W2WorldState* world, CXStream* stream)
    {
        const WorldLibraryItemMaker maker = g_libraryMaker.load();
        if (!maker || !stream)
            return nullptr;
        WorldListItem* item = maker(world, WorldItemLoadContext::AssetKUIDOrNull());
        if (item)
            item->Load(*stream);
        return item;
    }

    // Constructs the item, lets it load itself and then settles flags and stub replacement. The
    // order matters, since each later step works on what the earlier one left in the item.
    WorldListItem* CreateGeneric(WorldItemKindServices& services, W2WorldState* world, CXStream& stream)
    {
        const KUID kuid = WorldItemLoadContext::AssetKUIDOrNull();
        // Cameras start in mode 1, the same default that legacy records below version 2 get; other
        // kinds pass 0.
        WorldListItem* item = services.Construct(m_kind, world, kuid, m_kind.classId == Id("cmOb") ? 1 : 0);
        if (!item)
            return nullptr;
        // Clearing before Load lets the record set the flags again. Kinds with clearAfterLoad do
        // it below instead, so that the clearing overrides what was loaded.
        if (m_kind.isMapObject && m_kind.clearFlags && !m_kind.clearAfterLoad)
            services.ClearFlags(item, m_kind.clearFlags);
        item->Load(stream);
        if (m_kind.isMapObject && m_kind.clearFlags && m_kind.clearAfterLoad)
            services.ClearFlags(item, m_kind.clearFlags);
        // ShouldBecomeStub is asked only about items that have a spec; one without a spec is
        // replaced straight away.
        if (m_kind.stubOnFailure && (!services.HasSpec(item) || services.ShouldBecomeStub(item))) {
            // The stub is built from the loaded item, so the item may be deleted only afterwards.
            // It is deleted even if no stub could be made, and the caller then gets null.
            WorldListItem* stub = services.MakeStubFrom(world, kuid, item);
            delete item;
            item = stub;
            if (!item)
                return nullptr;
            // The stub is a different object, so the clearing done on the first item does not
            // reach it.
            services.ClearFlags(item, 0x100001);
        }
        // Called last, so that it sees the object that is really returned, which may be the stub.
        if (m_kind.isMapObject)
            services.OnLoaded(item);
        return item;
    }

    // Construction for the legacy readers. They set the item's fields themselves and do not call
    // its Load, so the flags are cleared at once, whatever clearAfterLoad says. Null is passed on,
    // and the callers check for it before using the item.
    WorldListItem* Construct(WorldItemKindServices& services, W2WorldState* world, const KUID& kuid,
                             uint32_t cameraMode = 0)
    {
        WorldListItem* item = services.Construct(m_kind, world, kuid, cameraMode);
        if (item && m_kind.clearFlags)
            services.ClearFlags(item, m_kind.clearFlags);
        return item;
    }

    // Reads one old record in its stored field order and hands the values to the services in place
    // of the item's Load. Fields cannot be skipped or reordered, because each read starts where
    // the last one ended. If construction fails the function returns null with the rest of the
    // record unread.
    WorldListItem* CreateLegacy(WorldItemKindServices& services, W2WorldState* world, CXStream& stream, int32_t version)
    {
        switch (m_kind.legacy) {
        case L::Trackside: {
            // Position and facing are held in locals because they precede the KUID that
            // construction needs.
            WorldTrackposRecord at = WorldTrackposRecord::Read(stream);
            uint8_t facing = 0;
            if (stream.ReadBytes(&facing, 1) != 1)
                facing = 0;
            WorldListItem* item = Construct(services, world, ReadStreamKUID(stream));
            if (!item)
                return nullptr;
            float length = 0.0f;
            // Facing 0 is turned into the opposite direction measured from the other end of the
            // stretch: on a length of 100, distance 30 forward becomes 70 backward. A distance at
            // or past the end becomes 0. If the length cannot be found, the position stays as
            // read.
            if (facing == 0 && services.StretchLength(world, at.stretchId, length)) {
                at.forward = !at.forward;
                at.distance = at.distance >= length ? 0.0f : length - at.distance;
            }
            services.SetTrackpos(item, at);
            // Older records have no name, and trying to read one would consume whatever follows.
            if (version >= 3)
                services.SetName(item, ReadName(stream));
            services.OnLoaded(item);
            return item;
        }
        case L::TrackMark: {
            // The record holds no KUID, so a fixed one stands for all old track marks.
            WorldListItem* item = Construct(services, world, kLegacyTrackMarkKUID);
            if (!item)
                return nullptr;
            services.SetTrackpos(item, WorldTrackposRecord::Read(stream));
            // The value is dropped, but its four bytes must be consumed to reach the name.
            ReadU32(stream);
            if (version >= 3)
                services.SetName(item, ReadName(stream));
            services.OnLoaded(item);
            return item;
        }
        case L::Trigger: {
            // Here the ignored word comes first, ahead of the track position.
            ReadU32(stream);
            WorldListItem* item = Construct(services, world, kLegacyTriggerKUID);
            if (!item)
                return nullptr;
            services.SetTrackpos(item, WorldTrackposRecord::Read(stream));
            const float radius = ReadFloat(stream);
            // Triggers carry a name in each legacy version, so there is no version test.
            services.SetName(item, ReadName(stream));
            services.OnLoaded(item);
            // The radius is stored before the name but applied only once OnLoaded has run.
            services.SetTriggerRadius(item, radius, 0);
            return item;
        }
        case L::Camera: {
            // Everything is read before construction because the mode, which the constructor
            // takes, is the last field. A failed construction therefore still leaves the stream at
            // the end of the record.
            const WorldCoordinate position = ReadLegacyPosition(stream, version);
            const WorldCoordinate target = ReadLegacyPosition(stream, version);
            const uint32_t mode = version >= 2 ? ReadU32(stream) : 1;
            WorldListItem* item = Construct(services, world, kLegacyCameraKUID, mode);
            if (!item)
                return nullptr;
            services.SetPosition(item, position);
            services.SetTarget(item, target);
            services.OnLoaded(item);
            return item;
        }
        case L::Placed: {
            WorldListItem* item = Construct(services, world, ReadStreamKUID(stream));
            if (!item)
                return nullptr;
            const WorldCoordinate position = ReadLegacyPosition(stream, version);
            const float heading = ReadFloat(stream);
            const bool turntable = m_kind.classId == Id("ttOb");
            const bool crossing = m_kind.classId == Id("obCr");
            // A turntable gets its heading together with its position, after OnLoaded. The other
            // kinds get the rotation here and the position alone later.
            if (!turntable)
                services.SetRotation(item, heading, false);
            if (version >= 4)
                services.SetName(item, ReadName(stream));
            if (crossing) {
                // The word list ends at 0xFFFFFFFF, or where the record's data does.
                uint32_t word = 0;
                // The words are discarded; reading them only moves the stream past the record. A
                // list of 5, 9 and the end mark takes three reads. A short read also stops the
                // loop, so truncated data cannot keep it running.
                while (stream.ReadBytes(&word, 4) == 4 && word != 0xFFFFFFFF) {
                }
            }
            services.OnLoaded(item);
            // Unlike the name, the position is set after OnLoaded for all placed kinds.
            if (turntable)
                services.SetPositionAndRotation(item, position, heading);
            else
                services.SetPosition(item, position);
            return item;
        }
        case L::None:
            break;
        }
        return nullptr;
    }

    const WorldItemKind& m_kind;
};

// Constructed in table order when the unit is initialised, destroyed in reverse at exit.
struct Factories
{
    Factories()
    {
        // Held through pointers, so growth of the vector does not move a factory that already
        // exists.
        for (const WorldItemKind& kind : kKinds)
            list.push_back(std::make_unique<KindFactory>(kind));
    }
    ~Factories()
    {
        // Popped one at a time from the back, because the vector's own destructor does not promise
        // an order.
        while (!list.empty())
            list.pop_back();
    }
    std::vector<std::unique_ptr<KindFactory>> list;
};

// Must stay below the table, since objects of one unit are initialised in order of definition and
// the constructor reads the rows.
Factories g_factories;

} // namespace

// Returns the static table itself, which callers must not free, and stores the number of rows in
// count.
const WorldItemKind* WorldItemKindTable(uint32_t& count)
{
    count = kKindCount;
    return kKinds;
}

// Compares ids, which tell apart rows that share a kind name, such as tsO2 and tsOb. An unknown id
// gives null.
const WorldItemKind* FindWorldItemKind(uint32_t classId)
{
    for (const WorldItemKind& kind : kKinds)
        if (kind.classId == classId)
            return &kind;
    return nullptr;
}

WorldTrackposRecord WorldTrackposRecord::Read(CXStream& stream)
{
    WorldTrackposRecord at;
    // A non-zero flag is the whole record, 4 bytes instead of 16, so nothing more may be read. A
    // flag cut short reads as 0 and takes the long path.
    if (ReadU32(stream) != 0) {
        at.stretchId = 0;
        at.distance = 0.0f;
        at.forward = true;
        return at;
    }
    uint32_t id = 0;
    if (stream.ReadBytes(&id, 4) != 4)
        id = 0;
    at.stretchId = int32_t(id);
    at.distance = ReadFloat(stream);
    uint32_t forward = 0;
    // A missing word gives false, whereas the null record above faces forward.
    at.forward = stream.ReadBytes(&forward, 4) == 4 && forward != 0;
    return at;
}

// Passing null makes library creation return null again.
void InstallWorldLibraryItemMaker(WorldLibraryItemMaker maker)
{
    g_libraryMaker.store(maker);
}

// Stores the pointer without taking ownership, so the services must live for as long as items may
// be created. Create fetches it once per item and uses that one throughout.
void WorldItemKindServices::Install(WorldItemKindServices* services)
{
    g_services.store(services);
}

WorldItemKindServices* WorldItemKindServices::Get()
{
    return g_services.load();
}

// Calling this from another unit makes the linker keep this one when it comes from a static
// library; otherwise g_factories might not be linked in and no factory would be constructed. The
// statement itself has no effect.
void WorldLinkItemFactories()
{
    (void)g_factories.list.size();
}
