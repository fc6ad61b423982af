#include "AppReplication.h"

#include "HarnessConsist.h"
#include "MapKindsTestSupport.h"
#include "PostedJobSupport.h"
#include "ReplicatedDriverWorld.h"
#include "ReplicatedTrainWorld.h"
#include "ReplicationTestSupport.h"
#include "TrainTrackFixture.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "items/WorldList.h"
#include "member/W2ReplicationMember.h"
#include "online/GSOOnlineAccess.h"
#include "online/GSOnlineEndpoint.h"
#include "replication/ReplicationManager.h"
#include "QueueReplication.h"
#include "scenery/MOIndustry.h"
#include "signals/MOSignal.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "world/VehicleWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using repltest::LoopbackHub;
using repltest::LoopbackSession;

constexpr KUID kLoco{700001, 500, 0};
constexpr KUID kWagon{700001, 501, 0};
constexpr uint8_t kListKey = 3;
constexpr uint32_t kSignalId = 21;
const char* kSignal = "kind \"mosignal\"\ntrackside 2\n";
constexpr uint32_t kWorksId = 22;
const char* kWorks = "kind \"industry\"\nqueues {\nin {\nsize 10\n}\nout {\nsize 2\n}\n}\n";

// Two worlds of one process stand for two machines: the online account's
// name is the one set for the calling world's thread.
class ThreadNamedEndpoint : public GSOnlineEndpoint
{
public:
    void NameThisThread(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_names[std::this_thread::get_id()] = name;
    }
    Zel::PString UserName() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_names.find(std::this_thread::get_id());
        return found == m_names.end() ? Zel::PString() : Zel::PString(found->second.c_str());
    }

private:
    std::mutex m_lock;
    std::map<std::thread::id, std::string> m_names;
};

using TrainsWorld = ReplicatedTrainWorld<HarnessWorld>;

// The world's driver interface: a client joins only a world that has one.
class DriverInterface : public W2InterfaceModuleHooks
{
public:
    Role GetRole() const override { return Role::Driver; }
};

constexpr KUID kDriverAsset{700001, 600, 0};

// A driver command of an asset, as the script layer makes them.
class Command : public DriverCommand
{
public:
    explicit Command(const KUID& kuid) : m_kuid(kuid) {}
    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer&) override { return nullptr; }

private:
    KUID m_kuid;
};

// The drivers' world of a machine: no vehicles, the world's command list.
class Drivers : public DriverWorld
{
public:
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    DriverCommandList* GetCommandList() override { return &commands; }
    DriverCommandList commands{[](const KUID& kuid) { return std::make_shared<Command>(kuid); }};
};

// Every asset is a driver character.
class DriverAssetsOfAnyKind : public DriverAssets
{
public:
    bool GetDriverSpec(const KUID&, std::string& name) override
    {
        name = "Ada";
        return true;
    }
};

// What one machine makes in its world, on the world's thread: the track,
// the trains' world and list, the vehicles' part and a signal of the
// route's object list (the same id on every machine).
struct Inside
{
    Inside(W2WorldState& world, const SpecReference& signalSpec, const SpecReference& worksSpec)
    {
        trains.cel = &track.cel;
        trains.trainList = &list;
        trains.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
        trains.vehicleKinds.push_back({kWagon, "wagon", 30000.0, false, 7.5f, 7.5f, nullptr});
        vehicles = std::make_unique<VehicleWorld>(&world, &track.cel, nullptr, &trains);
        signal.reset(static_cast<MOSignal*>(MapKindSpec::Of(signalSpec)->CreateObject(vehicles.get())));
        signal->SetTrackpos(track.At(1200.0f));
        objects.AddWithId(signal.get(), kSignalId);
        works.reset(static_cast<MOIndustry*>(MapKindSpec::Of(worksSpec)->ConstructObject(vehicles.get())));
        works->OnCreated();
        objects.AddWithId(works.get(), kWorksId);
        drivers = std::make_unique<DriverCharacterList>(driverWorld, driverAssets, &world);
    }
    ~Inside()
    {
        drivers.reset();
        list.RemoveAll();
        works.reset();
        signal.reset();
        vehicles.reset();
    }
    trains_test::StraightTrack track;
    TrainsWorld trains;
    TrainList list{trains};
    WorldList objects{nullptr, 9, kListKey};
    std::unique_ptr<VehicleWorld> vehicles;
    std::unique_ptr<MOSignal> signal;
    std::unique_ptr<MOIndustry> works;
    ReplicatedDriverWorld<Drivers> driverWorld;
    DriverAssetsOfAnyKind driverAssets;
    std::unique_ptr<DriverCharacterList> drivers;
};

