#include "MapKindReplication.h"

#include "MapKindsTestSupport.h"
#include "ReplicationTestSupport.h"

#include "context/GSContext.h"
#include "graph/TrackVertex.h"
#include "items/WorldList.h"
#include "junctions/MOJunction.h"
#include "permits/GameMutex.h"
#include "replication/PermitReplication.h"
#include "replication/ReplicationManager.h"
#include "router/GSRouter.h"
#include "scenery/MOBuildable.h"
#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kindstest::At;
using repltest::LoopbackHub;
using repltest::LoopbackSession;

const char* kSignal = "kind \"mosignal\"\ntrackside 2\n";
const char* kLever = "kind \"mojunction\"\n";
constexpr uint8_t kListKey = 3;
constexpr int32_t kSignalId = 21;
constexpr int32_t kLeverId = 22;
constexpr int32_t kTableId = 23;
constexpr int32_t kHouseId = 24;
constexpr int32_t kYardId = 25;
// A yard's own track with one junction at a.v1 and a second entry whose point is missing.
const char* kYard = "kind \"fixedtrack\"\nholvar-build 3.5\n"
                    "mesh-table {\ndefault {\n}\n}\n"
                    "attached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v1\"\n2 \"a.v2\"\n}\n}\n"
                    "branch {\nvertices {\n0 \"a.v1\"\n1 \"a.v3\"\n}\n}\n}\n"
                    "junction-vertices {\n0 {\njunction-vertex \"a.v1\"\n}\n1 {\njunction-vertex \"a.none\"\n}\n}\n";
const char* kFourStops = "kind \"turntable\"\n"
                         "angle 0,90,180,270\n"
                         "attached-track {\ndeck {\nvertices {\n0 \"a.deck0\"\n1 \"a.deck1\"\n}\n}\n"
                         "radial0 {\nvertices {\n0 \"a.r0a\"\n1 \"a.r0b\"\n}\n}\n}\n";
const char* kHouse = "kind \"buildable\"\n"
                     "mesh-table {\npotential {\n}\ndefault {\n}\nbuilding-0 {\n}\nbuilding-1 {\n}\n}\n"
                     "building-cost {\nduration 10\n}\n";

// The kinds' world of one machine, its replication answers from its host.
class KindWorld : public ReplicatedKindWorld
{
public:
    explicit KindWorld(WorldCel* cel) : ReplicatedKindWorld(nullptr, cel, nullptr) {}
    TriggerRouter* GetTriggerRouter(GSRouter*) override { return &router; }
    double GetGlobalTime() const override { return now; }
    // A turntable's pit: a radial track at 0 degrees 10 m out, a deck of
    // 20 m whose ends turn with it.
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    bool FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const override
    {
        // And a yard's Y: main a.v0 - a.v1 - a.v2, branch a.v1 - a.v3.
        const std::map<std::string, std::array<float, 2>> pit = {{"a.r0a", {10, 0}}, {"a.r0b", {30, 0}},
                                                                 {"a.v0", {0, 0}},   {"a.v1", {50, 0}},
                                                                 {"a.v2", {150, 0}}, {"a.v3", {150, 20}}};
        if (const auto p = pit.find(name); p != pit.end()) {
            local[0] = p->second[0], local[1] = p->second[1], local[2] = 0;
            return true;
        }
        const auto* table = dynamic_cast<const MOTurntable*>(&object);
        if (!table || (name != "a.deck0" && name != "a.deck1"))
            return false;
        const float x = name == "a.deck0" ? -10.0f : 10.0f;
        const float a = -table->GetPosition();
        local[0] = x * std::cos(a), local[1] = x * std::sin(a), local[2] = 0;
        return true;
    }
    int32_t GetAttachmentPointMesh(const MapKindBase&, const std::string& name) const override
    {
        return name.rfind("a.deck", 0) == 0 ? 1 : -1;
    }
    kindstest::RecordingTriggerRouter router;
    double now = 100.0;
};

