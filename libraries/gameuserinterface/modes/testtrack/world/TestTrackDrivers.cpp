/*
 * Gives test trains their drivers and orders, and turns a command's visit or pass of a track mark
 * into an autopilot target. A mark named while a schedule is built becomes an entry in m_aims;
 * IssueOwn hands its target to the train, and StepBeforeBrakes takes the target's absence from the
 * autopilot as arrival. SaveDriver and ReadRecord carry a driver, its orders and progress between
 * worlds, and Restore brings a train to such a record. GiveOrders and Restore begin an order only
 * where m_runs is set. A target belongs to its aim, so the train must let go of it before the aim
 * is erased.
 */
#include "world/TestTrackDrivers.h"

#include "assetapi/KOBAssetData.h"
#include "files/TagDatabaseFile.h"
#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "driver/DriverDestination.h"
#include "graph/TrackStretch.h"
#include "trackside/MOTrackside.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testtrackdrivers {

// A stream's bounds on the orders of one driver and the bytes of one order's settings.
constexpr uint32_t kMostOrders = 1024;
constexpr uint32_t kMostSettingsBytes = 1u << 20;

// A visit: the train arrives at no more than 2 m/s and is there once a
// vehicle is within 5 m of the mark's place on the track. A pass keeps its
// speed and counts within 10 m (a step at line speed covers a few metres).
constexpr float kArrivalSpeed = 2.0f;
constexpr float kArrivalDistance = 5.0f;
constexpr float kPassSpeed = 1000.0f;
constexpr float kPassDistance = 10.0f;
// The schedule bit of a front order that drives to a mark.
constexpr uint8_t kDrivesToMarkBit = 128;

// Calls are told apart by comparing these whole strings, so each has to match the caller's
// signature to the letter.
constexpr const char* kVisitTrackMark = "$void@DriverCharacter::DriverVisitTrackMark(TrackMark)";
constexpr const char* kThroughTrackMark = "$void@DriverCharacter::DriverThroughTrackMark(TrackMark)";
// The rest of a planned route's calls: nothing to do on the course's one line.
constexpr const char* kRouteCalls[] = {"$void@DriverCharacter::DriverTakeJunction(JunctionBase,int)",
                                       "$void@DriverCharacter::DriverVisitTrack(Track)",
                                       "$void@DriverCharacter::DriverCompleteJunctions()",
                                       "$void@DriverCharacter::DriverSetAllowCoupling(bool,Train)"};

// A void pointer may be cast back only to the type it was made from, so it is read as a
// TrackObject first and dynamic_cast then tells whether that is a trackside object. The caller
// must pass a TrackObject or null; any other TrackObject comes back as null.
const MOTrackside* AsMark(const void* object)
{
    return object ? dynamic_cast<const MOTrackside*>(static_cast<const TrackObject*>(object)) : nullptr;
}

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string KUIDText(const KUID& kuid)
{
    const Zel::PString text = kuid.ToString();
    return text.Text() ? text.Text() : "";
}

// The value's memory goes out as it stands, in the machine's byte order and exact width, so T has
// to be a plain type and the matching Take has to use the same one. The casts in SaveDriver fix
// those widths.
template <typename T>
void Put(CXStream& stream, const T& value)
{
    stream.Write(&value, sizeof value);
}

// False when the stream ends inside the value, which ReadRecord takes as a broken record.
template <typename T>
bool Take(CXStream& stream, T& value)
{
    return stream.ReadBytes(&value, sizeof value) == sizeof value;
}

// An unassigned container is written as an empty one, so an order without settings and one with
// empty settings give the same bytes, and SameOrders takes them as equal.
std::vector<uint8_t> Bytes(const TagContainer& container)
{
    std::vector<uint8_t> bytes;
    TagDatabaseFile::WriteBinaryToBuffer(container.IsAssigned() ? container : TagContainer::MakeNew(), bytes);
    return bytes;
}

