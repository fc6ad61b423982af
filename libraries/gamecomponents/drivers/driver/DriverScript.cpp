/*
 * Ties a driver character to its vehicle, that vehicle's train and a queue of orders, and carries
 * this state through saved records and replication. Seat changes, whether local, loaded or
 * received from a peer, go through SetVehicle, which leaves the old train, joins the new one and
 * tells the script. Leaving a vehicle or changing trains clears the queue, so Load and
 * SetReplicationData seat the driver before they fill it. Save and Load must agree on field order,
 * as must the levels written by WriteReplicationData and read by SetReplicationData.
 */
#include "driver/DriverScript.h"

#include <algorithm>

#include "commands/DriverCommandList.h"
#include "files/TagDatabaseFile.h"
#include "graph/TrackTypes.h"
#include "items/WorldList.h"
#include "script/DriverScriptNatives.h"
#include "streams/CXStream.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

// Driver record (version 7; little-endian; strings as u32 length + 1, the
// bytes, a 0 byte; KUIDs as u32 content id, u32 packed user id and version):
//   u32 version, u32 filter count N, N KUIDs, [name, from 6], [u8 drive-forever,
//   u8 executing, from 4], [u8 repeat, from 3], [vehicle name, from 5 | i32
//   object id, 1 to 4], [u32 order count M, M x { KUID, "BCS$" properties },
//   from 2]
namespace DriverScriptRecord {

constexpr uint32_t kMaxFilter = 4096;
constexpr uint32_t kMaxText = 65536;

void WriteU32(CXStream& s, uint32_t v)
{
    s.Write(&v, 4);
}

uint32_t ReadU32(CXStream& s)
{
    // A short read counts as 0 and not as a half-filled number; Load, for one, then refuses the
    // record as version 0.
    uint32_t v = 0;
    return s.ReadBytes(&v, 4) == 4 ? v : 0;
}

uint8_t ReadU8(CXStream& s)
{
    uint8_t v = 0;
    return s.ReadBytes(&v, 1) == 1 ? v : 0;
}

void WriteText(CXStream& s, const std::string& text)
{
    // "abc" is written as length 4, three bytes and a 0; an empty text as length 1 and a 0.
    WriteU32(s, uint32_t(text.size() + 1));
    s.Write(text.data(), text.size());
    s.WriteByte(0);
}

// Bounded by the record: a length beyond what is left reads as empty.
std::string ReadText(CXStream& s)
{
    const uint32_t n = ReadU32(s);
    // Zero has to be caught here, since n - 1 below would wrap round. On refusal only the four
    // length bytes have been consumed.
    if (n == 0 || n > kMaxText || n > s.GetBytesLeft())
        return std::string();
    std::string text(n, '\0');
    s.ReadBytes(text.data(), n);
    // The final 0 byte was read with the text and is cut off: a length of 4 leaves three
    // characters.
    text.resize(n - 1);
    return text;
}

// A received order is made again by its command in the world's list.
class ListMaker : public DriverCommandMaker
{
public:
    explicit ListMaker(DriverCommandList* list) : m_list(list) {}
    DriverScheduleCommandRef CreateScheduleCommand(const KUID& command, const TagContainer& properties) override
    {
        // Without a list, or for a command the list does not hold, the result is a null entry.
        std::shared_ptr<DriverCommand> c = m_list ? m_list->FindCommand(command) : nullptr;
        return c ? c->CreateScheduleCommand(properties) : nullptr;
    }

private:
    DriverCommandList* m_list;
};

} // namespace DriverScriptRecord

TrainVehicle* DriverWorld::GetVehicleOf(TrackObject& object) const
{
    // Null when the object is not a vehicle, so callers can use this as the test.
    return dynamic_cast<TrainVehicle*>(&object);
}

TrackObject* DriverWorld::GetObjectOf(TrainVehicle& vehicle) const
{
    return dynamic_cast<TrackObject*>(&vehicle);
}

DriverScript::DriverScript(DriverWorld& world, const KUID& spec, std::string name)
    : m_world(world), m_spec(spec), m_name(std::move(name)), m_commands(std::make_shared<DriverCommands>())
{
    m_commands->AddObserver(*this);
}

