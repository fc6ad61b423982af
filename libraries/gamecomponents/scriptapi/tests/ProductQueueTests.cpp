#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <algorithm>
#include <tuple>
#include <vector>

#include "LogContextCapture.h"
#include "SpecAssetDatabase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "products/GSOProductQueue.h"
#include "products/ProductAssetSpec.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

namespace {

constexpr KUID kQueueCoal{400, 511, 0};
constexpr KUID kQueueGravel{400, 512, 0};
constexpr KUID kQueueParcels{400, 514, 0};

std::vector<uint8_t> QueueBytes(ProductQueue& queue)
{
    CXStreamDynamicBuffer out;
    queue.Write(out);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

bool ReadQueue(ProductQueue& queue, std::vector<uint8_t> bytes)
{
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    return queue.Read(in);
}

// A multiplayer layer that says whether this is a client, keeps the requests
// sent and finds queues by their ids.
class FakeQueueReplication : public GSOProductQueueReplication
{
public:
    bool client = false;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<GSOProductQueue*> queues;
    int changes = 0;
    bool IsClient() const override { return client; }
    void SendTransferRequest(GSOProductQueue&, const std::vector<uint8_t>& record) override { sent.push_back(record); }
    GSOProductQueue* FindQueue(const GSOQueueNodeID& id) override
    {
        for (GSOProductQueue* q : queues)
            if (q->GetNodeID() == id)
                return q;
        return nullptr;
    }
    void OnQueueChanged(GSOProductQueue&) override { ++changes; }
};

class GSOProductQueueTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
            std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/scriptapi/tests/data",
            {"bulkgoods", "crates", "coal", "gravel", "parcels", "yardcommand", "yarddriver", "yardrule", "yardconsist"}, [](SpecsManager& manager) {
                RegisterMapKindSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }

protected:
    void SetUp() override { ASSERT_TRUE(coal && gravel && parcels); }

    // Two queues of an owner: "coal" (size 10, 8 coal, takes coal) and
    // "empty" (size 10), which conflicts with "coal" and names a missing one.
    TagContainer Queues()
    {
        TagContainer queues = TagContainer::MakeNew();
        TagContainer first = queues.GetOrAddSoup(Zel::PString("coal"));
        first.SetInt(Zel::PString("size"), 10);
        first.SetInt(Zel::PString("initial-count"), 8);
        first.SetInt(Zel::PString("per-hour"), 30);
        first.SetKUID(Zel::PString("product-kuid"), kQueueCoal);
        TagContainer second = queues.GetOrAddSoup(Zel::PString("empty"));
        second.SetInt(Zel::PString("size"), 10);
        second.GetOrAddSoup(Zel::PString("allowed-products")).SetKUID(Zel::PString("0"), kQueueCoal);
        TagContainer conflicts = second.GetOrAddSoup(Zel::PString("conflicts-with-queues"));
        conflicts.SetString(Zel::PString("0"), Zel::PString("coal"));
        conflicts.SetString(Zel::PString("1"), Zel::PString("boiler"));
        return queues;
    }

    SpecReference coal = FindProductSpec(kQueueCoal);
    SpecReference gravel = FindProductSpec(kQueueGravel);
    SpecReference parcels = FindProductSpec(kQueueParcels);
    vosktest::LogContextCapture log;
};

} // namespace