// A copy of its own: the order keeps no container the caller goes on changing.
TagContainer Copy(const TagContainer& container)
{
    TagContainer copy = TagContainer::MakeNew();
    if (container.IsAssigned() && !container.IsNull())
        copy.CopyFrom(container);
    return copy;
}

// Sequence counts, and settings are compared by their binary form.
bool SameOrders(const std::vector<TestTrackDriverOrder>& a, const std::vector<TestTrackDriverOrder>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].command != b[i].command || Bytes(a[i].properties) != Bytes(b[i].properties))
            return false;
    return true;
}

// Packs seven flags into the low seven bits, leaving 128 for kDrivesToMarkBit: a visit that has
// just arrived is ended and stopping, 8 + 16 = 24. begun is not among them, as SaveDriver writes
// it as a byte of its own.
uint8_t ScheduleBits(const TestTrackDrivers::Schedule& s)
{
    return uint8_t((s.driveForever ? 1 : 0) | (s.turnAround ? 2 : 0) | (s.running ? 4 : 0) | (s.ended ? 8 : 0) |
                   (s.stopping ? 16 : 0) | (s.halting ? 32 : 0) | (s.turning ? 64 : 0));
}

// The reverse of ScheduleBits, with the same values: 24 gives ended and stopping. Bit 128 is
// ignored here and read by ReadRecord, and begun keeps its default until Restore sets it.
TestTrackDrivers::Schedule FromBits(uint8_t bits)
{
    TestTrackDrivers::Schedule s;
    s.driveForever = bits & 1;
    s.turnAround = bits & 2;
    s.running = bits & 4;
    s.ended = bits & 8;
    s.stopping = bits & 16;
    s.halting = bits & 32;
    s.turning = bits & 64;
    return s;
}

} // namespace testtrackdrivers

// Orders come in the container's sequence, whatever its children are called. A child that is no
// container, or has no kuid, is passed over, so the list may be shorter than the tag count.
std::vector<TestTrackDriverOrder> ReadTestTrackDriverOrders(const TagContainer& container)
{
    using testtrackdrivers::Tag;
    std::vector<TestTrackDriverOrder> orders;
    if (!container.IsAssigned() || container.IsNull())
        return orders;
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer child = container.GetSoupAt(i);
        if (!child.IsAssigned() || child.IsNull())
            continue;
        TestTrackDriverOrder order;
        order.command = child.GetAsKUID(Tag("kuid"), KUID::Null());
        if (order.command.IsNull())
            continue;
        order.properties = testtrackdrivers::Copy(child.GetSoup(Tag("properties")));
        orders.push_back(std::move(order));
    }
    return orders;
}

// Children are named by position, "0", "1" and so on, and carry the two tags
// ReadTestTrackDriverOrders looks for. An order without settings gets an empty properties
// container.
TagContainer WriteTestTrackDriverOrders(const std::vector<TestTrackDriverOrder>& orders)
{
    using testtrackdrivers::Tag;
    TagContainer out = TagContainer::MakeNew();
    for (size_t i = 0; i < orders.size(); ++i) {
        TagContainer child = TagContainer::MakeNew();
        child.SetKUID(Tag("kuid"), orders[i].command);
        child.SetSoup(Tag("properties"), testtrackdrivers::Copy(orders[i].properties));
        char name[24];
        std::snprintf(name, sizeof name, "%d", int(i));
        out.SetSoup(Tag(name), child);
    }
    return out;
}

std::vector<TestTrackDriverOrder> ReadTestTrackCourseOrders(const KUID& course)
{
    using testtrackdrivers::Tag;
    if (course.IsNull())
        return {};
    const TagContainer config = KOBGetAssetConfig(course);
    // The kind is checked so that another sort of asset gives no orders, even if it has a
    // container of the same name.
    if (!config.IsAssigned() || config.IsNull() ||
        std::string(config.GetString(Tag("kind")).TextOrEmpty()) != "testtrack-course")
        return {};
    return ReadTestTrackDriverOrders(config.GetSoup(Tag("driver-commands")));
}

