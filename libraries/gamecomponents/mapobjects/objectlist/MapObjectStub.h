#pragma once

#include "coordinates/WorldBox.h"
#include "objects/MapKindBase.h"
#include "system/WorldItemFactory.h"

class CXStream;

// The params record of a map object: the flag word and the dig-hole bytes.
//
//   version 1: u8 1, u64 flags, i8 digHole[0], i8 digHole[1]
//   version 0: u8 0, u64 flags, i8, i8, one more byte (read and dropped)
//
// Read takes either; another version byte is read alone and leaves the params
// as they were (false). Bytes the stream cannot supply read as 0. Write leaves
// out the instance's params-loaded bit (32), so a reload saves the same bytes.
bool ReadMapObjectSpecParams(CXStream& stream, MapKindSpecParams& params);
void WriteMapObjectSpecParams(CXStream& stream, const MapKindSpecParams& params);

// The light form of a placed object: simple scenery, and the placeholder of an
// object whose asset is missing. It keeps the asset's KUID, the placement, the
// layer and the spec's params, and writes them back unchanged, so a route
// saved without the asset loses nothing of it. Its record is the base record
// followed by the params record (read from list format 9 on).
//
// In a world that shows meshes, a stub embeds a mesh object of its asset's
// mesh spec as every kind does (MapKindBase::EmbedMeshObject, the asset's
// spec given, for a stub holds none).
//
// World thread only; no lock.
class MapObjectStub : public MapKindBase
{
public:
    static constexpr uint32_t kClassId = WorldItemFactory::ClassIdOf("mobs");

    MapObjectStub(MapKindWorld* world, const KUID& asset);

    uint32_t GetClassId() const override { return kClassId; }
    KUID GetAssetKUID() const override { return m_asset; }
    void SetAssetKUID(const KUID& asset) { m_asset = asset; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // Around the position: 16000 m for a backdrop, 2 m for a small object, else 20 m.
    void GetBounds(WorldBox& box) const override;
    // Unless the params were loaded or taken over: the spec's.
    void OnCreated() override;
    // Placed as a full object is: at its height offset above the loaded
    // ground under it, its height kept where no loaded ground is.
    void OnTransformChanged() override;
    // The spec's params, when the asset is there as a map-object asset; false
    // otherwise (the params stay).
    bool RefreshSpecParams();

    // The params of the spec that made the stub.
    void TakeSpecParams(const MapKindSpecParams& params) { MutableParams() = params; }

    // The failed object's placement, angles, height offset and layer, and its
    // spec's params when it has a spec. The secondary layer is not copied.
    void CopyFrom(const MapKindBase& map);

    // The flag bits a factory clears, with the kind bits that go with them.
    static void ClearStateFlags(MapKindBase& object, uint64_t mask);

private:
    KUID m_asset;
};