DriverScript::~DriverScript()
{
    DriverScriptNatives::UnbindTarget(this);
    if (m_orderMenu)
        m_world.CancelOrderMenu(m_orderMenu);
    if (WorldList* list = GetList())
        list->Remove(this);
    ClearInsertPosition();
    // The queue is shared and may outlive the driver, so it must not keep a pointer to it as
    // observer.
    if (m_commands)
        m_commands->RemoveObserver(*this);
    // The train and vehicle are released directly here. SetVehicle(nullptr) would also clear the
    // shared queue and call the script's SetTrain on a driver being destroyed.
    if (m_train)
        m_train->RemoveDriver(this);
    if (m_vehicle)
        m_world.SetVehicleDriver(*m_vehicle, nullptr);
}

uint32_t DriverScript::VehicleId() const
{
    // The id for no vehicle reads back as -1 when taken as int32_t, which SeatFromRecord treats as
    // an empty seat.
    return m_vehicle ? m_vehicle->GetVehicleId() : 0xFFFFFFFFu;
}

bool DriverScript::IsLeadDriver() const
{
    return m_train && m_train->GetActiveDriver() == this;
}

void DriverScript::JoinTrainOfVehicle()
{
    // m_train is set before AddDriver so that an OnBecameActiveDriver call made from there reports
    // the new train.
    m_train = m_vehicle ? m_vehicle->GetTrain() : nullptr;
    if (m_train)
        m_train->AddDriver(this, m_vehicle->HasEngine());
}

bool DriverScript::SetVehicle(TrainVehicle* vehicle, Source source)
{
    // Taking the same seat again keeps the orders and sends no notice, so a repeated replication
    // record does not wipe the queue.
    if (vehicle == m_vehicle)
        return true;
    // Only a train with a named owner other than the local player is refused; an unowned one may
    // be taken, and leaving a vehicle is not refused here. Records from peers skip this test
    // because SeatFromRecord applies its own.
    if (vehicle && source == Source::Local && m_world.IsMultiplayerConnected()) {
        const TrainControls* train = vehicle->GetTrain();
        if (train && !m_world.IsTrainLocallyOwned(*train) && !m_world.GetTrainOwner(*train).empty())
            return false;
    }
    if (m_vehicle) {
        m_commands->Clear();
        // The old vehicle is kept in a local because OnVehicleReleased sets m_vehicle to null. A
        // second OnVehicleReleased for the same vehicle does nothing, so it does no harm if
        // SetVehicleDriver has already led to one.
        TrainVehicle* old = m_vehicle;
        m_world.SetVehicleDriver(*old, nullptr);
        OnVehicleReleased(*old);
    }
    m_vehicle = vehicle;
    if (vehicle) {
        m_world.SetVehicleDriver(*vehicle, this);
        JoinTrainOfVehicle();
    }
    // Also sent when the driver gets out; the script then receives a null train and lead false.
    NotifySetTrain();
    return true;
}

void DriverScript::OnVehicleReleased(TrainVehicle& vehicle)
{
    if (&vehicle != m_vehicle)
        return;
    m_figure.reset();
    if (m_train)
        m_train->RemoveDriver(this);
    m_vehicle = nullptr;
    m_train = nullptr;
}

void DriverScript::OnVehicleTrainChanged(TrainVehicle& vehicle)
{
    if (&vehicle == m_vehicle)
        OnTrainChanged();
}

void DriverScript::OnTrainChanged()
{
    m_commands->Clear();
    // m_train still names the train the vehicle has left, so the driver must leave it before
    // JoinTrainOfVehicle overwrites the pointer.
    if (m_train)
        m_train->RemoveDriver(this);
    JoinTrainOfVehicle();
    NotifySetTrain();
}

void DriverScript::NotifySetTrain()
{
    m_world.CallSetTrain(*this, m_train, IsLeadDriver());
}

void DriverScript::OnBecameActiveDriver(TrainControls&)
{
    // The train is the same, but the lead flag passed to the script has changed.
    NotifySetTrain();
}

TrainReplicationId DriverScript::GetReplicationId() const
{
    const WorldList* list = GetList();
    if (!list)
        return TrainReplicationId{0, -1, 0};
    return TrainReplicationId{list->GetListClass(), int32_t(GetId()), 0};
}