namespace testtrackdrivers {

// The installed, usable assets of the index whose category list meets the filter.
std::vector<KUID> FindInstalled(AssetIndex& index, const char* filter)
{
    std::vector<KUID> found;
    const std::vector<AssetIndexRec*> records = index.SnapshotRecords();
    AssetIndexHold hold(index);
    for (const AssetIndexRec* record : records) {
        // Installed and usable: its files here, enabled, not failed validation.
        if (!record->IsLocallyAvailable() || (record->status1.Load() & AssetIndexRec::kFaulty))
            continue;
        if (KOBMatchListFilter(record->kindCodes.View(), filter))
            found.push_back(record->kuid);
    }
    return found;
}

} // namespace testtrackdrivers

std::vector<KUID> FindTestTrackGeneralCommands(AssetIndex& index)
{
    return testtrackdrivers::FindInstalled(index, "SQ;GEN");
}

// No rating is looked up, so a request for highly rated drivers gets an empty list.
std::vector<KUID> TestTrackDrivers::FindDriverAssets(bool highlyRated)
{
    if (highlyRated)
        return {};
    return testtrackdrivers::FindInstalled(AssetIndex::Global(), "DR");
}

TestTrackDrivers::TestTrackDrivers(TrainList& trains, DriverCommandFactory factory, bool runs)
    : DriverScheduleHost(trains), m_commands(std::move(factory)), m_runs(runs)
{
    // Made last, as this host is whole.
    m_list = std::make_unique<DriverCharacterList>(*this, *this);
}

// DropAim erases the entry it finds, which ends the loop. The keys are still live drivers here:
// the list goes afterwards, and a driver that leaves earlier has its aim dropped in CallScript.
TestTrackDrivers::~TestTrackDrivers()
{
    // No train keeps an aim of this host's.
    while (!m_aims.empty())
        DropAim(*m_aims.begin()->first);
    // The drivers leave their trains while this host still answers.
    m_list.reset();
}

void TestTrackDrivers::DropAim(const DriverScript& driver)
{
    const auto found = m_aims.find(&driver);
    if (found == m_aims.end())
        return;
    TrainControls* train = const_cast<DriverScript&>(driver).GetTrain();
    // The train holds a bare pointer to the target, so it is cleared before the erase frees it. A
    // target that something else has set since is left in place.
    if (found->second.target && train && train->GetAutopilotTarget().object == found->second.target.get())
        train->SetAutopilotTarget(TrainTarget{}, 0.0f, 0.0f);
    m_aims.erase(found);
}

// An object that is not a trackside one has no kinds. Only the track-mark and vehicle bits of its
// own flags pass through; being attached to the track is judged by a valid track position.
uint32_t TestTrackDrivers::GetKindFlags(const TrackObject& object) const
{
    const auto* mark = dynamic_cast<const MOTrackside*>(&object);
    if (!mark)
        return 0;
    uint32_t kinds = uint32_t(mark->GetFlags()) & (DriverKind::kTrackMark | DriverKind::kVehicle);
    if (mark->GetTrackpos().IsValid())
        kinds |= DriverKind::kTrackAttached;
    return kinds;
}

TrackStretch* TestTrackDrivers::GetObjectStretch(const TrackObject& object) const
{
    const auto* mark = dynamic_cast<const MOTrackside*>(&object);
    return mark && mark->GetTrackpos().IsValid() ? mark->GetTrackpos().GetStretch() : nullptr;
}

std::string TestTrackDrivers::GetObjectName(TrackObject& object) const
{
    const auto* mark = dynamic_cast<const MOTrackside*>(&object);
    return mark ? mark->GetName() : std::string();
}

