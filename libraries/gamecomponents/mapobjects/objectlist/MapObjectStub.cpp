/*
 * Keeps a placed object going with its asset's KUID and params instead of a spec. Load fills the
 * params from the record and marks them with bit 32, and OnCreated, which has to run after it,
 * asks the asset only when that mark is missing. Changes of place go through OnTransformChanged,
 * which settles the height before the object is placed. The params record functions and
 * ClearStateFlags need no stub and also serve other callers.
 */
#include "MapObjectStub.h"

#include "Objects.h"

#include "manager/KOBSpecLookup.h"
#include "helpers/KOBKUIDLists.h"
#include "objects/MapKindSpec.h"
#include "streams/CXStream.h"

namespace MapObjectStubLocal {

uint8_t ReadByte(CXStream& stream)
{
    uint8_t v = 0;
    if (stream.ReadBytes(&v, 1) != 1)
        v = 0;
    return v;
}

SpecReference FindSpec(const KUID& asset)
{
    // No class filter is passed to the lookup, so the caller must check what kind of spec came
    // back.
    SpecReference spec;
    if (asset.IsNull())
        return spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    return spec;
}

} // namespace MapObjectStubLocal

bool ReadMapObjectSpecParams(CXStream& stream, MapKindSpecParams& params)
{
    // An exhausted stream reads as version 0, so an empty one is accepted and gives zero flags and
    // a zero dig hole.
    const uint8_t version = MapObjectStubLocal::ReadByte(stream);
    if (version > 1)
        return false;
    uint64_t flags = 0;
    // A short read may have filled some of the bytes, so the whole word is reset.
    if (stream.ReadBytes(&flags, 8) != 8)
        flags = 0;
    params.flags = flags;
    params.digHole[0] = int8_t(MapObjectStubLocal::ReadByte(stream));
    params.digHole[1] = int8_t(MapObjectStubLocal::ReadByte(stream));
    // The extra byte must be consumed, or whatever follows in the stream would be read one byte
    // off.
    if (version == 0)
        MapObjectStubLocal::ReadByte(stream);
    return true;
}

void WriteMapObjectSpecParams(CXStream& stream, const MapKindSpecParams& params)
{
    // Bit 32 says this instance's params were loaded; written, it would make
    // every reload save different bytes from the file it read.
    const uint64_t flags = params.flags & ~(uint64_t(1) << MapKindBase::kBitParamsLoaded);
    stream.WriteByte(1);
    stream.Write(&flags, 8);
    stream.WriteByte(uint8_t(params.digHole[0]));
    stream.WriteByte(uint8_t(params.digHole[1]));
}

MapObjectStub::MapObjectStub(MapKindWorld* world, const KUID& asset)
    : MapKindBase(world, SpecReference(), MapKindSpecParams()), m_asset(asset)
{
}

void MapObjectStub::Load(CXStream& stream)
{
    MapKindBase::Load(stream);
    // Older lists carry no params record, so bit 32 is not set here and OnCreated takes the spec's
    // params. The bit has to be set after the read, which replaces the whole flag word.
    if (LoadListFormat() >= 9) {
        ReadMapObjectSpecParams(stream, MutableParams());
        SetFlagBit(kBitParamsLoaded, true);
    }
}

void MapObjectStub::Save(CXStream& stream)
{
    MapKindBase::Save(stream);
    WriteMapObjectSpecParams(stream, GetSpecParams());
}

void MapObjectStub::CollectDependencies(KUIDSet& set, uint32_t)
{
    if (!m_asset.IsNull())
        AddKUIDToSet(m_asset, set);
}

void MapObjectStub::GetBounds(WorldBox& box) const
{
    WorldCoordinate at = GetPosition();
    // Bit 29 is tested first, so a backdrop keeps its large box even when bit 40 marks its mesh as
    // small.
    const float r = HasFlagBit(29) ? 16000.0f : HasFlagBit(40) ? 2.0f : 20.0f;
    box.InitAround(at, r);
}

bool MapObjectStub::RefreshSpecParams()
{
    const SpecReference spec = MapObjectStubLocal::FindSpec(m_asset);
    const MapKindSpec* part = MapKindSpec::Of(spec);
    if (!part)
        return false;
    // The whole params are replaced, bit 32 included, and the KUID becomes that of the spec found.
    MutableParams() = part->GetParams();
    m_asset = spec->GetKUID();
    return true;
}

void MapObjectStub::OnCreated()
{
    if (!HasFlagBit(kBitParamsLoaded))
        RefreshSpecParams();
}

void MapObjectStub::OnTransformChanged()
{
    // The height must be settled first, because PlaceFromOwnPosition works from the stored
    // position. A false result is ignored: the object is then placed at the height it had.
    Objects::StandOnGround(*this);
    PlaceFromOwnPosition();
    // The world-origin marker is a stub: the datum texts follow it.
    Objects::OnObjectPlaced(*this);
}

void MapObjectStub::CopyFrom(const MapKindBase& map)
{
    WorldCoordinate position = map.GetPosition();
    // These calls only store values; nothing is placed here. Without a spec on the source, the
    // stub keeps the params it has.
    StorePosition(position);
    StoreAngles(map.GetYaw(), map.GetRoll());
    StoreHeightOffset(map.GetHeightOffset());
    if (const MapKindSpec* part = MapKindSpec::Of(map.GetSpecReference()))
        MutableParams() = part->GetParams();
    SetLayer(map.GetLayer(), 0);
}

void MapObjectStub::ClearStateFlags(MapKindBase& object, uint64_t mask)
{
    // The mask goes first, so clearing a kind bit takes its dependents along. Mask 1 on an object
    // without bit 20 clears bit 0, then 21, 12 to 18, 19 and 22.
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (uint64_t(1) << bit))
            object.SetFlagBit(bit, false);
    const bool trackside = object.HasFlagBit(0);
    const bool sceneryWithTrack = object.HasFlagBit(20);
    if (!trackside && !sceneryWithTrack)
        object.SetFlagBit(21, false);
    if (!trackside)
        for (int bit = 12; bit <= 18; ++bit)
            object.SetFlagBit(bit, false);
    if (!sceneryWithTrack) {
        object.SetFlagBit(19, false);
        object.SetFlagBit(22, false);
    }
}
