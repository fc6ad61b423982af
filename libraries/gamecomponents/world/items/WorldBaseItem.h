#pragma once

#include "kuid/KUID.h"

#include <cstdint>

class CXStream;
class KUIDSet;

// Category bits of WorldBaseItem::GetCategoryMask.
inline constexpr uint32_t kWorldCategoryItem = 1;       // every item
inline constexpr uint32_t kWorldCategoryTrackside = 2;  // attached to the track
inline constexpr uint32_t kWorldCategoryProfile = 4;    // carries per-session profile data
inline constexpr uint32_t kWorldCategoryRouteLayer = 8; // lies on a route layer
inline constexpr uint32_t kWorldCategorySessionLayer = 16;
inline constexpr uint32_t kWorldCategoryJunction = 32; // carries junction direction data

// The protocol every persistent part of a world shares, so that a list can
// load, save, check and classify its items without knowing their kinds. A
// list is itself one of these and forwards the protocol to its items. Every
// operation but GetCategoryMask does nothing here.
class WorldBaseItem
{
public:
    virtual ~WorldBaseItem() = default;
    virtual void Load(CXStream& stream);
    virtual void Save(CXStream& stream);
    virtual void CheckReferences();
    virtual uint32_t GetCategoryMask() const { return kWorldCategoryItem; }
    // Adds the KUIDs of the assets the item needs (dependency collection of saves).
    virtual void CollectDependencies(KUIDSet& set, uint32_t mask);
    virtual void LoadProfileData(CXStream& stream);
    virtual void SaveProfileData(CXStream& stream);
    virtual void LoadGameState(CXStream& stream);
    virtual void SaveGameState(CXStream& stream);
    virtual void LoadJunctionDirectionData(CXStream& stream);
    virtual void SaveJunctionDirectionData(CXStream& stream);
};

// What a world item factory makes: the class id is what list streams store
// for the item, and the factory of that id makes it again on load.
class WorldFactoryItem
{
public:
    virtual ~WorldFactoryItem() = default;
    virtual uint32_t GetClassId() const { return 0; }
};

// A class id as four characters for logs, most significant byte first,
// bytes outside 0x20..0x7E as '.'.
struct WorldClassIdText
{
    char text[5];
    explicit WorldClassIdText(uint32_t classId);
    const char* c_str() const { return text; }
};
