/*
 * Checks that drivers, their list and the list of driver commands keep seats, saved records and
 * replicated data consistent, using in-memory fakes in place of the game. FakeDriverWorld answers
 * vehicle and ownership lookups and writes down the callbacks it receives, while DriverAssetsFake
 * does the same for asset data and searches. Yard joins that world to harness vehicles and two
 * trains, so a test seats a driver, triggers an event and then compares the driver, the train and
 * the recorded calls. Record tests write and read through a single buffer, which has to be rewound
 * in between.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"

namespace {

constexpr KUID kDriverAsset{700001, 800, 0};
constexpr KUID kOrderAsset{700001, 801, 0};

// An order that is nothing but its properties, so a test can tell two queued orders apart by the
// values they carry through a save and load.
class Order : public DriverScheduleCommand
{
public:
    explicit Order(TagContainer p) : m_properties(std::move(p)) {}
    KUID GetCommandKUID() const override { return kOrderAsset; }
    TagContainer GetProperties() const override { return m_properties; }
    void SetProperties(const TagContainer& p) override { m_properties = p; }

private:
    TagContainer m_properties;
};

class OrderCommand : public DriverCommand
{
public:
    explicit OrderCommand(KUID k) : m_kuid(k) {}
    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return true; }
    // The order made here reports kOrderAsset from GetCommandKUID whatever m_kuid is, so tests
    // that need distinct commands compare the commands and not their orders.
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& p) override
    {
        return std::make_shared<Order>(p);
    }

private:
    KUID m_kuid;
};

// A world of named vehicles in trains, with a command list.
struct FakeDriverWorld : DriverWorld
{
    // An id that is not in byId gives null, the same answer as for a vehicle that does not exist.
    TrainVehicle* FindVehicle(uint32_t id) const override
    {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    TrainVehicle* FindVehicleByName(const std::string& name) const override
    {
        // Walks the map in id order, so of two vehicles with the same name the lower id wins. The
        // cast holds because Yard puts nothing but HarnessVehicle objects into byId.
        for (const auto& [id, v] : byId)
            if (static_cast<HarnessVehicle*>(v)->GetName() == name)
                return v;
        return nullptr;
    }
    std::string GetVehicleName(const TrainVehicle& v) const override
    {
        return static_cast<const HarnessVehicle&>(v).GetName();
    }
    // Leaving a seat arrives here as a null driver and overwrites the entry, so a vacated vehicle
    // stays in the map with a null value.
    void SetVehicleDriver(TrainVehicle& v, DriverScript* d) override { seated[&v] = d; }
    bool IsMultiplayerConnected() const override { return connected; }
    bool IsServer() const override { return server; }
    std::string GetTrainOwner(const TrainControls& t) const override
    {
        const auto it = owners.find(&t);
        return it == owners.end() ? std::string() : it->second;
    }
    // A train without an entry in owners has an empty owner name, which equals localPlayer until a
    // test sets it. Every train therefore counts as local by default, and only tests that fill in
    // owners see a refusal.
    bool IsTrainLocallyOwned(const TrainControls& t) const override { return GetTrainOwner(t) == localPlayer; }
    DriverCommandList* GetCommandList() override { return &commands; }
    // Knows a single command and gives null for any other KUID, unlike the factory of the commands
    // member below, which makes a command for whatever KUID it is handed.
    std::shared_ptr<DriverCommand> CreateCommand(const KUID& k) override
    {
        return k == kOrderAsset ? std::make_shared<OrderCommand>(k) : nullptr;
    }
    // Keeps each notification with its lead flag, so tests can check both that the script heard of
    // a train and that it was not told twice.
    void CallSetTrain(DriverScript&, TrainControls* train, bool lead) override
    {
        setTrainCalls.push_back({train, lead});
    }
    void OnDriverRemoving(DriverScript& d) override { removing.push_back(&d); }

    // Raw pointers filled in by Yard; the vehicles belong to the yard and not to the world.
    std::map<uint32_t, TrainVehicle*> byId;
    std::map<const TrainVehicle*, DriverScript*> seated;
    std::map<const TrainControls*, std::string> owners;
    std::string localPlayer;
    bool connected = false, server = false;
    DriverCommandList commands{[](const KUID& k) { return std::make_shared<OrderCommand>(k); }};
    std::vector<std::pair<TrainControls*, bool>> setTrainCalls;
    std::vector<DriverScript*> removing;
};

struct DriverAssetsFake : DriverAssets
{
    // The name is written even when the answer is false, so callers have to go by the return
    // value. KUID 700001/999 matches neither condition, which is how a test gets an asset that is
    // not a driver.
    bool GetDriverSpec(const KUID& k, std::string& name) override
    {
        name = "Driver " + std::to_string(k.contentId);
        return k.userId == -16 || k == kDriverAsset;
    }
    TagContainer GetAssetData(const KUID& asset, const std::string& name) override
    {
        // The key is the KUID's text with the data name straight after it. A test that plants data
        // directly has to build the key in the same way, or this lookup returns an empty
        // container.
        const auto it = data.find(std::string(asset.ToStringWithPrefix("").Text()) + name);
        return it == data.end() ? TagContainer() : it->second;
    }
    void SetAssetData(const KUID& asset, const std::string& name, const TagContainer& c) override
    {
        data[std::string(asset.ToStringWithPrefix("").Text()) + name] = c;
        ++writes;
    }
    // Notes which kind of search was asked for, so a test can check the order of the searches as
    // well as their number.
    std::vector<KUID> FindDriverAssets(bool highlyRated) override
    {
        searches.push_back(highlyRated);
        return highlyRated ? rated : installed;
    }
    // Returns the index the test chose, without checking it against count; a case has to set pick
    // within the list it expects to be used.
    int32_t RandomIndex(int32_t count) override
    {
        picks.push_back(count);
        return pick;
    }
    std::map<std::string, TagContainer> data;
    std::vector<KUID> rated, installed;
    std::vector<bool> searches;
    std::vector<int32_t> picks;
    int32_t pick = 0, writes = 0;
};

// Two trains of one locomotive and one wagon each.
struct Yard
{
    // Train A is loco1 coupled to wagon1, and train B is loco2 alone. The vehicles are registered
    // under ids 10, 11 and 20, which the ids member has already set by the time this body runs.
    Yard()
    {
        for (HarnessVehicle* v : {&loco1, &wagon1, &loco2})
            world.byId[v->id] = v;
        HarnessVehicle::Couple(loco1, 2, wagon1, 1);
        loco1.SetTrain(&trainA);
        wagon1.SetTrain(&trainA);
        loco2.SetTrain(&trainB);
    }
    // Takes the vehicles out of their trains while both still exist, since members are destroyed
    // only after this body.
    ~Yard()
    {
        for (HarnessVehicle* v : {&loco1, &wagon1, &loco2})
            v->SetTrain(nullptr);
    }
    FakeDriverWorld world;
    HarnessWorld trains;
    TrainControls trainA{trains, 0}, trainB{trains, 0};
    HarnessVehicle loco1{"loco one", 1000, true, 5, 5}, wagon1{"wagon one", 1000, false, 5, 5},
        loco2{"loco two", 1000, true, 5, 5};
    // Members are initialised in the order they are declared, so this runs after the vehicles are
    // built and before the constructor body reads their ids. Moved above the vehicles, it would
    // write to objects not yet constructed.
    bool ids = [this] {
        loco1.id = 10;
        wagon1.id = 11;
        loco2.id = 20;
        return true;
    }();
};

// A container with one integer in it, enough to mark an order.
TagContainer Soup(const char* key, int32_t value)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt(key, value);
    return c;
}

// Follows one driver through a locomotive, a wagon and another player's train, then out again by
// way of a released vehicle.
TEST(DriverScript, ASeatedDriverJoinsItsTrainAndLeavesIt)
{
    Yard y;
    DriverScript d(y.world, kDriverAsset, "Ann");
    ASSERT_TRUE(d.SetVehicle(&y.loco1, DriverScript::Source::Local));
    EXPECT_EQ(d.GetTrain(), &y.trainA);
    EXPECT_EQ(y.trainA.GetActiveDriver(), &d);
    EXPECT_TRUE(d.IsLeadDriver());
    EXPECT_EQ(y.world.seated[&y.loco1], &d);
    ASSERT_EQ(y.world.setTrainCalls.size(), 1u);
    EXPECT_EQ(y.world.setTrainCalls[0], std::make_pair(&y.trainA, true));
    EXPECT_TRUE(d.SetVehicle(&y.loco1, DriverScript::Source::Local)); // the same: nothing happens
    EXPECT_EQ(y.world.setTrainCalls.size(), 1u);
    // In a wagon the driver rides among the other drivers.
    ASSERT_TRUE(d.SetVehicle(&y.wagon1, DriverScript::Source::Local));
    // Only a locomotive seat makes the driver the active one. In the wagon that place is empty,
    // yet the driver still counts towards the train.
    EXPECT_EQ(y.trainA.GetActiveDriver(), nullptr);
    EXPECT_EQ(y.trainA.GetDriverCount(true), 1);
    EXPECT_EQ(y.world.seated[&y.loco1], nullptr);
    // Another player's train refuses a local seat, not the manager's.
    y.world.connected = true;
    y.world.localPlayer = "ann";
    y.world.owners[&y.trainB] = "bob";
    EXPECT_FALSE(d.SetVehicle(&y.loco2, DriverScript::Source::Local));
    // A refused seat changes nothing: the driver keeps the vehicle it had and is not left without
    // one.
    EXPECT_EQ(d.GetVehicle(), &y.wagon1);
    EXPECT_TRUE(d.SetVehicle(&y.loco2, DriverScript::Source::ReplicationManager));
    EXPECT_EQ(d.GetTrain(), &y.trainB);
    d.SetVehicle(nullptr, DriverScript::Source::Local);
    EXPECT_EQ(y.trainB.GetDriverCount(true), 0);

    // A vehicle that lets its driver go (as the train sees its driver): the
    // driver leaves it and its train; another vehicle's release is not its own.
    ASSERT_TRUE(d.SetVehicle(&y.loco1, DriverScript::Source::Local));
    TrainDriver& seated = d;
    // The release names loco2 while the driver sits in loco1, so it has to be ignored. The same
    // call with loco1 then empties both the seat and the train.
    seated.OnVehicleReleased(y.loco2);
    EXPECT_EQ(d.GetVehicle(), &y.loco1);
    seated.OnVehicleReleased(y.loco1);
    EXPECT_EQ(d.GetVehicle(), nullptr);
    EXPECT_EQ(d.GetTrain(), nullptr);
    EXPECT_EQ(y.trainA.GetDriverCount(true), 0);
}

// The vehicle a driver sits in moved into another train (its train merged
// into the other): the driver leaves the old train for the new one and the
// script hears of it; another vehicle's change is not its own.
TEST(DriverScript, ADriverFollowsItsVehicleIntoAnotherTrain)
{
    Yard y;
    DriverScript d(y.world, kDriverAsset, "Ann");
    ASSERT_TRUE(d.SetVehicle(&y.loco1, DriverScript::Source::Local));
    ASSERT_EQ(y.trainA.GetActiveDriver(), &d);
    // Seating already produced a notification, so later checks count from here.
    const size_t calls = y.world.setTrainCalls.size();
    TrainDriver& seated = d;
    // Puts loco2 into the driver's own train, to show that the vehicle named in the call decides
    // and not the train it joined.
    y.loco2.SetTrain(&y.trainA);
    seated.OnVehicleTrainChanged(y.loco2);
    EXPECT_EQ(d.GetTrain(), &y.trainA) << "not its vehicle";
    EXPECT_EQ(y.world.setTrainCalls.size(), calls);

    // The vehicle changes train before the driver is told, because the call carries only the
    // vehicle and the driver has to find the new train through it.
    y.loco1.SetTrain(&y.trainB);
    seated.OnVehicleTrainChanged(y.loco1);
    EXPECT_EQ(d.GetTrain(), &y.trainB);
    EXPECT_EQ(y.trainA.GetDriverCount(true), 0) << "gone from the old train";
    EXPECT_EQ(y.trainB.GetActiveDriver(), &d) << "in a locomotive of the new one";
    ASSERT_EQ(y.world.setTrainCalls.size(), calls + 1);
    EXPECT_EQ(y.world.setTrainCalls.back().first, &y.trainB);

    // Out of any train: the driver is in none.
    y.loco1.SetTrain(nullptr);
    seated.OnVehicleTrainChanged(y.loco1);
    EXPECT_EQ(d.GetTrain(), nullptr);
    EXPECT_EQ(y.trainB.GetDriverCount(true), 0);
    d.SetVehicle(nullptr, DriverScript::Source::Local);
}

// A driver record of version 7 saves and loads whole; a version-4 record
// names its vehicle by object id.
TEST(DriverScript, RecordsOfVersionsSevenAndFourLoad)
{
    Yard y;
    DriverScript d(y.world, kDriverAsset, "Ann");
    d.SetVehicle(&y.loco1, DriverScript::Source::Local);
    d.SetCommandFilter({kOrderAsset}, true);
    d.GetCommands().QueueNew(std::make_shared<Order>(Soup("stop", 3)));
    d.GetCommands().QueueNew(std::make_shared<Order>(Soup("stop", 4)));
    // Queueing into an empty queue begins a schedule, which ends drive-forever.
    d.SetDriveForever(true);
    d.SetExecuting(true);
    d.GetCommands().SetRepeat(true);
    CXStreamDynamicBuffer record;
    d.Save(record);
    // Saving leaves the position at the end of the buffer, so without the rewind Load would find
    // nothing to read.
    record.Seek(0, 0);
    DriverScript back(y.world, kDriverAsset, "");
    back.Load(record);
    // Nothing left over shows that Load reads exactly as much as Save wrote; a field added to one
    // of them alone would show up here.
    EXPECT_EQ(record.GetBytesLeft(), 0u);
    EXPECT_EQ(back.GetLocalisedName(), "Ann");
    EXPECT_EQ(back.GetVehicle(), &y.loco1);
    EXPECT_EQ(back.GetCommandFilter(), std::vector<KUID>{kOrderAsset});
    EXPECT_TRUE(back.GetDriveForever());
    EXPECT_TRUE(back.GetResumeAfterLoad());
    EXPECT_FALSE(back.IsExecuting()) << "a saved executing driver resumes after the load";
    EXPECT_TRUE(back.GetCommands().GetRepeat());
    ASSERT_EQ(back.GetCommands().Count(), 2u);
    // The second entry still carries 4, so the orders come back in the order they were queued
    // along with their properties.
    EXPECT_EQ(back.GetCommands().GetEntries()[1].command->GetProperties().GetInt("stop", 0), 4);
    CXStreamDynamicBuffer again;
    back.Save(again);
    // The loaded driver is waiting to resume and not executing, yet it saves to the same size as
    // the original.
    EXPECT_EQ(again.GetSize(), record.GetSize());

    // Version 4: drive-forever, executing, repeat, an i32 object id, the orders.
    CXStreamDynamicBuffer v4;
    // The record is laid out by hand: 4 bytes of version, three flag bytes, 4 bytes of object id
    // and 4 bytes of order count, 15 bytes in all.
    const uint32_t words[] = {4};
    v4.Write(words, 4);
    v4.WriteByte(0);
    // The executing flag, which comes back as GetResumeAfterLoad below.
    v4.WriteByte(1);
    v4.WriteByte(0);
    // Id 20 is loco2, so a correct lookup seats the driver in train B.
    const int32_t object = 20;
    v4.Write(&object, 4);
    // An order count of zero, so no orders follow.
    const uint32_t none = 0;
    v4.Write(&none, 4);
    v4.Seek(0, 0);
    DriverScript old(y.world, kDriverAsset, "Old");
    old.Load(v4);
    EXPECT_EQ(old.GetVehicle(), &y.loco2);
    EXPECT_TRUE(old.GetResumeAfterLoad());
    EXPECT_EQ(old.GetLocalisedName(), "Old") << "no name before version 6";
    // Version 1 has the object id only; an unknown version nothing.
    for (uint32_t version : {1u, 8u}) {
        // Both versions get the same 8 bytes. Version 1 turns id 20 into loco2, while version 8
        // must leave the driver unseated although a valid id follows.
        CXStreamDynamicBuffer r;
        r.Write(&version, 4);
        r.Write(&object, 4);
        r.Seek(0, 0);
        DriverScript other(y.world, kDriverAsset, "X");
        other.Load(r);
        EXPECT_EQ(other.GetVehicle(), version == 1 ? &y.loco2 : nullptr) << version;
    }
    d.SetVehicle(nullptr, DriverScript::Source::Local);
    back.SetVehicle(nullptr, DriverScript::Source::Local);
    old.SetVehicle(nullptr, DriverScript::Source::Local);
}

// On the host a client's record seats its driver only where that client may sit.
TEST(DriverScript, TheHostHoldsAClientsRecordToTheOwnershipRule)
{
    Yard y;
    y.world.connected = true;
    y.world.server = true;
    y.world.owners[&y.trainA] = "ann";
    y.world.owners[&y.trainB] = "bob";
    DriverScript d(y.world, kDriverAsset, "Ann");
    d.SetOwner("ann");
    // The refused vehicle comes first on purpose. Id 20 is in bob's train and leaves the driver
    // without a seat, then id 10 in ann's train seats it. The other way round, the driver would
    // still sit in loco1 after the refusal and the null check would prove nothing.
    for (auto [vehicle, seated] : {std::pair{20, false}, std::pair{10, true}}) {
        CXStreamDynamicBuffer wire;
        const int32_t id = vehicle;
        wire.Write(&id, 4);
        wire.Seek(0, 0);
        // The call reports success even when the seat is refused; the refusal shows only in
        // GetVehicle.
        EXPECT_TRUE(d.SetReplicationData(DriverScript::kOwnerToServer, 3, wire));
        EXPECT_EQ(d.GetVehicle() != nullptr, seated) << vehicle;
    }
    EXPECT_EQ(d.GetTrain(), &y.trainA);
    // The server's own records are the server's to apply.
    CXStreamDynamicBuffer wire;
    const int32_t id = 20;
    wire.Write(&id, 4);
    wire.Seek(0, 0);
    // The same id 20 that was refused from the client is applied here, since the ownership rule
    // does not bind records coming from the server.
    EXPECT_TRUE(d.SetReplicationData(DriverScript::kServerToOthers, 3, wire));
    EXPECT_EQ(d.GetTrain(), &y.trainB);
    d.SetVehicle(nullptr, DriverScript::Source::ReplicationManager);
}

// With no filter set every command passes, so the filter has two states: not in force, and in
// force with a list that may be empty.
TEST(DriverScript, FiltersAndRelevance)
{
    Yard y;
    DriverScript d(y.world, kDriverAsset, "Ann");
    EXPECT_TRUE(d.IsCommandAllowed(kOrderAsset));
    d.SetCommandFilter({}, true);
    EXPECT_FALSE(d.IsCommandAllowed(kOrderAsset)) << "an empty filter in force allows nothing";
    // Relevance depends on the direction as well as the record: record 0 goes from the server to
    // the owner but not from the owner to the server.
    EXPECT_TRUE(d.IsRelevant(DriverScript::kOwnerToServer, 11, nullptr));
    EXPECT_FALSE(d.IsRelevant(DriverScript::kOwnerToServer, 0, nullptr));
    EXPECT_TRUE(d.IsRelevant(DriverScript::kServerToOwner, 0, nullptr));
    EXPECT_TRUE(d.IsRelevant(DriverScript::kServerToOthers, 6, nullptr));
    d.SetVehicle(&y.loco1, DriverScript::Source::Local);
    TrainReplicationPeer peer;
    peer.id = TrainReplicationId{9, 1, 0};
    peer.viewedVehicle = 11; // the wagon of the same train
    // The viewer need not look at the driver's own vehicle. Wagon 11 shares train A with loco1, so
    // record 6 goes out, while vehicle 20 in train B stops it.
    EXPECT_TRUE(d.IsRelevant(DriverScript::kServerToOthers, 6, &peer));
    peer.viewedVehicle = 20;
    EXPECT_FALSE(d.IsRelevant(DriverScript::kServerToOthers, 6, &peer));
    y.world.commands.SetAllowDriverOrderListReplication(false);
    // Viewing the wagon passed before, so with the view set back to it the switched-off order list
    // is the only reason left for the refusal.
    peer.viewedVehicle = 11;
    EXPECT_FALSE(d.IsRelevant(DriverScript::kServerToOthers, 6, &peer));
    d.SetVehicle(nullptr, DriverScript::Source::Local);
}

TEST(DriverCharacterList, NewDriversTakeTheDefaultsInTurnAndATakenIdMakesNone)
{
    FakeDriverWorld world;
    DriverAssetsFake assets;
    DriverCharacterList list(world, assets);
    std::vector<KUID> made;
    for (int i = 0; i < 8; ++i) {
        // A null KUID asks the list to choose a default driver itself.
        DriverScript* d = list.AddDriver(KUID::Null());
        ASSERT_NE(d, nullptr);
        made.push_back(d->GetAssetKUID());
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(made[size_t(i)], DriverCharacterList::DefaultDriver(uint32_t(i % 7))) << i;
    // There are seven defaults in the rotation, so the eighth driver, index 7, starts again at 7 %
    // 7 = 0.
    EXPECT_EQ(made[7], made[0]);
    EXPECT_EQ(list.AddDriver(KUID(700001, 999, 0)), nullptr) << "no driver asset";
    DriverScript* placed = list.AddDriver(kDriverAsset, 40);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetId(), 40u);
    EXPECT_EQ(list.AddDriver(kDriverAsset, 40), nullptr) << "the id is taken";
    // Eight defaults and the driver with id 40; the two refused calls added nothing.
    EXPECT_EQ(list.CountItems(), 9u);
    list.RemoveDriver(placed);
    EXPECT_EQ(list.GetDriver(40), nullptr);
    EXPECT_EQ(world.removing, std::vector<DriverScript*>{placed}) << "the driver bar lets go first";
    // A driver of another list is left alone; the bar still lets go of it.
    DriverCharacterList other(world, assets);
    DriverScript* stranger = other.AddDriver(kDriverAsset);
    list.RemoveDriver(stranger);
    EXPECT_EQ(other.GetDriver(stranger->GetId()), stranger);
    // One call for the placed driver and one for the stranger, which its own list still holds.
    EXPECT_EQ(world.removing.size(), 2u);
}

// The test track's avatar: the stored one; else a highly rated driver, else
// any installed one, picked at random and stored for the next call.
TEST(DriverCharacterList, TheAvatarDriverIsPickedOnceAndKept)
{
    FakeDriverWorld world;
    const KUID a{700001, 10, 0}, b{700001, 11, 0}, c{700001, 12, 0};
    struct Case
    {
        const char* name;
        std::vector<KUID> rated, installed;
        int32_t pick;
        KUID expected;
        std::vector<bool> searches;
    };
    // The searches column gives the expected calls in order, true for highly rated and false for
    // any installed. With pick 1 the first case takes b from {a, b} and never reaches the second
    // search.
    const Case cases[] = {
        {"a rated one", {a, b}, {a, b, c}, 1, b, {true}},
        {"none rated: any installed", {}, {a, b, c}, 2, c, {true, false}},
        {"none installed", {}, {}, 0, KUID::Null(), {true, false}},
    };
    for (const Case& k : cases) {
        DriverAssetsFake assets;
        assets.rated = k.rated;
        assets.installed = k.installed;
        assets.pick = k.pick;
        DriverCharacterList list(world, assets);
        EXPECT_EQ(list.GetAvatarDriverKUID(), k.expected) << k.name;
        EXPECT_EQ(assets.searches, k.searches) << k.name;
        // The next call reads the stored choice and searches no more.
        EXPECT_EQ(list.GetAvatarDriverKUID(), k.expected) << k.name;
        // A null result is not stored, so the second call searches all over again: 2 * 2 = 4
        // searches and no write. A found driver is written once and the count stays at 1.
        EXPECT_EQ(assets.searches.size(), k.expected.IsNull() ? 2 * k.searches.size() : k.searches.size()) << k.name;
        EXPECT_EQ(assets.writes, k.expected.IsNull() ? 0 : 1) << k.name;
    }
    // A stored driver is the answer at once.
    DriverAssetsFake assets;
    TagContainer settings = TagContainer::MakeNew();
    settings.SetKUID(Zel::PString("avatar-driver"), a);
    // Plants the settings under the same key that GetAssetData puts together from the rule's KUID
    // and the data name.
    assets.data[std::string(DriverCharacterList::kRailyardRule.ToStringWithPrefix("").Text()) +
                "railyard-rule.Settings"] = settings;
    DriverCharacterList list(world, assets);
    EXPECT_EQ(list.GetAvatarDriverKUID(), a);
    EXPECT_TRUE(assets.searches.empty());
}

// The server's list names A and B; a list holding B and D ends with B, A.
TEST(DriverCommandList, AReplicatedListTakesTheServersCommands)
{
    const KUID A{700001, 1, 0}, B{700001, 2, 0}, D{700001, 4, 0};
    // The client needs a factory as well, because a command it lacks, such as A, has to be made
    // from the KUID that was sent.
    auto factory = [](const KUID& k) { return std::make_shared<OrderCommand>(k); };
    DriverCommandList server(factory), client(factory);
    server.AddCommand(A);
    server.AddCommand(B);
    // Adding a command twice returns the one already there, so the list still holds two.
    EXPECT_EQ(server.AddCommand(A), server.FindCommand(A));
    EXPECT_EQ(server.GetCommands().size(), 2u);
    client.AddCommand(B);
    client.AddCommand(D);
    EXPECT_TRUE(server.IsRelevant(4097, 2));
    EXPECT_FALSE(server.IsRelevant(4099, 2));
    EXPECT_FALSE(server.IsRelevant(4097, 0));
    CXStreamDynamicBuffer wire;
    ASSERT_TRUE(server.WriteReplicationData(4097, 2, wire));
    wire.Seek(0, 0);
    ASSERT_TRUE(client.SetReplicationData(4097, 2, wire));
    ASSERT_EQ(client.GetCommands().size(), 2u);
    // B was already on the client and keeps its place, D is dropped because the server does not
    // list it, and A is added at the end. The result has the server's commands but not the
    // server's order.
    EXPECT_EQ(client.GetCommands()[0]->GetKUID(), B);
    EXPECT_EQ(client.GetCommands()[1]->GetKUID(), A);
    // Switching replication off on a connected client clears the others' queues.
    int cleared = 0;
    client.isConnectedClient = [] { return true; };
    client.clearRemoteDriversQueues = [&cleared] { ++cleared; };
    client.SetAllowDriverOrderListReplication(false);
    // Repeats the call with the value already set; the queues are cleared on the change only, so
    // the count stays at 1.
    client.SetAllowDriverOrderListReplication(false);
    EXPECT_EQ(cleared, 1);
}

} // namespace