// The aim goes before the base class handles the call, so a departing driver leaves no entry keyed
// by its address and a new schedule starts without the old mark. For a new schedule this happens
// only while DriversAct is true.
bool TestTrackDrivers::CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result)
{
    // A new schedule, or a driver that goes: its aim goes first.
    if (std::strcmp(call.signature, kDriverCallNotifyRemoveDriver) == 0 ||
        (DriversAct() && std::strcmp(call.signature, kDriverCallBeginIssueSchedule) == 0))
        DropAim(driver);
    return DriverScheduleHost::CallScript(driver, call, result);
}

// Returns true for a call it recognises even when there is nothing to aim at: a mark that is null,
// off the track or named outside a schedule being built leaves m_aims as it was. The last usable
// mark of a schedule wins, since each one resets the aim. The train is not touched until IssueOwn.
bool TestTrackDrivers::CallOther(DriverScript& driver, const DriverScriptCall& call, DriverSchedule& schedule)
{
    const bool visit = std::strcmp(call.signature, testtrackdrivers::kVisitTrackMark) == 0;
    if (visit || std::strcmp(call.signature, testtrackdrivers::kThroughTrackMark) == 0) {
        const MOTrackside* mark = testtrackdrivers::AsMark(call.object);
        if (schedule.building && mark && mark->GetTrackpos().IsValid()) {
            MarkAim& aim = m_aims[&driver];
            aim = MarkAim{};
            aim.named = true;
            // The place is copied, so the aim does not depend on the mark object from here on.
            aim.at = mark->GetTrackpos().GetRaisedWorldCoordinate();
            aim.stop = visit;
        }
        return true;
    }
    for (const char* route : testtrackdrivers::kRouteCalls)
        if (std::strcmp(call.signature, route) == 0)
            return true;
    return false;
}

// False when no mark was named, which leaves the schedule to the caller. Otherwise the aim gets a
// target of its own, kept alive in m_aims while the autopilot points at it, and the train is set
// driving; StepBeforeBrakes notices the end.
bool TestTrackDrivers::IssueOwn(DriverScript& driver, TrainControls& train, DriverSchedule& schedule)
{
    const auto found = m_aims.find(&driver);
    if (found == m_aims.end() || !found->second.named)
        return false;
    MarkAim& aim = found->second;
    // A route that begins behind the train turns it round at once, moving or not.
    if (schedule.turnAround)
        train.Reverse(false);
    aim.target = std::make_unique<MarkTarget>(aim.at);
    TrainTarget target;
    target.object = aim.target.get();
    if (aim.stop)
        train.SetAutopilotTarget(target, testtrackdrivers::kArrivalSpeed, testtrackdrivers::kArrivalDistance);
    else
        train.SetAutopilotTarget(target, testtrackdrivers::kPassSpeed, testtrackdrivers::kPassDistance);
    DriveOn(train);
    schedule.running = true;
    return true;
}

// While the autopilot holds this aim's target the train is still on its way. Once it holds
// anything else the mark counts as reached, so code that sets another target has to drop the aim
// first. An aim without a target, as Restore leaves it where drivers do not run, is passed over.
void TestTrackDrivers::StepBeforeBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule)
{
    const auto found = m_aims.find(&driver);
    if (found == m_aims.end() || !found->second.target || !train || !schedule.running)
        return;
    if (train->GetAutopilotTarget().object == found->second.target.get())
        return;
    // There: a visit stops the train; a pass drives on. Either way the next order follows.
    const bool stop = found->second.stop;
    // stop is read beforehand because the erase ends the entry. The target can be freed now, as
    // the train no longer points at it.
    m_aims.erase(found);
    if (stop) {
        train->SetAutopilotMode(1);
        schedule.stopping = true;
    }
    schedule.running = false;
    schedule.ended = true;
}

// A command that cannot be made is logged and the rest are still offered, so a result below
// commands.size() tells of failures.
size_t TestTrackDrivers::OfferCommands(const std::vector<KUID>& commands)
{
    size_t offered = 0;
    for (const KUID& kuid : commands) {
        if (m_commands.AddCommand(kuid))
            ++offered;
        else
            Zel::LogWarning("TestTrackDrivers::OfferCommands> the driver command %s is not offered (no command was "
                            "made of it)",
                            testtrackdrivers::KUIDText(kuid).c_str());
    }
    return offered;
}