bool DriverScript::IsCommandAllowed(const KUID& command) const
{
    // With no filter in force every command passes; an empty filter in force lets none through.
    return !m_filterInForce || std::find(m_filter.begin(), m_filter.end(), command) != m_filter.end();
}

void DriverScript::Save(CXStream& s)
{
    using namespace DriverScriptRecord;
    WriteU32(s, kRecordVersion);
    WriteU32(s, uint32_t(m_filter.size()));
    for (const KUID& k : m_filter)
        WriteKUIDToStream(s, k);
    WriteText(s, m_name);
    s.WriteByte(m_driveForever ? 1 : 0);
    s.WriteByte(m_executing ? 1 : 0);
    s.WriteByte(m_commands->GetRepeat() ? 1 : 0);
    // A driver without a vehicle is written with an empty name, which Load takes as no seat.
    WriteText(s, m_vehicle ? m_world.GetVehicleName(*m_vehicle) : std::string());
    WriteU32(s, uint32_t(m_commands->Count()));
    for (const DriverScheduleEntry& e : m_commands->GetEntries()) {
        // An entry without a command still writes a null KUID and an empty container, so that the
        // order count holds; Load reads both and skips the entry.
        WriteKUIDToStream(s, e.command ? e.command->GetCommandKUID() : KUID::Null());
        TagDatabaseFile::WriteBinary(e.command ? e.command->GetProperties() : TagContainer::MakeNew(), s);
    }
}

void DriverScript::Load(CXStream& s)
{
    using namespace DriverScriptRecord;
    const uint32_t version = ReadU32(s);
    // An unknown version leaves the driver as it was, with only the version number consumed.
    if (version < 1 || version > kRecordVersion)
        return;
    // The version tests follow the field order of the record. A version 4 record, for example,
    // skips the filter and the name, then gives both flags, the repeat flag, an object id and the
    // orders.
    if (version >= 7) {
        const uint32_t n = ReadU32(s);
        m_filter.clear();
        // A KUID takes 8 bytes, so a count larger than the data stops at the end of the stream.
        for (uint32_t i = 0; i < n && i < kMaxFilter && s.GetBytesLeft() >= 8; ++i)
            m_filter.push_back(ReadKUIDFromStream(s));
    }
    if (version >= 6)
        m_name = ReadText(s);
    if (version >= 4) {
        m_driveForever = ReadU8(s) != 0;
        // The saved executing flag does not set m_executing here; it is kept aside for
        // ResumeAfterLoad.
        m_resumeAfterLoad = ReadU8(s) != 0;
    }
    if (version >= 3)
        m_commands->SetRepeat(ReadU8(s) != 0);
    TrainVehicle* vehicle = nullptr;
    if (version >= 5) {
        const std::string name = ReadText(s);
        if (!name.empty())
            vehicle = m_world.FindVehicleByName(name);
    } else {
        const int32_t id = int32_t(ReadU32(s));
        if (id >= 0)
            vehicle = m_world.FindVehicle(uint32_t(id));
    }
    // Seating comes before the orders because leaving an earlier vehicle clears the queue. If the
    // seat is refused, the orders are still read.
    if (vehicle)
        SetVehicle(vehicle, Source::Local);
    if (version < 2)
        return;
    // Restored orders start when the session resumes, not while it loads.
    m_loading = true;
    const uint32_t orders = ReadU32(s);
    // Each order is at least a KUID and a container header.
    for (uint32_t i = 0; i < orders && s.GetBytesLeft() >= 8; ++i) {
        const KUID kuid = ReadKUIDFromStream(s);
        TagContainer properties;
        // After an unreadable container the start of the next order is unknown, so reading ends
        // with the orders restored so far.
        if (!TagDatabaseFile::ReadBinary(properties, s))
            break;
        // The properties have already been read, so an order whose command cannot be made is
        // dropped without shifting the ones after it.
        std::shared_ptr<DriverCommand> command = kuid.IsNull() ? nullptr : m_world.CreateCommand(kuid);
        DriverScheduleCommandRef entry = command ? command->CreateScheduleCommand(properties) : nullptr;
        if (entry)
            m_commands->QueueNew(std::move(entry));
    }
    m_loading = false;
}

