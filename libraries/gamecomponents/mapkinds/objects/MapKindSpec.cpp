#include "objects/MapKindSpec.h"

#include "containers/TagContainer.h"

void MapKindSpec::SetFlagBit(int bit, bool on)
{
    if (on)
        m_params.flags |= uint64_t(1) << bit;
    else
        m_params.flags &= ~(uint64_t(1) << bit);
}

void MapKindSpec::ReadMapObjectTags(const TagContainer& config)
{
    SetFlagBit(MapKindBase::kBitTrigger, config.GetInt(TagContainer::MakeTagName("trigger"), 0) != 0);
    SetFlagBit(kBitPlannerOnly, config.GetInt(TagContainer::MakeTagName("planner-only"), 0) != 0);
    SetFlagBit(MapKindBase::kBitProfileData, config.GetInt(TagContainer::MakeTagName("has-profile-data"), 0) != 0);
}

MapKindSpec* MapKindSpec::Of(const SpecReference& spec)
{
    return dynamic_cast<MapKindSpec*>(spec.Get());
}

MapKindBase* MapKindSpec::CreateObject(MapKindWorld* world)
{
    MapKindBase* object = ConstructObject(world);
    if (object)
        object->OnCreated();
    return object;
}