// ForEach has no early way out here, so the check on found keeps the first match. Null when the
// train has no driver.
DriverScript* TestTrackDrivers::GetDriver(const TrainControls& train) const
{
    DriverScript* found = nullptr;
    m_list->ForEach([&](WorldListItem* item) {
        auto* driver = dynamic_cast<DriverScript*>(item);
        if (!found && driver && driver->GetTrain() == &train)
            found = driver;
    });
    return found;
}

// Settings are copied, so changing the result does not alter the driver's queue. Entries without a
// command are left out, and a train without a driver gives an empty list.
std::vector<TestTrackDriverOrder> TestTrackDrivers::GetOrders(const TrainControls& train) const
{
    std::vector<TestTrackDriverOrder> orders;
    DriverScript* driver = GetDriver(train);
    if (!driver)
        return orders;
    for (const DriverScheduleEntry& entry : driver->GetCommands().GetEntries())
        if (entry.command)
            orders.push_back({entry.command->GetCommandKUID(), testtrackdrivers::Copy(entry.command->GetProperties())});
    return orders;
}

std::vector<uint8_t> TestTrackDrivers::GetOrderBytes(const TrainControls& train) const
{
    std::vector<uint8_t> bytes;
    // Each part counted, so that two lists of orders never give the same bytes.
    auto add = [&bytes](const uint8_t* data, size_t size) {
        // Without the counts "ab" then "c" would give the same bytes as "a" then "bc"; with them
        // the first part is led by 2 in one case and by 1 in the other.
        const uint32_t count = uint32_t(size);
        const auto* raw = reinterpret_cast<const uint8_t*>(&count);
        bytes.insert(bytes.end(), raw, raw + sizeof count);
        bytes.insert(bytes.end(), data, data + size);
    };
    for (const TestTrackDriverOrder& order : GetOrders(train)) {
        const std::string command = testtrackdrivers::KUIDText(order.command);
        const std::vector<uint8_t> settings = testtrackdrivers::Bytes(order.properties);
        add(reinterpret_cast<const uint8_t*>(command.data()), command.size());
        add(settings.data(), settings.size());
    }
    return bytes;
}

// Adds one order with empty settings, at the queue's insert position if one is set and otherwise
// at the end. It does not begin the order. False, with a log line, when there is no driver or no
// order can be made.
bool TestTrackDrivers::QueueOrder(TrainControls& train, const KUID& command)
{
    DriverScript* driver = GetDriver(train);
    if (!driver) {
        Zel::LogWarning("TestTrackDrivers::QueueOrder> the train has no driver to give %s to",
                        testtrackdrivers::KUIDText(command).c_str());
        return false;
    }
    std::shared_ptr<DriverCommand> maker = m_commands.AddCommand(command);
    DriverScheduleCommandRef made = maker ? maker->CreateScheduleCommand(TagContainer::MakeNew()) : nullptr;
    if (!made) {
        Zel::LogWarning("TestTrackDrivers::QueueOrder> no order of the driver command %s",
                        testtrackdrivers::KUIDText(command).c_str());
        return false;
    }
    DriverCommands& queue = driver->GetCommands();
    // The position is taken and cleared at once, so it serves this one order and not the next.
    const DriverCommandsPosition at = queue.GetInsertPosition();
    queue.SetInsertPosition(DriverCommandsPosition());
    // Kept to see whether the front changes: with A and B queued, C at the end leaves A's schedule
    // standing, while C put before A resets it. In an empty queue this is null, so the first order
    // counts as a new front.
    const DriverScheduleCommandRef front = queue.IsEmpty() ? nullptr : queue.GetEntries().front().command;
    const DriverScheduleEntry entry(std::move(made), queue.TakeNumber());
    if (at.GetQueue() == &queue)
        queue.InsertCommand(entry, at);
    else
        queue.AddCommand(entry);
    // A new front order has not begun, whatever the one before it had done.
    if (queue.GetEntries().front().command != front)
        ScheduleOf(*driver) = Schedule{};
    return true;
}