// A queue is made from its owner's definition; a queue it conflicts with
// blocks it while that one holds anything.
TEST_F(GSOProductQueueTest, QueuesAreMadeFromTheirDefinitionAndConflictingQueuesBlockThem)
{
    auto specs = GSOProductQueueSpec::ReadAll(Queues());
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_TRUE(log.Has("Unable to find queue 'boiler' for conflicts-with-queue tag 1"));
    EXPECT_EQ(specs[1]->conflicts, std::vector<int32_t>{0});
    GSOProductQueue a, b;
    std::vector<GSOProductQueue*> siblings{&a, &b};
    a.Init(*specs[0], &siblings);
    b.Init(*specs[1], &siblings);
    EXPECT_EQ(a.GetName(), "coal");
    EXPECT_EQ(a.GetSize(), 10);
    EXPECT_EQ(a.GetPerHour(), 30);
    EXPECT_EQ(a.GetCount(), 8);
    EXPECT_TRUE(a.Filter().DoesAcceptProduct(coal)); // the initial product is allowed
    EXPECT_FALSE(a.IsBlockedByConflict());
    EXPECT_TRUE(b.IsBlockedByConflict());
    EXPECT_EQ(b.TransferFrom(a, nullptr, 5, true), 0u);
    // Room for two of five.
    EXPECT_EQ(a.AddProduct(coal, 5, nullptr, true), 2u);
    EXPECT_EQ(a.DestroyMatching(nullptr, 50), 10u);
    EXPECT_EQ(a.GetEntryCount(), 0u);
    EXPECT_FALSE(b.IsBlockedByConflict());
}

// An owner's queues made together share their definitions: each is made
// from its own record, the others block it by conflict, and one that goes
// first blocks the others no more.
TEST_F(GSOProductQueueTest, QueuesMadeTogetherAreTheirRecordsAndOneGoingFirstBlocksNoMore)
{
    TagContainer records = Queues();
    records.SetInt(Zel::PString("note"), 3); // no container: no queue
    std::vector<std::unique_ptr<GSOProductQueue>> made = GSOProductQueue::MakeAll(records);
    ASSERT_EQ(made.size(), 2u);
    GSOProductQueue& first = *made[0];
    GSOProductQueue& second = *made[1];
    EXPECT_EQ(first.GetName(), "coal");
    EXPECT_EQ(first.GetSize(), 10);
    EXPECT_EQ(first.GetPerHour(), 30);
    EXPECT_EQ(first.GetCount(), 8);
    EXPECT_TRUE(first.Filter().DoesAcceptProduct(coal));
    EXPECT_FALSE(first.Filter().DoesAcceptProduct(gravel));
    EXPECT_EQ(second.GetName(), "empty");
    EXPECT_EQ(second.GetPerHour(), 120);
    EXPECT_EQ(second.GetCount(), 0);
    EXPECT_TRUE(second.IsBlockedByConflict());
    EXPECT_FALSE(first.IsBlockedByConflict());
    // The owner's plain view of its queue (an industry's) sees the block too.
    EXPECT_TRUE(static_cast<const ProductQueue&>(second).IsBlockedByConflict());

    made[0].reset();
    EXPECT_FALSE(second.IsBlockedByConflict()) << "its sibling went";
    EXPECT_EQ(second.GetName(), "empty") << "the definitions stay with the last queue";
    EXPECT_EQ(second.AddProduct(coal, 3, nullptr, true), 3u);
    EXPECT_TRUE(GSOProductQueue::MakeAll(TagContainer()).empty());
}

// A dry run says what would move and moves nothing; a committed one moves what
// both filters and the room allow.
TEST_F(GSOProductQueueTest, TransfersMoveWhatTheFiltersAndTheRoomAllow)
{
    auto specs = GSOProductQueueSpec::ReadAll(Queues());
    GSOProductQueue source, target;
    std::vector<GSOProductQueue*> none;
    source.Init(*specs[0], &none);
    target.Init(*specs[1], &none);
    target.SetSize(5);
    EXPECT_EQ(target.TransferFrom(source, nullptr, 7, false), 5u);
    EXPECT_EQ(source.GetCount(), 8);
    EXPECT_EQ(target.GetCount(), 0);
    GSOProductFilter onlyGravel;
    onlyGravel.AddProduct(gravel);
    EXPECT_EQ(target.TransferFrom(source, &onlyGravel, 7, true), 0u);
    EXPECT_EQ(target.TransferFrom(source, nullptr, 3, true), 3u);
    EXPECT_EQ(source.GetCount(), 5);
    EXPECT_EQ(target.GetCount(), 3);
    // The target's own filter refuses what it does not take.
    target.Filter().Clear();
    target.Filter().AddProduct(parcels);
    EXPECT_EQ(target.TransferFrom(source, nullptr, 1, true), 0u);
}

