#include "junctions/MOJunctionAssetSpec.h"
#include "junctions/MOJunction.h"

#include "containers/TagContainer.h"

MOJunctionAssetSpec::MOJunctionAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOJunctionSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    for (int bit : {kBitNameLabel, 9, MapKindBase::kBitReceivesClicks, MapKindBase::kBitTrigger,
                    MOTrackside::kBitLeverAttached, 35})
        SetFlagBit(bit, true);
}

void MOJunctionAssetSpec::Init()
{
    MOJunctionSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    const TagContainer& config = GetConfig();
    ReadTracksideTags(config);
    SetFlagBit(kBitNameLabel, config.GetInt(TagContainer::MakeTagName("planner-name-label"), 1) != 0);
    // Levers become triggers once they find their vertex; the tag only asks for it early.
    SetFlagBit(MapKindBase::kBitTrigger, config.HasTag(TagContainer::MakeTagName("trigger")) &&
                                             config.GetInt(TagContainer::MakeTagName("trigger"), 0) != 0);
    SetFlagBit(MOTrackside::kBitLeverAttached, true);
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    m_defaultMeshes.clear();
    if (!table.IsNull() && table.GetTagCount() > 0) {
        m_meshCount = int32_t(table.GetTagCount());
        return;
    }
    m_meshCount = 2;
    if (BuildHundredths(GetBuild()) >= 300)
        return;
    for (const char* mode : {"mode0", "mode1"}) {
        const std::string text = config.GetString(TagContainer::MakeTagName(mode)).TextOrEmpty();
        // The folder is checked on its own: "/pit" names "pit/pit.im", not "pit//pit.im".
        const CXString folder = text.empty() ? CXString() : MakeFilePath(text.c_str());
        const std::string name = folder.IsEmpty() ? std::string() : std::string(folder.View());
        const CXString path = name.empty() ? CXString() : MakeFilePath((name + "/" + name).c_str(), ".im");
        m_defaultMeshes.push_back(path.IsEmpty() ? std::string() : std::string(path.Text()));
    }
}

MapKindBase* MOJunctionAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOJunction(world, SpecReference(this));
}
