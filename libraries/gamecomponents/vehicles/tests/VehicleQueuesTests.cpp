// A vehicle's own product queues: its spec's "queues", named by their tags,
// in the world's queue replication under the vehicle's id and sub i + 1
// while it is in a list, and their loads in its mass.

#include "VehiclesTestSupport.h"

#include "items/WorldList.h"
#include "products/ProductAssetSpec.h"
#include "products/ProductQueue.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <memory>
#include <vector>

namespace vehicletest::queuetests {

// The queues the world is asked to attach and detach.
class QueueWorld final : public TestVehicleWorld
{
public:
    using TestVehicleWorld::TestVehicleWorld;
    // Notes the call and does not pass it to the base class, so a test can compare owner, queue
    // and sub number in the order they came.
    void AttachProductQueue(MapKindBase& owner, ProductQueue& queue, uint8_t sub) override
    {
        attached.push_back({&owner, &queue, sub});
    }
    void DetachProductQueue(ProductQueue& queue) override { detached.push_back(&queue); }
    struct Attached
    {
        MapKindBase* owner;
        ProductQueue* queue;
        uint8_t sub;
        // Lets a whole vector be compared in one check. The pointers are compared by identity, so
        // an equal but different queue would not match.
        bool operator==(const Attached&) const = default;
    };
    std::vector<Attached> attached;
    std::vector<ProductQueue*> detached;
};

class VehicleQueuesTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    // Stands before the world that points to it and so outlives it. The vehicles are locals of the
    // tests and are gone before either.
    WorldCel cel;
    uint32_t stretch = 0;
    std::unique_ptr<QueueWorld> world;
    void SetUp() override
    {
        // C++ leaves open which of the two vertices is made first, so their numbers may differ,
        // but the stretch runs from x = 0 to x = 1000 regardless.
        stretch = Lay(cel, cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(1000, 0)));
        world = std::make_unique<QueueWorld>(&cel);
    }
};

// Walks a wagon through its whole stay in a list, checking the world's notes before it joins,
// after it joins and after it leaves.
TEST_F(VehicleQueuesTest, AGoodsWagonHasItsSpecsQueuesWhichJoinTheWorldWithItsList)
{
    std::unique_ptr<MOVehicle> plain = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 100.0f, 1), "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->CountQueues(), 0u) << "a wagon without queues";

    std::unique_ptr<MOVehicle> goods = MakeVehicle(*world, kGoodsWagon, Trackpos(&cel, stretch, 300.0f, 1), "goods");
    ASSERT_NE(goods, nullptr);
    // Fatal on failure, because the lines below dereference both queues.
    ASSERT_EQ(goods->CountQueues(), 2u);
    EXPECT_EQ(goods->GetQueue(0)->GetSize(), 40);
    EXPECT_EQ(goods->GetQueue(1)->GetSize(), 5);
    // One past the last index gives null, so a caller can probe an index without asking for the
    // count.
    EXPECT_EQ(goods->GetQueue(2), nullptr);
    EXPECT_EQ(goods->FindQueue("sand"), 0);
    EXPECT_EQ(goods->FindQueue("parcels"), 1);
    // An unknown tag gives -1, since 0 is a valid index, here that of "sand".
    EXPECT_EQ(goods->FindQueue("coal"), -1);
    EXPECT_TRUE(world->attached.empty()) << "not before it is in a list";

    WorldList list{nullptr, 0, 0};
    // Joining the list is what attaches the queues; the test makes no attach call of its own.
    ASSERT_TRUE(list.AddWithId(goods.get(), 42));
    EXPECT_EQ(world->attached, (std::vector<QueueWorld::Attached>{{goods.get(), goods->GetQueue(0), 1},
                                                                   {goods.get(), goods->GetQueue(1), 2}}));
    list.Remove(goods.get());
    // Leaving detaches both queues, in the same order in which they were attached.
    EXPECT_EQ(world->detached, (std::vector<ProductQueue*>{goods->GetQueue(0), goods->GetQueue(1)}));
}