// Loops until GetDriver finds none, as more than one driver may belong to the train. It relies on
// the list detaching each driver it removes.
void TestTrackDrivers::RemoveDriver(const TrainControls& train)
{
    while (DriverScript* driver = GetDriver(train))
        m_list->RemoveDriver(driver);
}

// The drivers are gathered first because removing one changes the list that ForEach is walking.
void TestTrackDrivers::RemoveAll()
{
    std::vector<DriverScript*> drivers;
    m_list->ForEach([&](WorldListItem* item) {
        if (auto* driver = dynamic_cast<DriverScript*>(item))
            drivers.push_back(driver);
    });
    for (DriverScript* driver : drivers)
        m_list->RemoveDriver(driver);
}

// An order that cannot be made is logged, told to problems when that is given, and skipped, so the
// queue may end up shorter than orders. The schedule is reset last, so the new front order
// inherits none of the old one's progress.
void TestTrackDrivers::Queue(DriverScript& driver, const std::vector<TestTrackDriverOrder>& orders,
                             std::vector<std::string>* problems, const std::string& failedText)
{
    // The old orders go and the new ones are queued without acting on the
    // train; the front one begins afterwards, where the drivers run.
    m_holding = true;
    driver.GetCommands().Clear();
    for (const TestTrackDriverOrder& order : orders) {
        std::shared_ptr<DriverCommand> command = m_commands.AddCommand(order.command);
        DriverScheduleCommandRef made = command ? command->CreateScheduleCommand(order.properties) : nullptr;
        if (!made) {
            Zel::LogWarning("TestTrackDrivers::GiveOrders> no order of the driver command %s",
                            testtrackdrivers::KUIDText(order.command).c_str());
            if (problems)
                problems->push_back(failedText + " " + testtrackdrivers::KUIDText(order.command));
            continue;
        }
        driver.AddDriverScheduleCommand(std::move(made));
    }
    m_holding = false;
    ScheduleOf(driver) = Schedule{};
}

// Null when the train has no seat or no driver can be made; nothing is queued then and problems is
// left alone. An empty list of orders clears the queue and begins nothing.
DriverScript* TestTrackDrivers::GiveOrders(TrainControls& train, const std::vector<TestTrackDriverOrder>& orders,
                                           std::vector<std::string>& problems, const std::string& failedText)
{
    DriverScript* driver = GetDriver(train);
    if (!driver) {
        TrainVehicle* seat = DriverSeat(train);
        if (!seat)
            return nullptr;
        driver = Seat(m_list->GetAvatarDriverKUID(), *seat);
        if (!driver)
            return nullptr;
    }
    Queue(*driver, orders, &problems, failedText);
    if (m_runs && !driver->GetCommands().IsEmpty())
        driver->ReissueLastCommand();
    return driver;
}

// Tries the driver asked for, then the null KUID, so that a driver that cannot be made need not
// leave the train without one. A kuid that is null already gets no second try, and the log carries
// the last attempt's error.
DriverScript* TestTrackDrivers::Seat(const KUID& kuid, TrainVehicle& seat)
{
    std::string error;
    DriverScript* driver = SeatDriver(*m_list, kuid, seat, error);
    if (!driver && !kuid.IsNull())
        driver = SeatDriver(*m_list, KUID::Null(), seat, error);
    if (!driver)
        Zel::LogWarning("TestTrackDrivers::Seat> no driver for the train: %s", error.c_str());
    return driver;
}