// A manager's world whose permit copies and their ends go to a permit host.
class PermitWorld : public repltest::FakeWorld
{
public:
    using repltest::FakeWorld::FakeWorld;
    ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t mask) override
    {
        return permits ? permits->CreatePermitReplica(mutex, id, mask) : nullptr;
    }
    void DeleteCreated(ReplicationNode* node) override
    {
        if (!permits || !node || !permits->DestroyReplica(*node))
            repltest::FakeWorld::DeleteCreated(node);
    }
    void DestroyObject(ReplicationNode& node, bool keep) override
    {
        if (!permits || !permits->DestroyReplica(node))
            repltest::FakeWorld::DestroyObject(node, keep);
    }
    PermitReplication* permits = nullptr;
};

// One machine's route: a switch at B (trunk A -> B, branches B -> C and
// B -> D), a signal on the straight branch and a lever at B, both in the
// object list under the same ids as on every other machine.
struct Machine
{
    explicit Machine(ReplicationManager& manager) : permits(&manager), host(&manager)
    {
        a = cel.NewTrackVertex(At(0, 0));
        b = cel.NewTrackVertex(At(100, 0));
        c = cel.NewTrackVertex(At(250, 0));
        d = cel.NewTrackVertex(At(250, 30));
        trunk = cel.Connect(a, b);
        straight = cel.Connect(b, c);
        cel.Connect(b, d);
        world.SetReplication(&host);
    }
    ~Machine()
    {
        if (signal)
            list.Remove(signal);
        for (MapKindBase* o : {static_cast<MapKindBase*>(lever), static_cast<MapKindBase*>(table),
                               static_cast<MapKindBase*>(house), static_cast<MapKindBase*>(yard)})
            if (o) {
                list.Remove(o);
                world.RemoveReplicationNode(*o);
            }
        objects.clear();
        world.SetReplication(nullptr);
        cel.SetPermitServices(nullptr, nullptr);
    }
    // Game mutexes and their permits as nodes of the manager.
    void GivePermits() { cel.SetPermitServices(&mutexes, &permits); }
    void Populate(kindstest::SpecMaker& specs)
    {
        signal = static_cast<MOSignal*>(MapKindSpec::Of(specs.Make(kSignal))->CreateObject(&world));
        objects.emplace_back(signal);
        signal->SetTrackpos(Trackpos(&cel, straight, 50.0f, 1));
        EXPECT_TRUE(context.router->AddNode(signal));
        EXPECT_TRUE(list.AddWithId(signal, kSignalId));
        signal->RegisterReplication();

        lever = static_cast<MOJunction*>(MapKindSpec::Of(specs.Make(kLever))->ConstructObject(&world));
        objects.emplace_back(lever);
        lever->SetTrackpos(Trackpos(&cel, trunk, 80.0f, 1));
        lever->OnCreated();
        EXPECT_TRUE(list.AddWithId(lever, kLeverId));
        world.AddReplicationNode(*lever);
    }
    void PopulateScenery(kindstest::SpecMaker& specs)
    {
        table = static_cast<MOTurntable*>(MapKindSpec::Of(specs.Make(kFourStops))->ConstructObject(&world));
        objects.emplace_back(table);
        table->OnCreated();
        EXPECT_TRUE(list.AddWithId(table, kTableId));
        world.AddReplicationNode(*table);

        house = static_cast<MOBuildable*>(MapKindSpec::Of(specs.Make(kHouse))->ConstructObject(&world));
        objects.emplace_back(house);
        EXPECT_TRUE(context.router->AddNode(house));
        house->OnCreated();
        EXPECT_TRUE(list.AddWithId(house, kHouseId));
        world.AddReplicationNode(*house);
    }
    void PopulateYard(kindstest::SpecMaker& specs)
    {
        yard = static_cast<MOSceneryWithTrack*>(MapKindSpec::Of(specs.Make(kYard))->ConstructObject(&world));
        objects.emplace_back(yard);
        yard->OnCreated();
        EXPECT_TRUE(list.AddWithId(yard, kYardId));
        world.AddReplicationNode(*yard);
    }
    MOSWTAttachedJunction* YardJunction() { return yard->GetAttachedJunction(0); }
    int8_t YardSetting() { return YardJunction()->GetVertex()->GetSetting(); }
    int8_t Setting() { return cel.GetTrackVertex(b)->GetSetting(); }

