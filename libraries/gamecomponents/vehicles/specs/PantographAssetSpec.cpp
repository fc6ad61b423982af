/*
 * Gives a pantograph asset its mesh table in two forms: Init parses one into this spec's own
 * entries, and MeshConfig hands out a configuration that carries one. Both fall back on a
 * "default" entry built from the file stem. The entry is built separately in each place, so a
 * change to one has to be made in the other, or the vehicle would read other meshes than this spec
 * holds.
 */
#include "specs/PantographAssetSpec.h"

#include "containers/TagContainer.h"

#include <string>

PantographAssetSpec::PantographAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : PantographSpec(kuid, accessor, config), MeshTableSpecMixin(this)
{
}

void PantographAssetSpec::Init()
{
    PantographSpec::Init();
    const TagContainer& config = GetConfig();
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    if (table.IsAssigned() && !table.IsNull() && table.GetTagCount() > 0)
        ParseMeshTable(table);
    else
        LoadDefaultMeshes();
    // A table radius below 0.05 is held there, as for every mesh object.
    if (GetRadius() < 0.05f)
        SetRadius(0.05f);
}

void PantographAssetSpec::LoadDefaultMeshes()
{
    // Entries already parsed are kept, so a second call adds no second default.
    if (GetMeshCount() != 0)
        return;
    TagContainer entry = TagContainer::MakeNew();
    const char* stem = GetFileNameBase().Text();
    // A null stem counts as empty, because a std::string must not be built from a null pointer.
    // The stem "panto" gives "panto.pm".
    const std::string file = std::string(stem ? stem : "") + ".pm";
    entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(file.c_str()));
    entry.SetString(TagContainer::MakeTagName("anim"), Zel::PString("anim.kin"));
    entry.SetInt(TagContainer::MakeTagName("auto-create"), 1);
    TagContainer defaults = TagContainer::MakeNew();
    defaults.SetSoup(TagContainer::MakeTagName("default"), entry);
    ParseMeshTable(defaults);
}

TagContainer PantographAssetSpec::MeshConfig() const
{
    const TagContainer& config = GetConfig();
    const Zel::PString table = TagContainer::MakeTagName("mesh-table");
    if (config.GetSoup(table).GetTagCount() != 0)
        return config;
    const char* stem = GetFileNameBase().Text();
    const std::string file = std::string(stem ? stem : "") + ".pm";
    TagContainer entry = TagContainer::MakeNew();
    entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(file.c_str()));
    entry.SetString(TagContainer::MakeTagName("anim"), Zel::PString("anim.kin"));
    entry.SetInt(TagContainer::MakeTagName("auto-create"), 1);
    TagContainer defaults = TagContainer::MakeNew();
    defaults.SetSoup(TagContainer::MakeTagName("default"), entry);
    TagContainer copy = TagContainer::MakeNew();
    // The default table goes into a new container filled from the configuration, since the spec's
    // own is held by const reference.
    copy.CopyFrom(config);
    copy.SetSoup(table, defaults);
    return copy;
}

bool IsPantographSpec(const MarrowinSpec* spec)
{
    // A null spec gives false, as dynamic_cast turns a null pointer into null.
    return dynamic_cast<const PantographAssetSpec*>(spec) != nullptr;
}
