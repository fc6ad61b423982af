#include "MapObject.h"

#include "MapObjectAssetSpec.h"
#include "coordinates/WorldBox.h"
#include "files/TagDatabaseFile.h"
#include "helpers/KOBKUIDLists.h"
#include "streams/CXStream.h"
#include "text/CXString.h"

#include <cmath>

namespace MapObjectLocal
{

uint32_t ReadU32(CXStream& stream)
{
    uint32_t v = 0;
    if (stream.ReadBytes(&v, 4) != 4)
        v = 0;
    return v;
}

uint8_t ReadU8(CXStream& stream)
{
    uint8_t v = 0;
    if (stream.ReadBytes(&v, 1) != 1)
        v = 0;
    return v;
}

MapKindSpecParams ParamsOf(const SpecReference& spec)
{
    if (const MapKindSpec* part = MapKindSpec::Of(spec))
        return part->GetParams();
    return MapKindSpecParams();
}

} // namespace MapObjectLocal

MapObject::MapObject(MapKindWorld* world, SpecReference spec)
    : MapKindBase(world, spec, MapObjectLocal::ParamsOf(spec))
{
    SetFlagBit(kBitFullObject, true);
}

const MapObjectAssetSpec* MapObject::GetAssetSpec() const
{
    return dynamic_cast<const MapObjectAssetSpec*>(GetSpecReference().Get());
}

bool MapObject::CanBeStub() const
{
    const MapObjectAssetSpec* spec = GetAssetSpec();
    return !spec || spec->IsSimple();
}

void MapObject::ReadSoup(CXStream& stream)
{
    TagContainer soup;
    TagDatabaseFile::ReadBinary(soup, stream);
    m_properties = soup;
}

void MapObject::Load(CXStream& stream)
{
    const uint32_t version = MapObjectLocal::ReadU32(stream);
    if (version > kRecordVersion)
        return;
    const bool hasWord = version >= 2;
    const bool hasSoup = version != 0 && version != 3;
    if (hasWord)
        MapObjectLocal::ReadU32(stream);
    if (hasSoup && MapObjectLocal::ReadU8(stream) == 1)
        ReadSoup(stream);
    MapKindBase::Load(stream);
    CXString name;
    stream.ReadString(name);
    if (std::isnan(GetYaw()))
        StoreAngles(0.0f, GetRoll());
    m_scriptName = name.Text() ? std::string(name.Text()) : std::string();
}

void MapObject::Save(CXStream& stream)
{
    const uint32_t version = kRecordVersion;
    const uint32_t unused = 0;
    stream.Write(&version, 4);
    stream.Write(&unused, 4);
    const bool hasSoup = !m_properties.IsNull();
    stream.WriteByte(hasSoup ? 1 : 0);
    if (hasSoup)
        TagDatabaseFile::WriteBinary(m_properties, stream);
    MapKindBase::Save(stream);
    stream.WriteString(CXString(m_scriptName.c_str()));
}

void MapObject::CollectDependencies(KUIDSet& set, uint32_t)
{
    const KUID asset = GetAssetKUID();
    if (!asset.IsNull())
        AddKUIDToSet(asset, set);
}

uint32_t MapObject::GetCategoryMask() const
{
    return MapKindBase::GetCategoryMask() | (HasFlagBit(kBitProfileData) ? 4u : 0u);
}

void MapObject::GetBounds(WorldBox& box) const
{
    WorldCoordinate at = GetPosition();
    const MapObjectAssetSpec* spec = GetAssetSpec();
    const float r = HasFlagBit(29) ? 16000.0f : spec ? spec->GetRadius() : 2.0f;
    box.InitAround(at, r);
}
