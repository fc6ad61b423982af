/*
 * Builds the spec of a junction lever from its asset's config: sets the flag bits, counts the
 * meshes a lever chooses among and supplies two default meshes to older assets without a mesh
 * table. The constructor sets the bits first and Init then settles those that depend on tags.
 * InitMeshObject calls back into LoadDefaultMeshes during Init, so the file names are read there
 * once and again at the end of Init. ConstructObject makes a lever that refers back to this spec.
 */
#include "junctions/MOJunctionAssetSpec.h"
#include "junctions/MOJunction.h"

#include "containers/TagContainer.h"
#include "results/VoskLogContext.h"

MOJunctionAssetSpec::MOJunctionAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOJunctionSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    // Starting values only: Init overwrites the name label and trigger bits from the config, so
    // without a "trigger" tag the trigger bit ends up off.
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
    // A "mesh-table" that is present but empty counts as none and leaves the count at 2.
    if (!table.IsNull() && table.GetTagCount() > 0) {
        m_meshCount = int32_t(table.GetTagCount());
        return;
    }
    m_meshCount = 2;
    ReadDefaultMeshFiles(config);
}

void MOJunctionAssetSpec::ReadDefaultMeshFiles(const TagContainer& config)
{
    m_defaultMeshes.clear();
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    // Build 3.0 is 300 here, so an asset of 3.0 or later gets no files from "mode0" and "mode1"
    // even without a mesh table.
    if ((!table.IsNull() && table.GetTagCount() > 0) || BuildHundredths(GetBuild()) >= 300)
        return;
    for (const char* mode : {"mode0", "mode1"}) {
        const std::string text = config.GetString(TagContainer::MakeTagName(mode)).TextOrEmpty();
        // The folder is checked on its own: "/pit" names "pit/pit.im", not "pit//pit.im".
        const CXString folder = text.empty() ? CXString() : MakeFilePath(text.c_str());
        const std::string name = folder.IsEmpty() ? std::string() : std::string(folder.View());
        const CXString path = name.empty() ? CXString() : MakeFilePath((name + "/" + name).c_str(), ".im");
        if (!text.empty() && path.IsEmpty())
            VoskLogContext::LogToCurrent(2, "MOJunctionSpec::LoadDefaultMeshes> not a file of the asset", GetKUID());
        // A missing or rejected name still takes its slot as an empty string, so index 0 stays
        // "mode0" and index 1 "mode1".
        m_defaultMeshes.push_back(path.IsEmpty() ? std::string() : std::string(path.Text()));
    }
}

void MOJunctionAssetSpec::LoadDefaultMeshes()
{
    // Runs from InitMeshObject, before Init reads the files for itself.
    ReadDefaultMeshFiles(GetConfig());
    // One usable name is enough to go on: the other mode then gets an entry without a "mesh" tag,
    // which keeps both positions.
    if (m_defaultMeshes.size() != 2 || (m_defaultMeshes[0].empty() && m_defaultMeshes[1].empty())) {
        LoadMapObjectDefaultMeshes(*this);
        return;
    }
    // A container keeps one tag of a name, so the entries are built apart and
    // named "default" once parsed; the lever tells them by position.
    TagContainer table = TagContainer::MakeNew();
    for (size_t i = 0; i < m_defaultMeshes.size(); ++i) {
        TagContainer entry = TagContainer::MakeNew();
        if (!m_defaultMeshes[i].empty())
            entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(m_defaultMeshes[i].c_str()));
        table.SetSoup(TagContainer::MakeTagName(i == 0 ? "mode0" : "mode1"), entry);
    }
    ParseMeshTable(table);
    for (uint32_t i = 0; i < GetMeshCount(); ++i)
        GetEntry(i)->name = Zel::PString("default");
    CreateDefaultNameTexts();
}

MapKindBase* MOJunctionAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOJunction(world, SpecReference(this));
}