// Goes from empty to loaded to empty again and calls UpdateMass before each reading, because the
// mass is brought up to date there.
TEST_F(VehicleQueuesTest, ItsLoadAddsToItsMass)
{
    std::unique_ptr<MOVehicle> goods = MakeVehicle(*world, kGoodsWagon, Trackpos(&cel, stretch, 300.0f, 1), "goods");
    ASSERT_NE(goods, nullptr);
    goods->UpdateMass();
    const double empty = goods->GetMass();
    EXPECT_DOUBLE_EQ(empty, double(goods->Spec().GetMass()));
    const SpecReference sand = FindProductSpec(kSand);
    ASSERT_TRUE(sand) << "the fixture's product";
    // The return value is the amount taken. All 4 units must fit, or the sum below would be wrong;
    // the queue holds 40.
    ASSERT_EQ(goods->GetQueue(0)->AddProduct(sand, 4, nullptr, true), 4u);
    goods->UpdateMass();
    // The load adds 4 × 250 = 1000 to the empty mass.
    EXPECT_DOUBLE_EQ(goods->GetMass(), empty + 4 * 250.0) << "four units of 250 kg";
    goods->GetQueue(0)->RemoveProduct(0, 4);
    goods->UpdateMass();
    // Must return to the empty mass itself, so no trace of the load may remain.
    EXPECT_DOUBLE_EQ(goods->GetMass(), empty);
}

// The record of the physics core (kind 11) carries the queues' state: the
// host's load reaches a client's copy, and its mass follows; a record cut
// short inside the queues is refused.
TEST_F(VehicleQueuesTest, TheCoreRecordCarriesItsQueuesLoads)
{
    std::unique_ptr<MOVehicle> host = MakeVehicle(*world, kGoodsWagon, Trackpos(&cel, stretch, 300.0f, 1), "host");
    std::unique_ptr<MOVehicle> copy = MakeVehicle(*world, kGoodsWagon, Trackpos(&cel, stretch, 600.0f, 1), "copy");
    ASSERT_TRUE(host && copy);
    // Loaded before the record is written; the copy's queues are left empty, so a count of 3 there
    // can come only from the record.
    ASSERT_EQ(host->GetQueue(0)->AddProduct(FindProductSpec(kSand), 3, nullptr, true), 3u);
    CXStreamDynamicBuffer out;
    ASSERT_TRUE(host->WriteReplicationData(4097, 11, out));
    std::vector<uint8_t> record(out.GetData(), out.GetData() + out.GetSize());
    {
        CXStreamStaticBuffer in;
        // The stream reads from the vector's own memory, so record has to outlive it.
        in.Attach(record.data(), record.size(), record.size());
        ASSERT_TRUE(copy->SetReplicationData(4097, 11, in, true));
    }
    EXPECT_EQ(copy->GetQueue(0)->GetCount(), 3);
    EXPECT_EQ(copy->GetQueue(1)->GetCount(), 0);
    // The test does not call UpdateMass on the copy: applying the record has to bring in the 3 ×
    // 250 = 750 by itself.
    EXPECT_DOUBLE_EQ(copy->GetMass(), double(copy->Spec().GetMass()) + 3 * 250.0);

    // Cut inside the queues' state: refused.
    std::unique_ptr<MOVehicle> other = MakeVehicle(*world, kGoodsWagon, Trackpos(&cel, stretch, 800.0f, 1), "other");
    const size_t coreAndQueues = record.size() - 16 - 8; // less the track position and the gaps
    // Taking off 4 more bytes moves the end from just behind the queues' state to inside it, 28
    // bytes short of the full record.
    std::vector<uint8_t> cut(record.begin(), record.begin() + std::ptrdiff_t(coreAndQueues - 4));
    CXStreamStaticBuffer in;
    in.Attach(cut.data(), cut.size(), cut.size());
    EXPECT_FALSE(other->SetReplicationData(4097, 11, in, true));
}

} // namespace vehicletest::queuetests