// Writes a single 0 when no driver sits in a vehicle of this train. Otherwise come 1, the seat's
// index, the driver's KUID, the begun byte, the schedule bits, the autopilot mode and the order
// count, then each order's KUID, settings size and settings. ReadRecord takes the fields in this
// sequence, so the two must change together.
void TestTrackDrivers::SaveDriver(const TrainControls& train, CXStream& stream) const
{
    DriverScript* driver = GetDriver(train);
    const std::vector<TrainVehicle*>& vehicles = train.GetVehicles();
    const auto seat = driver ? std::find(vehicles.begin(), vehicles.end(), driver->GetVehicle()) : vehicles.end();
    if (!driver || seat == vehicles.end()) {
        testtrackdrivers::Put(stream, uint8_t(0));
        return;
    }
    testtrackdrivers::Put(stream, uint8_t(1));
    // An index, because a vehicle's address means nothing in another world. Restore looks it up in
    // its own train, whose vehicles must stand in the same sequence.
    testtrackdrivers::Put(stream, uint32_t(seat - vehicles.begin()));
    WriteKUIDToStream(stream, driver->GetAssetKUID());
    const Schedule* schedule = FindSchedule(*driver);
    // The front order is under way (begun here, or in the world this state came from).
    const bool begun = schedule && schedule->begun && driver->IsExecuting();
    testtrackdrivers::Put(stream, uint8_t(begun ? 1 : 0));
    uint8_t bits = schedule ? testtrackdrivers::ScheduleBits(*schedule) : uint8_t(0);
    // An entry in m_aims is enough, with or without a target, so a world that only holds the
    // orders passes the bit on to the next copy.
    if (begun && m_aims.count(driver))
        bits |= testtrackdrivers::kDrivesToMarkBit;
    testtrackdrivers::Put(stream, bits);
    testtrackdrivers::Put(stream, int32_t(train.GetAutopilotMode()));
    const std::vector<TestTrackDriverOrder> orders = GetOrders(train);
    testtrackdrivers::Put(stream, uint32_t(orders.size()));
    for (const TestTrackDriverOrder& order : orders) {
        WriteKUIDToStream(stream, order.command);
        // Counted, so a reader knows the settings are whole before it reads them.
        const std::vector<uint8_t> settings = testtrackdrivers::Bytes(order.properties);
        testtrackdrivers::Put(stream, uint32_t(settings.size()));
        stream.Write(settings.data(), settings.size());
    }
}

// Reads a record without touching a train, so Restore can be given a whole one. False for a stream
// that ends early, a present or begun byte above 1, too many orders, or settings that are too
// large or do not parse; record then holds only part and is not for use. A record of no driver is
// valid.
bool TestTrackDrivers::ReadRecord(CXStream& stream, Record& record)
{
    record = Record();
    uint8_t present = 0;
    if (!testtrackdrivers::Take(stream, present) || present > 1)
        return false;
    record.present = present == 1;
    if (!record.present)
        return true;
    uint8_t begun = 0, bits = 0;
    uint32_t count = 0;
    if (!testtrackdrivers::Take(stream, record.vehicle) || !ReadKUIDFromStream(stream, record.driver) ||
        !testtrackdrivers::Take(stream, begun) || begun > 1 || !testtrackdrivers::Take(stream, bits) ||
        !testtrackdrivers::Take(stream, record.autopilot) || !testtrackdrivers::Take(stream, count) ||
        count > testtrackdrivers::kMostOrders)
        return false;
    record.begun = begun == 1;
    record.schedule = testtrackdrivers::FromBits(bits);
    record.drivesToMark = (bits & testtrackdrivers::kDrivesToMarkBit) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        TestTrackDriverOrder order;
        uint32_t size = 0;
        if (!ReadKUIDFromStream(stream, order.command) || !testtrackdrivers::Take(stream, size) ||
            size > testtrackdrivers::kMostSettingsBytes)
            return false;
        // The size has passed the 1 MiB bound by now, so a damaged value cannot ask for gigabytes.
        std::vector<uint8_t> settings(size);
        if (stream.ReadBytes(settings.data(), size) != size)
            return false;
        // The settings are parsed from a buffer of their own, so the parser cannot run on into the
        // next order.
        CXStreamDynamicBuffer held;
        held.Write(settings.data(), settings.size());
        held.Seek(0, 0);
        if (!TagDatabaseFile::ReadBinary(order.properties, held)) {
            Zel::LogWarning("TestTrackDrivers::ReadRecord> an order's settings do not read");
            return false;
        }
        record.orders.push_back(std::move(order));
    }
    return true;
}

