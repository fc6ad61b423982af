/*
 * Checks factories that enter a shared registry when constructed and leave it when destroyed, and
 * the lookup that picks one by its four-character class id. CreateByClassId finds the factory and
 * hands world and stream to its virtual Create, which TestFactory overrides to record what it was
 * given. The registry is global to the process, so the tests allow for factories registered before
 * they began.
 */
#include "system/WorldItemFactory.h"

#include "memory/PtrBlockList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Defined outside the unnamed namespace so that it is the same type as the one Create returns in
// the base class; a local type of that name would not match the override.
class WorldFactoryItem
{
public:
    explicit WorldFactoryItem(uint32_t classId) : m_classId(classId) {}
    uint32_t m_classId;
    W2WorldState* m_world = nullptr;
    CXStream* m_stream = nullptr;
};

namespace {

// Makes an item that records what it was made for.
class TestFactory : public WorldItemFactory
{
public:
    TestFactory(uint32_t classId, const char* kindName = nullptr) : WorldItemFactory(classId, Zel::PString(kindName)) {}

    WorldFactoryItem* Create(W2WorldState* world, CXStream* stream) override
    {
        m_items.push_back(std::make_unique<WorldFactoryItem>(ClassId()));
        m_items.back()->m_world = world;
        m_items.back()->m_stream = stream;
        return m_items.back().get();
    }

    // Owns the items, so a pointer returned by Create is good only while its factory lives.
    std::vector<std::unique_ptr<WorldFactoryItem>> m_items;
};

std::vector<WorldItemFactory*> Listed()
{
    std::vector<WorldItemFactory*> listed;
    // With no factory registered there is no registry at all, and the result is an empty vector.
    if (const PtrBlockList* registry = WorldItemFactory::Registry())
        registry->ForEach([&](void* p) { listed.push_back(static_cast<WorldItemFactory*>(p)); });
    return listed;
}

TEST(WorldItemFactory, RegisteredFactoryIsFoundByItsClassId)
{
    const size_t before = Listed().size();
    TestFactory ruler(kClassIdRuler);
    TestFactory vertex(kClassIdTrackVertex);
    // Made-up addresses that are only passed along and compared, never read through.
    auto* world = reinterpret_cast<W2WorldState*>(0x1000);
    auto* stream = reinterpret_cast<CXStream*>(0x2000);

    // The id is written out as a number on purpose: 52 75 6C 65 are the characters "Rule", and the
    // lookup must arrive at the ruler factory.
    WorldFactoryItem* item = WorldItemFactory::CreateByClassId(world, 0x52756C65, stream);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_classId, kClassIdRuler);
    EXPECT_EQ(item->m_world, world);
    EXPECT_EQ(item->m_stream, stream);
    EXPECT_EQ(ruler.m_items.size(), 1u);
    EXPECT_TRUE(vertex.m_items.empty());

    EXPECT_EQ(WorldItemFactory::CreateByClassId(world, WorldItemFactory::ClassIdOf("zzzz"), stream), nullptr);
    EXPECT_EQ(WorldItemFactory::FindByClassId(kClassIdTrackVertex), &vertex);
    EXPECT_EQ(Listed().size(), before + 2);

    // The base factory makes nothing.
    WorldItemFactory plain(WorldItemFactory::ClassIdOf("plan"), Zel::PString());
    EXPECT_EQ(WorldItemFactory::CreateByClassId(world, WorldItemFactory::ClassIdOf("plan"), stream), nullptr);
}

TEST(WorldItemFactory, ClassIdsAreFourCharactersFirstByteHighest)
{
    struct Case
    {
        const char* text;
        uint32_t id;
    };
    const Case cases[] = {{"trCt", kClassIdTrainControls}, {"Rule", kClassIdRuler},       {"tkBr", kClassIdTrackBridge},
                          {"tkSt", kClassIdTrackStretch},  {"tkVx", kClassIdTrackVertex}, {"cmOb", kClassIdCamera}};
    // In the same order as the cases above, since both arrays are read with one index.
    const uint32_t values[] = {0x74724374, 0x52756C65, 0x746B4272, 0x746B5374, 0x746B5678, 0x636D4F62};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].id, values[i]) << cases[i].text;
        // A world file holds the id as a little-endian word: the characters
        // reversed; read back it is the id again.
        uint8_t stored[4];
        // Byte b takes bits 8*b and up, so for "Rule" stored[0] is 0x65, the 'e' that stands last
        // in the text.
        for (int b = 0; b < 4; ++b)
            stored[b] = uint8_t(cases[i].id >> (8 * b));
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(char(stored[b]), cases[i].text[3 - b]);
        uint32_t readBack = 0;
        // The copy takes the host's byte order, so the comparison holds on little-endian machines.
        std::memcpy(&readBack, stored, 4);
        EXPECT_EQ(readBack, cases[i].id);
    }
}

TEST(WorldItemFactory, ListKeepsOrderAndGoesWithTheLastFactory)
{
    // Checks on the whole list, and on the registry going away, make sense only if no other
    // factory was there first.
    const bool emptyAtStart = WorldItemFactory::Registry() == nullptr;
    std::vector<std::unique_ptr<TestFactory>> factories;
    for (int i = 0; i < 15; ++i)
        factories.push_back(
            std::make_unique<TestFactory>(0x41414100u + uint32_t(i), i == 0 ? "Behavior-Template" : ""));
    // The kind name is kept in lower case.
    EXPECT_STREQ(factories[0]->KindName().Text(), "behavior-template");
    EXPECT_TRUE(factories[1]->KindName().IsNull() || factories[1]->KindName().Length() == 0);
    ASSERT_NE(WorldItemFactory::Registry(), nullptr);

    // Two factories under one id: the earlier registration answers.
    auto duplicate = std::make_unique<TestFactory>(0x41414105u);
    WorldItemFactory::CreateByClassId(nullptr, 0x41414105u, nullptr);
    EXPECT_EQ(factories[5]->m_items.size(), 1u);
    EXPECT_TRUE(duplicate->m_items.empty());

    // One factory leaves from the early part of the list and one from near its end; the 13 others
    // must keep their order, with the duplicate last.
    factories[3].reset();
    factories[13].reset();
    std::vector<WorldItemFactory*> expected;
    for (auto& factory : factories) {
        if (factory)
            expected.push_back(factory.get());
    }
    expected.push_back(duplicate.get());
    std::vector<WorldItemFactory*> listed = Listed();
    if (emptyAtStart) {
        EXPECT_EQ(listed, expected);
    }
    EXPECT_EQ(WorldItemFactory::FindByClassId(0x41414103u), nullptr);

    factories.clear();
    // If the registry began empty, the duplicate is now alone and so at the front. Otherwise an
    // older factory stands before it, and both sides are false.
    EXPECT_EQ(Listed().front() == duplicate.get(), emptyAtStart);
    duplicate.reset();
    if (emptyAtStart) {
        EXPECT_EQ(WorldItemFactory::Registry(), nullptr);
    }
}

} // namespace