struct Machine
{
    Machine(const char* name, ThreadNamedEndpoint& endpoint, const SpecReference& signalSpec,
            const SpecReference& worksSpec)
        : world(nullptr, nullptr, nullptr, CXString(name))
    {
        // The test steps the world: its own loop runs no frames.
        world.SetRunMode(true, 1000);
        world.SetSpeedFactor(0.0f);
        EXPECT_TRUE(Run([&] {
            endpoint.NameThisThread(name);
            world.SetInterfaceModule(std::make_unique<DriverInterface>());
            in = std::make_unique<Inside>(world, signalSpec, worksSpec);
        }));
    }
    ~Machine()
    {
        Run([&] { in.reset(); });
    }
    bool Run(const std::function<void()>& body) { return vosktest::RunPostedJob(world, body); }
    ReplicationManager& Manager() { return *W2ReplicationMember::Find(world); }
    TrainControls* Find(uint32_t id) { return dynamic_cast<TrainControls*>(in->list.GetItem(id)); }

    W2WorldState world;
    std::unique_ptr<Inside> in;
};

Trackpos Front(const TrainControls& train)
{
    Trackpos front;
    EXPECT_TRUE(train.GetFrontEndPosition(front));
    return front;
}

// Metres from a to b along the track, either way; -1 when b is not within reach.
float Apart(const Trackpos& a, const Trackpos& b)
{
    if (a.stretchId == b.stretchId)
        return std::fabs(a.distance - b.distance);
    float d = a.DistanceTo(b, 1, 2000.0f);
    if (d < 0.0f)
        d = a.DistanceTo(b, 0, 2000.0f);
    return d;
}

class AppVehicleReplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        onlinetest::TestClock().SetMonotonicNanos(1000000000);
        onlinetest::TestClock().Install();
        {
            std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
            m_previous = GSOnlineEndpoint::Install(&endpoint);
        }
        hub.members = {{"Alice", 3}, {"Bob", 3}};
        InstallReplicationServices();
        signalSpec = specs.Make(kSignal);
        worksSpec = specs.Make(kWorks);
        server = std::make_unique<Machine>("alice", endpoint, signalSpec, worksSpec);
        client = std::make_unique<Machine>("bob", endpoint, signalSpec, worksSpec);
    }
    void TearDown() override
    {
        client.reset();
        server.reset();
        {
            std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
            GSOnlineEndpoint::Install(m_previous);
        }
        onlinetest::TestClock().Uninstall();
    }
    void Join()
    {
        bool started = false;
        ASSERT_TRUE(server->Run([&] { started = server->Manager().StartSession("Alice", true, &hostSession); }));
        ASSERT_TRUE(started);
        ASSERT_TRUE(client->Run([&] { started = client->Manager().StartSession("Alice", true, &clientSession); }));
        ASSERT_TRUE(started);
        ASSERT_TRUE(StepUntil([&] { return client->Manager().GetLocalState() == 6; }, 300));
    }
    // Each world in turn, as a drive steps it: its manager, trains and signals.
    void Step()
    {
        onlinetest::TestClock().AdvanceNanos(100000000);
        for (Machine* m : {server.get(), client.get()})
            ASSERT_TRUE(m->Run([m] {
                m->Manager().Update(0.1f);
                m->in->list.Update(0.1f);
                m->in->vehicles->UpdateSignals(0.0f);
            }));
    }
    bool StepUntil(const std::function<bool()>& done, int steps)
    {
        for (int i = 0; i < steps && !done(); ++i)
            Step();
        return done();
    }

    kindstest::SpecMaker specs;
    SpecReference signalSpec;
    SpecReference worksSpec;
    ThreadNamedEndpoint endpoint;
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    std::unique_ptr<Machine> server;
    std::unique_ptr<Machine> client;

