/*
 * Sets up fixed-track scenery specs: the constructor puts the track defaults in place, and Init
 * then reads the asset's tags over them, so the defaults have to come first.
 */
#include "scenery/MOFixedTrackAssetSpec.h"

#include "containers/TagContainer.h"

MOFixedTrackAssetSpec::MOFixedTrackAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                             const TagContainer& config)
    : MOFixedTrackSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    m_useGradientTrack = false;
    m_keepTrackNames = false;
    SetFlagBit(kBitOwnsVertices, false);
}

void MOFixedTrackAssetSpec::Init()
{
    MOFixedTrackSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    const TagContainer& config = GetConfig();
    // Build 2.9 gives 290 and reads the tag; 2.8 gives 280 and keeps the constructor's false.
    if (BuildHundredths(GetBuild()) >= 290)
        m_keepTrackNames = config.GetInt(TagContainer::MakeTagName("use-named-track"), 0) != 0;
    ReadSceneryTrackTags(config, GetBuild(), this);
}

MapKindBase* MOFixedTrackAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOFixedTrack(world, SpecReference(this));
}