// A record without a driver, or with an index past the last vehicle, removes the train's driver; a
// driver in another vehicle or of another asset is replaced; orders are queued again only when
// they differ. The schedule then depends on whether the front order had begun and whether it
// drives to a mark.
void TestTrackDrivers::Restore(TrainControls& train, const Record& record)
{
    DriverScript* driver = GetDriver(train);
    const std::vector<TrainVehicle*>& vehicles = train.GetVehicles();
    if (!record.present || record.vehicle >= vehicles.size()) {
        RemoveDriver(train);
        return;
    }
    TrainVehicle* seat = vehicles[record.vehicle];
    if (driver && (driver->GetVehicle() != seat || driver->GetAssetKUID() != record.driver)) {
        RemoveDriver(train);
        driver = nullptr;
    }
    if (!driver) {
        driver = Seat(record.driver, *seat);
        if (!driver)
            return;
    }
    // The orders it holds stand when they are the record's (a snapshot of a
    // run each frame carries the same ones).
    if (!testtrackdrivers::SameOrders(GetOrders(train), record.orders))
        Queue(*driver, record.orders, nullptr, std::string());
    // An aim from before the restore points the train at the old state's mark, so it goes whatever
    // the record says.
    DropAim(*driver);
    if (record.begun && record.drivesToMark) {
        // Driving to a mark: where the drivers run, the order plans its
        // route again from where the train stands; elsewhere it is held as
        // driving to one, for the next copy.
        ScheduleOf(*driver) = Schedule{};
        if (m_runs) {
            driver->SetExecuting(true);
            driver->ReissueLastCommand();
            return;
        }
        // Makes a bare entry, neither named nor with a target: IssueOwn and StepBeforeBrakes pass
        // over it, while SaveDriver sees it and sets bit 128 again. The code below then restores
        // the schedule and autopilot mode as for any begun order.
        m_aims[driver];
    }
    if (record.begun) {
        // Under way: it goes on as it stood, with its train's autopilot.
        Schedule& schedule = ScheduleOf(*driver);
        schedule = record.schedule;
        // Set after the assignment, which would otherwise overwrite it with the record's schedule,
        // where FromBits left begun at its default.
        schedule.begun = true;
        driver->SetExecuting(true);
        train.SetAutopilotMode(record.autopilot);
        return;
    }
    // The front order had not begun, so it gets a fresh schedule and, where the drivers run,
    // starts from its beginning.
    ScheduleOf(*driver) = Schedule{};
    if (m_runs && !driver->GetCommands().IsEmpty())
        driver->ReissueLastCommand();
}

std::string TestTrackDrivers::GetVehicleName(const TrainVehicle& vehicle) const
{
    return testtrackdrivers::KUIDText(vehicle.GetVehicleKUID());
}

void TestTrackDrivers::SetVehicleDriver(TrainVehicle&, DriverScript*)
{
    // The test's vehicles show no driver figure: nothing to tell them.
}

// Looks through default drivers 0 to 6 and gives the KUID's text as the name. For another KUID the
// result is false and name stays as it was.
bool TestTrackDrivers::NamesUninstalledDriver(const KUID& kuid, std::string& name)
{
    for (uint32_t n = 0; n < 7; ++n)
        if (DriverCharacterList::DefaultDriver(n) == kuid) {
            name = testtrackdrivers::KUIDText(kuid);
            return true;
        }
    return false;
}