    PermitReplication permits;
    WorldList mutexes{nullptr, 1, 0};
    WorldCel cel;
    uint32_t a = 0, b = 0, c = 0, d = 0, trunk = 0, straight = 0;
    MapKindReplication host;
    KindWorld world{&cel};
    GSRuntime::GSContext context;
    WorldList list{nullptr, 9, kListKey};
    std::vector<std::unique_ptr<MapKindBase>> objects;
    MOSignal* signal = nullptr;
    MOJunction* lever = nullptr;
    MOTurntable* table = nullptr;
    MOBuildable* house = nullptr;
    MOSceneryWithTrack* yard = nullptr;
};

class MapKindReplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        hub.members = {{"Alice", 3}, {"Bob", 3}};
        hostWorld.manager = &host;
        clientWorld.manager = &client;
        hostWorld.permits = &hostSide->permits;
        clientWorld.permits = &clientSide->permits;
    }
    void TearDown() override
    {
        hostSide.reset();
        clientSide.reset();
        onlinetest::TestClock().Uninstall();
    }
    void Populate()
    {
        hostSide->Populate(specs);
        clientSide->Populate(specs);
    }
    void Join()
    {
        ASSERT_TRUE(host.StartSession("Alice", true, &hostSession));
        ASSERT_TRUE(client.StartSession("ALICE", true, &clientSession));
        ASSERT_TRUE(StepUntil([&] { return client.GetLocalState() == 6; }, 200));
    }
    void Step()
    {
        onlinetest::TestClock().AdvanceNanos(100000000);
        host.Update(0.1f);
        client.Update(0.1f);
        for (Machine* m : {hostSide.get(), clientSide.get()}) {
            m->permits.Update();
            m->world.UpdateSignals(0.0f);
            m->world.UpdateTurntables(0.1f);
            m->world.RunTimeUpdates(0.1f);
        }
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        for (int i = 0; i < steps && !done(); ++i)
            Step();
        return done();
    }

    kindstest::SpecMaker specs;
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    PermitWorld hostWorld{"Alice"};
    PermitWorld clientWorld{"Bob"};
    ReplicationManager host{hostWorld};
    ReplicationManager client{clientWorld};
    std::unique_ptr<Machine> hostSide = std::make_unique<Machine>(host);
    std::unique_ptr<Machine> clientSide = std::make_unique<Machine>(client);
};

} // namespace

// The signal and the lever are static nodes under their list key and id;
// outside a session the machine has the authority and the lever's junction
// resolves by its id; a removed object's node leaves the manager.
TEST_F(MapKindReplicationTest, SignalsAndLeversAreStaticNodesUnderTheirListIds)
{
    Populate();
    Machine& m = *hostSide;
    ASSERT_EQ(host.CountStaticNodes(), 2u);
    ReplicationNode* signalNode = host.FindNode(ReplicationID{kListKey, uint32_t(kSignalId), 0}, 1);
    ReplicationNode* leverNode = host.FindNode(ReplicationID{kListKey, uint32_t(kLeverId), 0}, 1);
    ASSERT_NE(signalNode, nullptr);
    ASSERT_NE(leverNode, nullptr);
    EXPECT_EQ(signalNode, m.host.NodeOf(*m.signal));
    EXPECT_EQ(signalNode->GetReplicationType(), MapKindReplication::kSignalType);
    EXPECT_EQ(leverNode->GetReplicationType(), MapKindReplication::kJunctionType);
    EXPECT_TRUE(m.world.HasAuthority());
    EXPECT_FALSE(m.world.IsMultiplayer());

    const MapKindReplicationId id{kListKey, kLeverId, 0};
    EXPECT_EQ(m.world.FindReplicatedJunction(id), static_cast<JunctionBase*>(m.lever));
    EXPECT_TRUE(m.world.GetJunctionReplicationId(m.lever) == id);
    m.signal->SetAutopilotJunction(m.lever);
    EXPECT_EQ(m.signal->GetAutopilotJunction(), static_cast<JunctionBase*>(m.lever));

    // An object in no list has no id and does not join; an object of another kind neither.
    MOSignal* loose = static_cast<MOSignal*>(MapKindSpec::Of(specs.Make(kSignal))->CreateObject(&m.world));
    m.objects.emplace_back(loose);
    EXPECT_FALSE(m.host.Add(*loose));
    EXPECT_EQ(host.CountStaticNodes(), 2u);

    m.list.Remove(m.lever);
    m.world.RemoveReplicationNode(*m.lever);
    EXPECT_EQ(host.CountStaticNodes(), 1u);
    EXPECT_EQ(m.world.FindReplicatedJunction(id), nullptr);
    m.lever = nullptr;
}