// On a client a transfer changes neither queue and asks the server; the
// server reads at most the bytes that came and moves the units.
TEST_F(GSOProductQueueTest, AClientsTransferIsTheServersToMake)
{
    auto specs = GSOProductQueueSpec::ReadAll(Queues());
    std::vector<GSOProductQueue*> none;
    FakeQueueReplication clientSide, serverSide;
    clientSide.client = true;
    GSOProductQueue clientSource, clientTarget, serverSource, serverTarget;
    for (auto [queue, side, spec, id] :
         {std::tuple{&clientSource, &clientSide, 0, 1u}, std::tuple{&clientTarget, &clientSide, 1, 2u},
          std::tuple{&serverSource, &serverSide, 0, 1u}, std::tuple{&serverTarget, &serverSide, 1, 2u}}) {
        queue->Init(*specs[size_t(spec)], &none);
        queue->SetReplication(side);
        queue->SetNodeID(GSOQueueNodeID{6, id, 0});
        side->queues.push_back(queue);
    }
    GSOProductFilter filter;
    filter.AddProduct(coal);
    EXPECT_EQ(clientTarget.TransferFrom(clientSource, &filter, 4, true), 4u);
    EXPECT_EQ(clientSource.GetCount(), 8);
    EXPECT_EQ(clientTarget.GetCount(), 0);
    ASSERT_EQ(clientSide.sent.size(), 1u);
    const std::vector<uint8_t> record = clientSide.sent[0];
    EXPECT_EQ(record, clientTarget.TransferRecord(clientSource, &filter, 4));

    // Cut short, or naming no queue: nothing moves.
    EXPECT_FALSE(serverTarget.ApplyTransferRequest(record.data(), record.size(), int32_t(record.size()) - 1));
    std::vector<uint8_t> unknown = record;
    unknown[1] = 9;
    EXPECT_FALSE(serverTarget.ApplyTransferRequest(unknown.data(), unknown.size(), int32_t(unknown.size())));
    EXPECT_EQ(serverSource.GetCount(), 8);
    // A length beyond the bytes is held to them.
    EXPECT_TRUE(serverTarget.ApplyTransferRequest(record.data(), record.size(), 1 << 30));
    EXPECT_EQ(serverSource.GetCount(), 4);
    EXPECT_EQ(serverTarget.GetCount(), 4);
    EXPECT_GT(serverSide.changes, 0);
}

// The saved form carries the filter; a record written before queues had one
// still reads, and an unknown version leaves the queue as it was.
TEST_F(GSOProductQueueTest, TheSavedFormRoundTripsAndOlderRecordsRead)
{
    auto specs = GSOProductQueueSpec::ReadAll(Queues());
    std::vector<GSOProductQueue*> none;
    GSOProductQueue queue;
    queue.Init(*specs[0], &none);
    queue.Filter().AddProduct(gravel);
    const std::vector<uint8_t> saved = QueueBytes(queue);
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[0], 100);

    GSOProductQueue back;
    back.SetSize(10);
    ASSERT_TRUE(ReadQueue(back, saved));
    EXPECT_EQ(back.GetCount(), 8);
    EXPECT_TRUE(back.Filter().DoesAcceptProduct(gravel));
    EXPECT_EQ(QueueBytes(back), saved);

    // The bare record of a queue without a filter.
    ProductQueue plain;
    plain.SetSize(10);
    ASSERT_EQ(plain.AddProduct(coal, 3, nullptr, true), 3u);
    GSOProductQueue legacy;
    ASSERT_TRUE(ReadQueue(legacy, QueueBytes(plain)));
    EXPECT_EQ(legacy.GetCount(), 3);
    EXPECT_EQ(legacy.GetEntryProduct(0).Get(), coal.Get());

    std::vector<uint8_t> newer = saved;
    newer[0] = 101;
    GSOProductQueue kept;
    kept.SetSize(10);
    ASSERT_EQ(kept.AddProduct(coal, 2, nullptr, true), 2u);
    EXPECT_FALSE(ReadQueue(kept, newer));
    EXPECT_EQ(kept.GetCount(), 2);
    EXPECT_TRUE(log.Has("GSOProductQueue::Read> unknown FileFormatVersion 101"));
}

