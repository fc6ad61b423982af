#pragma once

#include <cstdint>

#include "text/ZelPString.h"

class CXStream;
class PtrBlockList;
class W2WorldState;
class WorldFactoryItem;

// Makes one kind of world item when a loading world names it by class id.
// Each factory is a process-wide object made by a start-up initialiser;
// constructing it registers it in the process-wide factory list (created at
// the first registration, freed when the last factory leaves). The list has
// no lock: it changes only during start-up and exit and is only read in
// between.
class WorldItemFactory
{
public:
    // The kind name is kept lower-cased; a null or empty name stays as it is.
    WorldItemFactory(uint32_t classId, Zel::PString kindName);
    // Leaves the list (its first occurrence); the last to leave frees it.
    virtual ~WorldItemFactory();
    WorldItemFactory(const WorldItemFactory&) = delete;
    WorldItemFactory& operator=(const WorldItemFactory&) = delete;

    // Builds the item, lets it read its data from the stream and returns its
    // WorldFactoryItem part; the base makes nothing.
    virtual WorldFactoryItem* Create(W2WorldState* world, CXStream* stream);

    // The first registered factory's item for the class id; null when no
    // factory has that id.
    static WorldFactoryItem* CreateByClassId(W2WorldState* world, uint32_t classId, CXStream* stream);
    // The first registered factory with the class id, or null.
    static WorldItemFactory* FindByClassId(uint32_t classId);

    uint32_t ClassId() const { return m_classId; }
    const Zel::PString& KindName() const { return m_kindName; }

    // The process-wide list, null while no factory is registered.
    static const PtrBlockList* Registry();

    // Four ASCII characters, the first in the most significant byte:
    // "Rule" is 0x52756C65. World files store it as a little-endian word.
    static constexpr uint32_t ClassIdOf(const char (&text)[5])
    {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
               uint32_t(uint8_t(text[3]));
    }

private:
    uint32_t m_classId;
    Zel::PString m_kindName;
};

// Class ids of the factories of trains, rulers, track and cameras.
inline constexpr uint32_t kClassIdTrainControls = WorldItemFactory::ClassIdOf("trCt");
inline constexpr uint32_t kClassIdRuler = WorldItemFactory::ClassIdOf("Rule");
inline constexpr uint32_t kClassIdTrackBridge = WorldItemFactory::ClassIdOf("tkBr");
inline constexpr uint32_t kClassIdTrackStretch = WorldItemFactory::ClassIdOf("tkSt");
inline constexpr uint32_t kClassIdTrackVertex = WorldItemFactory::ClassIdOf("tkVx");
inline constexpr uint32_t kClassIdCamera = WorldItemFactory::ClassIdOf("cmOb");
static_assert(kClassIdRuler == 0x52756C65 && kClassIdTrainControls == 0x74724374 && kClassIdCamera == 0x636D4F62);