private:
    GSOnlineEndpoint* m_previous = nullptr;
};

} // namespace

// A world's vehicles' part joins its manager as it is made: the listed
// signal is a static node under its list id, a train of the trains' world a
// dynamic one, and this machine decides both outside a session.
TEST_F(AppVehicleReplication, AWorldsSignalAndTrainsAreNodesOfItsManager)
{
    size_t statics = 0, dynamics = 0;
    bool signalNode = false, authority = false, trainOwned = false;
    ASSERT_TRUE(server->Run([&] {
        Inside& in = *server->in;
        TrainControls* train = in.list.CreateTrain({{kLoco, "4021", true}}, in.track.At(600.0f), 0, false);
        ASSERT_NE(train, nullptr);
        ReplicationManager& manager = server->Manager();
        statics = manager.CountStaticNodes();
        dynamics = manager.CountDynamicNodes();
        signalNode = manager.FindNode(ReplicationID{kListKey, kSignalId, 0}, 1) != nullptr;
        authority = in.vehicles->HasAuthority() && in.trains.HasAuthority(*train);
        trainOwned = in.trains.IsRegisteredForReplication(*train) && in.trains.IsLocallyOwned(*train);
        // A train that leaves its list leaves the manager.
        in.list.Remove(train);
        delete train;
        dynamics += 10 * server->Manager().CountDynamicNodes();
    }));
    EXPECT_EQ(statics, 5u) << "the signal, the industry, its two queues and the world's driver command list";
    EXPECT_TRUE(signalNode);
    EXPECT_EQ(dynamics, 1u);
    EXPECT_TRUE(authority);
    EXPECT_TRUE(trainOwned);
}