// A record claiming more instance bytes than a queue holds is refused rather
// than read out of step.
TEST_F(GSOProductQueueTest, MoreInstanceBytesThanAQueueHoldsAreRefused)
{
    ProductQueue plain;
    plain.SetSize(10);
    ASSERT_EQ(plain.AddProduct(coal, 3, nullptr, true), 3u);
    std::vector<uint8_t> bytes = QueueBytes(plain);
    // version, size, count, n, one entry of 16 bytes, then the instance byte count.
    const size_t at = 16 + 16;
    ASSERT_GT(bytes.size(), at + 4);
    const uint32_t used = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
    ASSERT_LE(used, 256u);
    bytes[at] = uint8_t(300 & 0xff);
    bytes[at + 1] = uint8_t(300 >> 8);
    bytes.insert(bytes.begin() + long(at + 4 + used), 300 - used, uint8_t(1));
    GSOProductQueue queue;
    EXPECT_FALSE(ReadQueue(queue, bytes));
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(log.Has("the instance byte count exceeds 256"));
}

namespace {

// An owner's meshes that record what the queue's visuals do: "make p",
// "fade in/out p", "place p", "select p v", "delete p", "lock p", "unlock p",
// "animate m f", "texture m name".
class RecordingVisualHost : public GSOQueueVisualHost
{
public:
    struct Made
    {
        std::string point;
        const MarrowinSpec* spec;
    };
    std::vector<std::string> points{"load0", "load1", "load3"};
    std::vector<std::string> done;
    std::vector<std::unique_ptr<Made>> made;
    int32_t frames = 11;

    static std::string PointOf(Visual v) { return static_cast<Made*>(v)->point; }
    bool HasAttachmentPoint(const std::string& name) override
    {
        return std::find(points.begin(), points.end(), name) != points.end();
    }
    std::string DescribeOwner() override { return "<kuid:400:700>"; }
    Visual CreateVisual(const SpecReference& product, const std::string& point) override
    {
        made.push_back(std::make_unique<Made>(Made{point, product.Get()}));
        done.push_back("make " + point);
        return made.back().get();
    }
    void DeleteVisual(Visual v) override { done.push_back("delete " + PointOf(v)); }
    const MarrowinSpec* GetVisualSpec(Visual v) override { return static_cast<Made*>(v)->spec; }
    void PlaceVisual(Visual v, const std::string&) override { done.push_back("place " + PointOf(v)); }
    void FadeVisual(Visual v, bool in, float) override { done.push_back((in ? "fade in " : "fade out ") + PointOf(v)); }
    void SelectMesh(Visual v, int32_t variant, float) override
    {
        done.push_back("select " + PointOf(v) + " " + std::to_string(variant));
    }
    void LockVisualMeshes(Visual v, bool lock) override { done.push_back((lock ? "lock " : "unlock ") + PointOf(v)); }
    int32_t FindOwnerMesh(const std::string& name) override { return name == "fill" ? 2 : -1; }
    int32_t CountAnimationFrames(int32_t) override { return frames; }
    void AnimateOwnerMesh(int32_t mesh, float frame, float) override
    {
        done.push_back("animate " + std::to_string(mesh) + " " + std::to_string(int(frame * 10)));
    }
    void ReplaceOwnerTexture(int32_t mesh, const char* name, const SpecReference&) override
    {
        done.push_back("texture " + std::to_string(mesh) + " " + name);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out = std::move(done);
        done.clear();
        return out;
    }
};

} // namespace

