/*
 * Builds the spec of a scenery asset from its configuration and, from that spec, the objects
 * placed in a world. The factory at the end picks the spec class, Init fills the mesh, map-object
 * and placement data, and LinkSpecs resolves the interior asset. ConstructObject asks IsSimple,
 * which weighs that data together with the configuration's tags, whether a stub is enough.
 * Questions about scripts and interiors are answered from the tags, so they do not depend on
 * linking.
 */
#include "MapObjectAssetSpec.h"

#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "results/VoskLogContext.h"
#include "trackside/MOTracksideAssetSpec.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "MapObject.h"
#include "MapObjectStub.h"

namespace MapObjectAssetSpecLocal {
Zel::PString Tag(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// The numbers must run from 0 without a gap: smoke0, smoke1 and smoke3 give 2, and smoke1 alone
// gives 0, which the callers here take as no smoke emitter.
uint32_t CountSmoke(const TagContainer& config)
{
    uint32_t n = 0;
    while (true) {
        const std::string name = "smoke" + std::to_string(n);
        if (!config.HasTag(Tag(name.c_str())))
            return n;
        ++n;
    }
}
bool IsInteriorSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const TrainInteriorSpec*>(spec) != nullptr;
}
} // namespace MapObjectAssetSpecLocal

MapObjectAssetSpec::MapObjectAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MapObjectSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
}

void MapObjectAssetSpec::Init()
{
    MapObjectSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadMapObjectTags(m_config);
    ReadMapObjectPlacement(m_config, Params(), m_placement, GetRadius());
    // collateMeshes is filled by ReadMapObjectPlacement just above, so this test cannot move ahead
    // of it.
    if (m_placement.collateMeshes)
        MarkCollated(FindMeshIndex(MapObjectAssetSpecLocal::Tag("collate")));
}

void MapObjectAssetSpec::LoadDefaultMeshes()
{
    LoadMapObjectDefaultMeshes(*this);
}

bool MapObjectAssetSpec::LinkSpecs()
{
    // Both results are taken before they are joined, so a failed base link does not skip the mesh
    // object's specs. An interior that is not found leaves the result unchanged.
    const bool base = MapObjectSpec::LinkSpecs();
    LinkInterior();
    const bool own = LinkMeshObjectSpecs();
    return base && own;
}

void MapObjectAssetSpec::LinkInterior()
{
    KUID wanted = m_config.GetAsKUID(MapObjectAssetSpecLocal::Tag("interior"), KUID::Null());
    if (wanted.IsNull())
        return;
    SpecReference found;
    KOBGetSpecFromAsset(found, nullptr, wanted, &MapObjectAssetSpecLocal::IsInteriorSpec, false, false);
    if (!found.As<TrainInteriorSpec>())
        return;
    {
        // The lookup is finished by now; the lock covers the assignment alone, so GetInteriorSpec
        // never waits for a lookup.
        std::lock_guard<std::mutex> hold(m_interiorLock);
        m_interior = found;
    }
    SetFlagBit(kBitCameraTarget, true);
    SetFlagBit(MapKindBase::kBitReceivesClicks, true);
    SetFlagBit(kBitHasInterior, true);
}

SpecReference MapObjectAssetSpec::GetInteriorSpec() const
{
    std::lock_guard<std::mutex> hold(m_interiorLock);
    return m_interior;
}

void MapObjectAssetSpec::SetDefaultScript()
{
    using MapObjectAssetSpecLocal::Tag;
    // The tag decides, not the linked spec: an asset whose interior LinkInterior turns down still
    // gets the core class.
    const bool interior = !m_config.GetAsKUID(Tag("interior"), KUID::Null()).IsNull();
    if (interior || MapObjectAssetSpecLocal::CountSmoke(m_config) != 0)
        SetCoreScript("MapObject.gsl", "MapObject");
}

bool MapObjectAssetSpec::SuppliesOwnScript() const
{
    return m_config.HasTag(MapObjectAssetSpecLocal::Tag("script"));
}

bool MapObjectAssetSpec::HasInterior() const
{
    return !m_config.GetAsKUID(MapObjectAssetSpecLocal::Tag("interior"), KUID::Null()).IsNull();
}

bool MapObjectAssetSpec::IsSimple() const
{
    using MapObjectAssetSpecLocal::Tag;
    MapObjectSimplicity facts;
    facts.ownScript = SuppliesOwnScript();
    facts.nameEffects = GetEffectCount(MeshTableEntry::kEffectName) != 0 || GetOldStyleNameAttachmentCount() != 0;
    facts.hasEmitters = MapObjectAssetSpecLocal::CountSmoke(m_config) != 0;
    facts.hasInterior = HasInterior();
    // An empty "soundscript" container counts as no sounds.
    facts.hasSounds = m_config.GetSoup(Tag("soundscript")).GetTagCount() != 0;
    return IsSimpleMapObjectSpec(GetParams(), m_placement, facts);
}

MapKindBase* MapObjectAssetSpec::ConstructObject(MapKindWorld* world)
{
    if (!IsSimple())
        return new MapObject(world, SpecReference(this));
    // The full object is given a reference to this spec, the stub just its KUID and a copy of the
    // params.
    auto* stub = new MapObjectStub(world, GetKUID());
    stub->TakeSpecParams(GetParams());
    return stub;
}

namespace MapObjectAssetSpecLocal {

class SceneryFactory final : public MWSpecFactory
{
public:
    SceneryFactory() : MWSpecFactory("scenery") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // The tag's presence decides, whatever its value. A failed allocation gives null here
        // instead of throwing.
        if (config.HasTag(TagContainer::MakeTagName("trackside")))
            return new (std::nothrow) MOTracksideAssetSpec(kuid, accessor, config);
        return new (std::nothrow) MapObjectAssetSpec(kuid, accessor, config);
    }
};

} // namespace MapObjectAssetSpecLocal

void RegisterMapObjectSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new MapObjectAssetSpecLocal::SceneryFactory());
}