// Two worlds joined over the loopback session: the server's train reaches
// the client as a copy at its place and follows it as it drives; the
// server's signal aspect reaches the client's signal, which decides nothing
// itself.
TEST_F(AppVehicleReplication, AServersTrainPositionAndSignalAspectReachTheClientsWorld)
{
    uint32_t id = 0;
    ASSERT_TRUE(server->Run([&] {
        Inside& in = *server->in;
        TrainControls* train =
            in.list.CreateTrain({{kLoco, "4021", true}, {kWagon, "", false}}, in.track.At(600.0f), 0, false);
        ASSERT_NE(train, nullptr);
        id = train->GetId();
    }));
    Join();
    ASSERT_TRUE(StepUntil([&] { return client->Find(id) != nullptr; }, 300));
    Trackpos start, copyStart;
    size_t copyVehicles = 0;
    bool clientDecides = true, serverIsClient = true, clientIsClient = false;
    ASSERT_TRUE(server->Run([&] {
        start = Front(*server->Find(id));
        serverIsClient = server->in->vehicles->IsMultiplayerClient();
    }));
    ASSERT_TRUE(client->Run([&] {
        TrainControls* copy = client->Find(id);
        copyStart = Front(*copy);
        copyVehicles = copy->GetVehicles().size();
        clientDecides = client->in->trains.HasAuthority(*copy) || client->in->vehicles->HasAuthority();
        clientIsClient = client->in->vehicles->IsMultiplayerClient();
    }));
    EXPECT_FALSE(serverIsClient);
    EXPECT_TRUE(clientIsClient) << "the client's vehicles leave their motion to the server's records";
    EXPECT_EQ(copyVehicles, 2u) << "the copy holds both of the server's vehicles";
    EXPECT_EQ(copyStart.stretchId, start.stretchId);
    EXPECT_NEAR(copyStart.distance, start.distance, 0.01f);
    EXPECT_FALSE(clientDecides);

    // The server's train moves 40 m up the line.
    float moved = 0.0f;
    ASSERT_TRUE(server->Run([&] {
        TrainControls* train = server->Find(id);
        for (TrainVehicle* vehicle : train->GetVehicles()) {
            Trackpos at;
            ASSERT_TRUE(vehicle->GetTrackpos(at) && at.Advance(40.0f) && vehicle->SetTrackpos(at));
        }
        moved = Apart(start, Front(*train));
    }));
    ASSERT_NEAR(moved, 40.0f, 0.01f);
    Trackpos now;
    ASSERT_TRUE(server->Run([&] { now = Front(*server->Find(id)); }));
    EXPECT_TRUE(StepUntil(
        [&] {
            float apart = -1.0f;
            client->Run([&] { apart = Apart(now, Front(*client->Find(id))); });
            return apart >= 0.0f && apart < 0.5f;
        },
        300));

    // A clear aspect on the server; a client's own state request is not its to make.
    int32_t before = -1;
    ASSERT_TRUE(client->Run([&] { before = client->in->signal->GetSignalState(); }));
    ASSERT_TRUE(server->Run([&] { server->in->signal->SetSignalState(2, "line clear"); }));
    EXPECT_NE(before, 2);
    EXPECT_TRUE(StepUntil(
        [&] {
            int32_t state = -1;
            client->Run([&] { state = client->in->signal->GetSignalState(); });
            return state == 2;
        },
        300));
    int32_t after = -1;
    ASSERT_TRUE(client->Run([&] {
        client->in->signal->SetSignalState(0, "stop");
        client->in->vehicles->UpdateSignals(0.0f);
        after = client->in->signal->GetSignalState();
    }));
    EXPECT_EQ(after, 2) << "a client's signal follows the server";
}

// The vehicles' part ending before its world takes its nodes out of the
// manager, which then makes no train copies for it.
TEST_F(AppVehicleReplication, TheVehiclesPartTakesItsNodesWhenItGoes)
{
    size_t had = 0, left = 99;
    bool copies = true;
    ASSERT_TRUE(server->Run([&] {
        Inside& in = *server->in;
        ASSERT_NE(in.list.CreateTrain({{kLoco, "4021", true}}, in.track.At(600.0f), 0, false), nullptr);
        ReplicationManager& manager = server->Manager();
        had = manager.CountStaticNodes() + manager.CountDynamicNodes();
        server->in.reset();
        left = manager.CountStaticNodes() + manager.CountDynamicNodes();
        // The world's replication makes no copies without a trains' world.
        copies = W2ReplicationMember::Of(server->world)->World().GetTrains() != nullptr;
    }));
    EXPECT_EQ(had, 6u) << "the signal, the industry and its queues, the command list and the train";
    EXPECT_EQ(left, 0u);
    EXPECT_FALSE(copies);
}