// Units stand on the owner's points in proportion to the count: made once,
// then faded out and in; a missing point never gets one; the fill mesh
// follows the level.
TEST_F(GSOProductQueueTest, UnitsStandOnThePointsInProportionToTheCount)
{
    GSOProductQueueSpec spec;
    spec.Init(TagContainer::MakeNew(), "load");
    spec.size = 8;
    spec.attachmentPoints = {"load0", "load1", "missing", "load3"};
    spec.animatedMesh = "fill";
    RecordingVisualHost host;
    const uint32_t before = GSOProductQueue::CountLiveVisuals();
    {
        GSOProductQueue queue;
        queue.Init(spec, nullptr);
        queue.SetVisualHost(&host);
        queue.LinkAttachments();
        EXPECT_TRUE(log.Has("GSOProductQueue::LinkAttachments> Missing attachment point 'missing' on <kuid:400:700>"));
        ASSERT_EQ(queue.AddProduct(coal, 4, nullptr, true), 4u);
        // 4 points x 4 units / 8: two shown; half full is frame 5 of 0..10.
        EXPECT_EQ(host.Take(), (std::vector<std::string>{"make load0", "select load0 0", "make load1", "select load1 0",
                                                         "animate 2 50", "texture 2 product-texture"}));
        EXPECT_EQ(queue.GetShownVisualCount(), 2u);
        ASSERT_EQ(queue.AddProduct(coal, 4, nullptr, true), 4u);
        const std::vector<std::string> full = host.Take();
        EXPECT_EQ(std::count(full.begin(), full.end(), "make load3"), 1);
        EXPECT_EQ(std::count(full.begin(), full.end(), "make missing"), 0);
        EXPECT_EQ(std::count(full.begin(), full.end(), "make load0"), 0); // kept
        EXPECT_EQ(GSOProductQueue::CountLiveVisuals(), before + 3);
        ASSERT_EQ(queue.DestroyMatching(nullptr, 6), 6u);
        const std::vector<std::string> low = host.Take();
        EXPECT_EQ(std::count(low.begin(), low.end(), "fade out load1"), 1);
        EXPECT_EQ(std::count(low.begin(), low.end(), "fade out load3"), 1);
        EXPECT_EQ(std::count(low.begin(), low.end(), "fade out load0"), 0);
        EXPECT_EQ(queue.GetShownVisualCount(), 1u);
        queue.LockVisualMeshes(true);
        EXPECT_EQ(host.Take().size(), 3u); // each existing visual locked
        ASSERT_EQ(queue.AddProduct(coal, 2, nullptr, true), 2u);
        const std::vector<std::string> back = host.Take();
        EXPECT_EQ(std::count(back.begin(), back.end(), "place load1"), 1);
        EXPECT_EQ(std::count(back.begin(), back.end(), "fade in load1"), 1);
        EXPECT_EQ(std::count(back.begin(), back.end(), "make load1"), 0);
    }
    // The queue's visuals go with it.
    EXPECT_EQ(GSOProductQueue::CountLiveVisuals(), before);
    const std::vector<std::string> gone = host.Take();
    EXPECT_EQ(std::count_if(gone.begin(), gone.end(), [](const std::string& s) { return s.rfind("delete", 0) == 0; }), 3);
}

// A passenger's variant follows the point: seats ("sit") set bit 0.
TEST_F(GSOProductQueueTest, SeatsAreNamedBySitInThePointsName)
{
    const struct
    {
        const char* point;
        bool seat;
    } cases[] = {
        {"a_sit_1", true},     // 3rd to 5th characters
        {"seat_sitxx", true},  // 5th- to 3rd-last
        {"pax_sit", false},    // at the very end it is neither
        {"a_stand_1", false},
        {"xxsit", false},      // five characters or fewer: never
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSOProductQueue::IsSeat(c.point), c.seat) << c.point;
}