// A signal's state and reason and a thrown junction on the host reach the
// client's own signal and lever; the client follows and marks nothing.
TEST_F(MapKindReplicationTest, TheHostsSignalStateAndJunctionSettingReachTheClient)
{
    Populate();
    Join();
    EXPECT_FALSE(clientSide->world.HasAuthority());
    EXPECT_TRUE(clientSide->world.IsMultiplayer());
    EXPECT_TRUE(hostSide->world.HasAuthority());

    hostSide->signal->SetSignalState(2, "line clear");
    hostSide->world.UpdateSignals(0.0f);
    ASSERT_EQ(hostSide->signal->GetSignalState(), 2);
    EXPECT_TRUE(StepUntil([&] { return clientSide->signal->GetSignalState() == 2; }, 100));
    EXPECT_EQ(clientSide->signal->GetReason(), "line clear");

    const int8_t before = hostSide->Setting();
    ASSERT_EQ(clientSide->Setting(), before);
    ASSERT_TRUE(hostSide->lever->OnUserActivate());
    const int8_t thrown = hostSide->Setting();
    ASSERT_NE(thrown, before);
    EXPECT_TRUE(StepUntil([&] { return clientSide->Setting() == thrown; }, 100));
    EXPECT_EQ(clientSide->lever->GetLeverDirection(), hostSide->lever->GetLeverDirection());

    // A second change, with the reason text now known to the client's table.
    hostSide->signal->SetSignalState(0, "line clear");
    hostSide->world.UpdateSignals(0.0f);
    EXPECT_TRUE(StepUntil([&] { return clientSide->signal->GetSignalState() == 0; }, 100));
    EXPECT_EQ(clientSide->signal->GetReason(), "line clear");
}

// A client's throw is a request: the host's lever throws the junction for a
// running client, and the new setting comes back. A request naming a player
// that has not joined is refused with a log line.
TEST_F(MapKindReplicationTest, AClientsThrowIsARequestTheHostHonoursOnlyForAJoinedClient)
{
    Populate();
    Join();
    const int8_t before = hostSide->Setting();
    ASSERT_TRUE(clientSide->lever->OnUserActivate());
    EXPECT_EQ(clientSide->Setting(), before) << "the client sets nothing itself";
    EXPECT_TRUE(StepUntil([&] { return hostSide->Setting() != before; }, 100));
    const int8_t thrown = hostSide->Setting();
    EXPECT_TRUE(StepUntil([&] { return clientSide->Setting() == thrown; }, 100));

    repltest::ReplicationLog log;
    ReplicationNode* node = hostSide->host.NodeOf(*hostSide->lever);
    ASSERT_NE(node, nullptr);
    TagContainer forged = TagContainer::MakeNew();
    forged.SetInt(TagContainer::MakeTagName("dir"), int32_t(before));
    forged.SetString(TagContainer::MakeTagName("__sender"), Zel::PString("mallory"));
    node->HandleGameplayMessage("Junction", "Set", forged);
    EXPECT_EQ(hostSide->Setting(), thrown);
    EXPECT_EQ(log.Count("junction request refused: not the server or not from a joined client"), 1u);
}

