/*
 * Checks an object that holds one 64-bit value per owner and tells its owners when it dies. Owner
 * records each notice in a shared list and drops its pointer to the object, so the tests can check
 * both the order of the notices and that no owner was passed over.
 */
#include "memory/KeyedObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Owner : public KeyedObjectOwner
{
public:
    Owner(int id, std::vector<int>* told) : m_id(id), m_told(told) {}
    void KeyedObjectDying(KeyedObject* object) override
    {
        m_told->push_back(m_id);
        uint64_t value = 0;
        // The dying object no longer lists anyone.
        EXPECT_FALSE(object->FindEntry(this, &value));
        // Removing oneself from inside the notice must do no harm to the notices still to come.
        if (m_removeOnDeath)
            object->RemoveEntry(this);
        m_object = nullptr;
    }

    int m_id;
    std::vector<int>* m_told;
    bool m_removeOnDeath = false;
    KeyedObject* m_object = nullptr;
};

TEST(KeyedObject, EntriesPerOwner)
{
    std::vector<int> told;
    Owner a(1, &told), b(2, &told);
    KeyedObject object;
    EXPECT_FALSE(object.SetEntry(nullptr, 1));
    EXPECT_TRUE(object.SetEntry(&a, 10));
    EXPECT_TRUE(object.SetEntry(&b, 20));
    // A second SetEntry for the same owner replaces 10 with 11 instead of adding an entry, so the
    // count stays 2.
    EXPECT_TRUE(object.SetEntry(&a, 11));
    EXPECT_EQ(object.EntryCount(), 2u);
    uint64_t value = 0;
    EXPECT_TRUE(object.FindEntry(&a, &value));
    EXPECT_EQ(value, 11u);
    EXPECT_TRUE(object.RemoveEntry(&a));
    EXPECT_FALSE(object.RemoveEntry(&a));
    EXPECT_FALSE(object.FindEntry(&a, &value));
    EXPECT_EQ(object.Entries()[0].owner, &b);
    EXPECT_TRUE(object.RemoveEntry(&b));
    EXPECT_EQ(object.EntryCount(), 0u);
}

TEST(KeyedObject, OwnersAreToldInOrderBeforeTheObjectGoes)
{
    std::vector<int> told;
    std::vector<Owner> owners;
    owners.reserve(9);
    for (int i = 0; i < 9; ++i)
        owners.emplace_back(i, &told);
    owners[4].m_removeOnDeath = true;
    {
        auto* object = new KeyedObject;
        // Owners are registered only once the vector is full, so no growth can move one away from
        // the address the object holds.
        for (Owner& owner : owners) {
            owner.m_object = object;
            ASSERT_TRUE(object->SetEntry(&owner, uint64_t(owner.m_id)));
        }
        delete object;
    }
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (const Owner& owner : owners)
        EXPECT_EQ(owner.m_object, nullptr);
}

} // namespace
