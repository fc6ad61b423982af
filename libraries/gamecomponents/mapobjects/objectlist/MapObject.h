#pragma once

#include "objects/MapKindBase.h"
#include "system/WorldItemFactory.h"
#include "containers/TagContainer.h"

#include <string>

class CXStream;
class MapObjectAssetSpec;

// The full placed object of plain scenery whose spec is not simple: the
// base's placement and layers, the spec's params (bit 31 marks a full object),
// the name the script knows it by and the script's property soup. Its record:
//
//   u32 version (4 when written), u32 0, u8 has properties,
//   the soup in binary form (only with that byte 1), the base record, the name.
//
// Versions 0 (no word, byte or soup), 1 (no word), 2 and 4 (all) and 3 (the
// word only) read; any other version reads nothing further and leaves the
// object as it was made. A soup read here is kept and written back while no
// script has taken it, so a route loaded and saved loses none of it.
//
// World thread only; no lock.
class MapObject : public MapKindBase
{
public:
    static constexpr uint32_t kClassId = WorldItemFactory::ClassIdOf("mOBJ");
    static constexpr uint32_t kRecordVersion = 4;
    static constexpr int kBitFullObject = 31;

    // A null spec is allowed (a missing asset); the object then answers CanBeStub.
    MapObject(MapKindWorld* world, SpecReference spec);

    uint32_t GetClassId() const override { return kClassId; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // The base mask, with 4 when the spec has profile data (bit 25).
    uint32_t GetCategoryMask() const override;
    // The mesh table's radius around the position; 16000 m for a backdrop, 2 m without a spec.
    void GetBounds(WorldBox& box) const override;

    // True without a spec or with a simple one: a stub stands in for it.
    bool CanBeStub() const;
    const MapObjectAssetSpec* GetAssetSpec() const;

    const std::string& GetScriptName() const { return m_scriptName; }
    void SetScriptName(const std::string& name) { m_scriptName = name; }
    // The property soup the object carries (null when none).
    const TagContainer& GetProperties() const { return m_properties; }
    void SetProperties(const TagContainer& properties) { m_properties = properties; }

private:
    void ReadSoup(CXStream& stream);

    std::string m_scriptName;
    TagContainer m_properties;
};