// The host's state record of a signal is refused on the host itself (only
// the server sets signals), and a client's node takes no record from a
// client's mode; dropping the manager takes every node out of it.
TEST_F(MapKindReplicationTest, OnlyTheServersRecordsSetStateAndDroppingTheManagerEmptiesIt)
{
    Populate();
    Join();
    ReplicationNode* node = clientSide->host.NodeOf(*clientSide->lever);
    ASSERT_NE(node, nullptr);
    const int8_t before = clientSide->Setting();
    std::vector<uint8_t> bytes{uint8_t(before == 0 ? 1 : 0)};
    kindstest::ReadStream fromClient(bytes);
    EXPECT_FALSE(node->SetReplicationData(ReplicationMode::kOwnerToServer, 1, fromClient.stream));
    EXPECT_EQ(clientSide->Setting(), before);

    clientSide->host.DropManager();
    EXPECT_EQ(client.CountStaticNodes(), 0u);
    EXPECT_TRUE(clientSide->world.HasAuthority()) << "without a manager the machine decides";
}

// The server's deck turning to a stop turns the client's deck there; a
// client's request turns the server's deck, whose stop comes back; a request
// naming a player that has not joined moves nothing. A build the server runs
// shows its state and progress on the client.
TEST_F(MapKindReplicationTest, TurntableStopsAndBuildsFollowTheServer)
{
    hostSide->PopulateScenery(specs);
    clientSide->PopulateScenery(specs);
    ASSERT_EQ(host.CountStaticNodes(), 2u);
    EXPECT_EQ(hostSide->host.NodeOf(*hostSide->table)->GetReplicationType(), MapKindReplication::kTurntableType);
    EXPECT_EQ(hostSide->host.NodeOf(*hostSide->house)->GetReplicationType(), MapKindReplication::kBuildableType);
    Join();

    hostSide->table->MoveToStop(2);
    ASSERT_EQ(hostSide->table->GetTargetStop(), 2);
    EXPECT_TRUE(StepUntil([&] { return clientSide->table->GetTargetStop() == 2; }, 200));

    clientSide->table->MoveToStop(1);
    EXPECT_TRUE(StepUntil([&] { return hostSide->table->GetTargetStop() == 1; }, 200)) << "the client's request";
    EXPECT_TRUE(StepUntil([&] { return clientSide->table->GetTargetStop() == 1; }, 200));

    repltest::ReplicationLog log;
    TagContainer forged = TagContainer::MakeNew();
    forged.SetInt(TagContainer::MakeTagName("stop"), 3);
    forged.SetString(TagContainer::MakeTagName("__sender"), Zel::PString("mallory"));
    hostSide->host.NodeOf(*hostSide->table)->HandleGameplayMessage("Turntable", "GoTo", forged);
    EXPECT_EQ(hostSide->table->GetTargetStop(), 1);
    EXPECT_EQ(log.Count("turntable request from mallory refused: not a joined client"), 1u);

    hostSide->house->StartBuild();
    ASSERT_EQ(hostSide->house->GetBuildState(), 1);
    EXPECT_TRUE(StepUntil([&] { return clientSide->house->GetBuildProgress() >= 0.1f; }, 200));
    EXPECT_EQ(clientSide->house->GetBuildState(), 1);
    EXPECT_GE(hostSide->house->GetBuildProgress(), clientSide->house->GetBuildProgress());
}