bool DriverScript::IsRelevant(uint32_t kind, int32_t level, const TrainReplicationPeer* client) const
{
    if (level == 11)
        return true;
    if (kind == kOwnerToServer)
        return level == 3 || level == 6;
    if (kind == kServerToOwner)
        return level == 0;
    if (kind != kServerToOthers)
        return false;
    if (level == 3 || level == 4 || level == 7)
        return true;
    if (level != 6)
        return false;
    if (!client)
        return true;
    // A client that views no vehicle and has a default id cannot be matched to this driver or its
    // train.
    if (client->viewedVehicle == 0xFFFFFFFFu && client->id == TrainReplicationId{})
        return false;
    // This comes before the id test, so switching order list replication off also withholds the
    // orders from the client whose id is this driver's.
    const DriverCommandList* list = m_world.GetCommandList();
    if (list && !list->GetAllowDriverOrderListReplication())
        return false;
    if (client->id == GetReplicationId())
        return true;
    if (client->viewedVehicle == 0xFFFFFFFFu || !m_vehicle)
        return false;
    // Other clients get the orders only while the vehicle they view is in this driver's train; a
    // viewed id that no longer exists gives false.
    const TrainVehicle* viewed = m_world.FindVehicle(client->viewedVehicle);
    return viewed && m_train && viewed->GetTrain() == m_train;
}

bool DriverScript::WriteReplicationData(uint32_t, int32_t level, CXStream& s) const
{
    using namespace DriverScriptRecord;
    switch (level) {
    case 0:
        WriteU32(s, VehicleId());
        return m_commands->WriteReplicationData(0, s);
    case 3:
        WriteU32(s, VehicleId());
        return true;
    case 4:
        WriteText(s, m_name);
        return true;
    case 6:
        return m_commands->WriteReplicationData(6, s);
    case 7:
        // SetReplicationData starts level 7 at the vehicle id, so the receiver must have consumed
        // this KUID and the list id before calling it.
        WriteKUIDToStream(s, m_spec);
        WriteU32(s, GetList() ? GetId() : 0xFFFFFFFFu);
        WriteU32(s, VehicleId());
        WriteText(s, m_name);
        return true;
    case 8:
        return true;
    case 11:
        s.WriteByte(m_executing ? 1 : 0);
        return true;
    default:
        return false;
    }
}

bool DriverScript::SeatFromRecord(int32_t vehicleId, uint32_t kind)
{
    // A negative id and an id without a vehicle both give null, which makes SetVehicle empty the
    // seat.
    TrainVehicle* vehicle = vehicleId >= 0 ? m_world.FindVehicle(uint32_t(vehicleId)) : nullptr;
    // The host holds a client's record to the rule the client's own machine
    // applies: no seat in a train another player owns.
    if (kind == kOwnerToServer && m_world.IsServer() && vehicle && vehicle->GetTrain()) {
        const std::string trainOwner = m_world.GetTrainOwner(*vehicle->GetTrain());
        // A client may seat its driver in an unowned train or in one owned under the driver's own
        // owner name.
        if (!trainOwner.empty() && trainOwner != m_owner)
            return false;
    }
    return SetVehicle(vehicle, Source::ReplicationManager);
}

bool DriverScript::SetReplicationData(uint32_t kind, int32_t level, CXStream& s)
{
    using namespace DriverScriptRecord;
    ListMaker maker(m_world.GetCommandList());
    switch (level) {
    case 0: {
        const int32_t id = int32_t(ReadU32(s));
        // The seat is set before the orders are read, since a seat change clears the queue. A
        // refused seat is passed over so that the rest of the record is still read.
        SeatFromRecord(id, kind);
        return m_commands->SetReplicationData(0, s, maker);
    }
    case 3:
        SeatFromRecord(int32_t(ReadU32(s)), kind);
        return true;
    case 4:
        m_name = ReadText(s);
        return true;
    case 6:
        return m_commands->SetReplicationData(6, s, maker);
    case 7: {
        const int32_t id = int32_t(ReadU32(s));
        SeatFromRecord(id, kind);
        m_name = ReadText(s);
        return true;
    }
    case 8:
        return true;
    case 11:
        // For saved formats before 3 the byte is not read at all. A 0 leaves the driver as it is
        // and does not stop it.
        if (m_world.GetSavedGameFormatVersion() >= 3 && ReadU8(s) != 0)
            Drive();
        return true;
    default:
        return false;
    }
}