// The server's driver reaches the client's driver list as a copy under the
// same id, and the world's driver commands the client's command list; the
// copy is not the client's to command.
TEST_F(AppVehicleReplication, AServersDriverAndDriverCommandsReachTheClientsWorld)
{
    const KUID drive{700001, 700, 0}, wait{700001, 701, 0};
    uint32_t id = kWorldNoId;
    size_t nodes = 0;
    ASSERT_TRUE(server->Run([&] {
        DriverScript* driver = server->in->drivers->AddDriver(kDriverAsset);
        ASSERT_NE(driver, nullptr);
        id = driver->GetId();
        server->in->driverWorld.commands.AddCommand(drive);
        nodes = server->Manager().CountDynamicNodes() * 10 + server->Manager().CountStaticNodes();
    }));
    EXPECT_EQ(id, 0u) << "the list's first even id";
    EXPECT_EQ(nodes, 15u) << "the driver dynamic (its id 0 too); the signal, industry, queues and command list static";
    Join();
    const auto clientHas = [&](const std::vector<KUID>& wanted) {
        bool has = false;
        client->Run([&] {
            std::vector<KUID> kuids;
            for (const auto& c : client->in->driverWorld.commands.GetCommands())
                kuids.push_back(c->GetKUID());
            has = client->in->drivers->GetDriver(id) != nullptr && kuids == wanted;
        });
        return has;
    };
    EXPECT_TRUE(StepUntil([&] { return clientHas({drive}); }, 300));
    ASSERT_TRUE(server->Run([&] { server->in->driverWorld.commands.AddCommand(wait); }));
    EXPECT_TRUE(StepUntil([&] { return clientHas({drive, wait}); }, 300));
    bool mayAct = true, serverMayAct = false;
    ASSERT_TRUE(client->Run([&] {
        DriverScript* copy = client->in->drivers->GetDriver(id);
        mayAct = copy && client->in->driverWorld.MayAct(*copy);
    }));
    ASSERT_TRUE(server->Run([&] { serverMayAct = server->in->driverWorld.MayAct(*server->in->drivers->GetDriver(id)); }));
    EXPECT_FALSE(mayAct) << "the server's driver";
    EXPECT_TRUE(serverMayAct);

    // The MultiplayerGame switch for order lists is the command list's, and reaches the client alone.
    bool serverSwitch = true;
    ASSERT_TRUE(server->Run([&] {
        W2ReplicationWorld& replicated = W2ReplicationMember::Of(server->world)->World();
        replicated.SetReplicateOrderLists(false);
        serverSwitch = replicated.GetReplicateOrderLists() || server->in->driverWorld.commands.GetAllowDriverOrderListReplication();
    }));
    EXPECT_FALSE(serverSwitch);
    EXPECT_TRUE(StepUntil(
        [&] {
            bool off = false;
            client->Run([&] { off = !W2ReplicationMember::Of(client->world)->World().GetReplicateOrderLists(); });
            return off;
        },
        300));

    ASSERT_TRUE(server->Run([&] { server->in->drivers->RemoveDriver(server->in->drivers->GetDriver(id)); }));
    EXPECT_TRUE(StepUntil(
        [&] {
            bool gone = false;
            client->Run([&] { gone = client->in->drivers->GetDriver(id) == nullptr; });
            return gone;
        },
        300));
}

// An industry's queues are static nodes under its list id with subs of
// their own on every machine; on the client they are a client's queues,
// whose transfers ask the server.
TEST_F(AppVehicleReplication, AnIndustrysQueuesAreNodesOfEveryMachinesManager)
{
    Join();
    for (Machine* m : {server.get(), client.get()}) {
        bool nodes = false, client = false, named = false;
        ASSERT_TRUE(m->Run([&] {
            ReplicationManager& manager = m->Manager();
            QueueReplication* queues = m->in->vehicles->GetQueueReplication();
            auto* in = dynamic_cast<GSOProductQueue*>(m->in->works->GetQueue(0));
            auto* out = dynamic_cast<GSOProductQueue*>(m->in->works->GetQueue(1));
            nodes = queues && in && out &&
                    manager.FindNode(ReplicationID{kListKey, kWorksId, MapKindWorld::kQueueSubBase}, 1) ==
                        queues->NodeOf(*in) &&
                    manager.FindNode(ReplicationID{kListKey, kWorksId, MapKindWorld::kQueueSubBase + 1}, 1) ==
                        queues->NodeOf(*out) &&
                    queues->NodeOf(*in) != nullptr;
            client = queues && queues->IsClient();
            // Made from the industry's records, under their names.
            named = in && out && in->GetName() == "in" && in->GetSize() == 10 && out->GetName() == "out" &&
                    out->GetSize() == 2;
        }));
        EXPECT_TRUE(nodes) << (m == server.get() ? "server" : "client");
        EXPECT_TRUE(named) << (m == server.get() ? "server" : "client");
        EXPECT_EQ(client, m == this->client.get());
    }
}