// A scenery object's own bound junction is a static node under the owner's
// id with sub 1 (the unbound one is none), found by that id; its setting
// follows the server, and a client's throw is a request the server honours.
TEST_F(MapKindReplicationTest, AScenerysOwnJunctionFollowsTheServerAndTakesAClientsRequest)
{
    hostSide->PopulateYard(specs);
    clientSide->PopulateYard(specs);
    ASSERT_EQ(hostSide->yard->CountAttachedJunctions(), 2u);
    ASSERT_TRUE(hostSide->YardJunction()->IsBound());
    EXPECT_EQ(host.CountStaticNodes(), 1u);
    ReplicationNode* node = host.FindNode(ReplicationID{kListKey, uint32_t(kYardId), 1}, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, hostSide->host.NodeOf(*hostSide->YardJunction()));
    const MapKindReplicationId id{kListKey, kYardId, 1};
    EXPECT_EQ(hostSide->world.FindReplicatedJunction(id), static_cast<JunctionBase*>(hostSide->YardJunction()));
    EXPECT_TRUE(hostSide->world.GetJunctionReplicationId(hostSide->YardJunction()) == id);
    Join();

    const int8_t before = hostSide->YardSetting();
    hostSide->YardJunction()->ToggleJunction();
    const int8_t thrown = hostSide->YardSetting();
    ASSERT_NE(thrown, before);
    EXPECT_TRUE(StepUntil([&] { return clientSide->YardSetting() == thrown; }, 200));

    ASSERT_TRUE(clientSide->YardJunction()->UserRequestToggle());
    EXPECT_EQ(clientSide->YardSetting(), thrown) << "the client sets nothing itself";
    EXPECT_TRUE(StepUntil([&] { return hostSide->YardSetting() != thrown; }, 200));
    const int8_t back = hostSide->YardSetting();
    EXPECT_TRUE(StepUntil([&] { return clientSide->YardSetting() == back; }, 200));

    hostSide->list.Remove(hostSide->yard);
    hostSide->world.RemoveReplicationNode(*hostSide->yard);
    EXPECT_EQ(host.CountStaticNodes(), 0u);
    EXPECT_EQ(hostSide->world.FindReplicatedJunction(id), nullptr);
}

// A lever and a scenery junction have their permit mutex once they are in
// the list with their track, before any permit: a permit held on the server
// reaches a client that asked for none, whose junctions are then locked for
// the user, and free again when the server lets it go.
TEST_F(MapKindReplicationTest, AServersPermitLocksTheClientsJunctionsThatAskedForNone)
{
    hostSide->GivePermits();
    clientSide->GivePermits();
    Populate();
    hostSide->PopulateYard(specs);
    clientSide->PopulateYard(specs);
    for (Machine* m : {hostSide.get(), clientSide.get()}) {
        ASSERT_NE(m->lever->GetPermitMutex(), nullptr);
        ASSERT_NE(m->YardJunction()->GetPermitMutex(), nullptr);
        EXPECT_EQ(m->yard->GetAttachedJunction(1)->GetPermitMutex(), nullptr) << "its point is missing";
    }
    Join();

    struct Row
    {
        const char* name;
        std::function<JunctionBase*(Machine&)> junction;
    };
    const Row rows[] = {
        {"lever", [](Machine& m) -> JunctionBase* { return m.lever; }},
        {"scenery junction", [](Machine& m) -> JunctionBase* { return m.YardJunction(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JunctionBase* server = row.junction(*hostSide);
        JunctionBase* client = row.junction(*clientSide);
        ASSERT_FALSE(client->IsLockedForUser());
        std::unique_ptr<GamePermit> held(server->MakeScriptPermit(7, 1));
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(StepUntil([&] { return held->IsGranted(); }, 100));
        EXPECT_TRUE(server->IsLockedForUser());
        EXPECT_TRUE(StepUntil([&] { return client->IsLockedForUser(); }, 200));

        held.reset();
        EXPECT_FALSE(server->IsLockedForUser());
        EXPECT_TRUE(StepUntil([&] { return !client->IsLockedForUser(); }, 200));
    }

    // Leaving the list, the yard's junction gives up the mutex its id named.
    const size_t nodes = host.CountStaticNodes();
    hostSide->list.Remove(hostSide->yard);
    EXPECT_EQ(hostSide->YardJunction()->GetPermitMutex(), nullptr);
    hostSide->world.RemoveReplicationNode(*hostSide->yard);
    EXPECT_EQ(host.CountStaticNodes(), nodes - 2) << "the junction's node and its mutex";
}
