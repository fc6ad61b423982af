/*
 * Holds a driver's orders in a vector and keeps the registered positions and observers in step
 * with its edits. Single inserts and removals go through InsertAt and EraseAt, which change the
 * vector and then shift the positions; Clear and RotateFront adjust the positions themselves, and
 * an append needs no shift. Public edits that touch the front send OnBeforeChange, edit, send
 * OnAfterChange, and finish with OnChanged. The queue and its positions and observers point at
 * each other with raw pointers, so whichever side dies first unhooks the other. The replication
 * writer and reader must agree on the record field by field, and the reader matches entries by
 * number.
 */
#include "commands/DriverCommands.h"

#include <algorithm>
#include <map>

#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"

// Replication record (levels 0 and 6), 32-bit little-endian words:
//   u32 next number, u32 count, count x { u32 number (0 invalid), i32 command
//   content id, u32 packed user id and version, "BCS$" properties file (only
//   for a command that is not the null KUID) }
namespace DriverCommandsRecord {

bool ReadU32(CXStream& s, uint32_t& v)
{
    v = 0;
    return s.ReadBytes(&v, 4) == 4;
}

void WriteU32(CXStream& s, uint32_t v)
{
    s.Write(&v, 4);
}

// The fewest bytes an entry takes: number and KUID.
constexpr uint64_t kMinEntry = 12;

} // namespace DriverCommandsRecord

// --- positions ---

DriverCommandsPosition::DriverCommandsPosition(DriverCommands& queue, int32_t index)
{
    if (index >= 0 && size_t(index) < queue.Count())
        Attach(&queue, index);
}

// The queue shifts positions by their address, so a copy has to register itself; a plain member
// copy would never be shifted or reset.
DriverCommandsPosition::DriverCommandsPosition(const DriverCommandsPosition& other)
{
    Attach(other.m_queue, other.m_index);
}

DriverCommandsPosition& DriverCommandsPosition::operator=(const DriverCommandsPosition& other)
{
    if (this != &other)
        Attach(other.m_queue, other.m_index);
    return *this;
}

DriverCommandsPosition::~DriverCommandsPosition()
{
    Reset();
}

void DriverCommandsPosition::Reset()
{
    if (m_queue)
        m_queue->Detach(this);
    m_queue = nullptr;
    m_index = -1;
}

// Keeps a position registered at most once: moving within the same queue only changes the index,
// while a change of queue detaches from the old one first.
void DriverCommandsPosition::Attach(DriverCommands* queue, int32_t index)
{
    if (queue == m_queue) {
        m_index = queue ? index : -1;
        return;
    }
    Reset();
    if (!queue)
        return;
    m_queue = queue;
    m_index = index;
    queue->Attach(this);
}

// The pointer goes into the queue's vector, so it holds only until entries are next added or
// removed.
DriverScheduleEntry* DriverCommandsPosition::GetEntry() const
{
    if (!m_queue || m_index < 0 || size_t(m_index) >= m_queue->m_entries.size())
        return nullptr;
    return &m_queue->m_entries[size_t(m_index)];
}

DriverCommandsObserver::~DriverCommandsObserver()
{
    if (m_queue)
        m_queue->RemoveObserver(*this);
}

// --- the queue ---

DriverCommands::DriverCommands() = default;

// Clears the back pointers so that observers and positions destroyed later do not call into a dead
// queue. This covers m_insert too: it is destroyed after m_positions, and its destructor would
// otherwise erase from a vector that is already gone.
DriverCommands::~DriverCommands()
{
    for (DriverCommandsObserver* o : m_observers)
        o->m_queue = nullptr;
    m_observers.clear();
    // Positions elsewhere outlive the queue as none.
    for (DriverCommandsPosition* p : m_positions) {
        p->m_queue = nullptr;
        p->m_index = -1;
    }
    m_positions.clear();
}

void DriverCommands::Detach(DriverCommandsPosition* p)
{
    m_positions.erase(std::remove(m_positions.begin(), m_positions.end(), p), m_positions.end());
}

template <typename F>
void DriverCommands::Notify(F call)
{
    // An observer may leave while told; walk a copy from the head.
    const std::vector<DriverCommandsObserver*> observers = m_observers;
    // The copy may name an observer that an earlier call removed or destroyed, so its pointer is
    // looked up in the live list before it is used.
    for (DriverCommandsObserver* o : observers)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            call(*o);
}

// The entry that was at the index now sits one further on, so a position equal to the index moves
// as well.
void DriverCommands::ShiftForInsert(int32_t index)
{
    for (DriverCommandsPosition* p : m_positions)
        if (p->m_index >= index)
            ++p->m_index;
}

void DriverCommands::ShiftForRemove(int32_t index)
{
    // Reset detaches the position, which erases it from m_positions, so the loop walks a copy.
    // With index 1 removed, a position at 0 stays, one at 1 becomes none and one at 3 moves to 2.
    const std::vector<DriverCommandsPosition*> positions = m_positions;
    for (DriverCommandsPosition* p : positions) {
        if (p->m_index == index)
            p->Reset();
        else if (p->m_index > index)
            --p->m_index;
    }
}

// The index must be that of an existing entry. Entries behind it move down by copy assignment,
// which empties their icon and tooltip caches.
void DriverCommands::EraseAt(int32_t index)
{
    m_entries.erase(m_entries.begin() + index);
    ShiftForRemove(index);
}

void DriverCommands::InsertAt(int32_t index, const DriverScheduleEntry& entry)
{
    m_entries.insert(m_entries.begin() + index, entry);
    ShiftForInsert(index);
}

// Appending changes the front only when the queue was empty; then the front's observers are told,
// and OnCommandsAvailable follows once the entry is in place. Otherwise OnChanged is the only
// call.
void DriverCommands::AddCommand(const DriverScheduleEntry& entry)
{
    const bool wasEmpty = m_entries.empty();
    if (wasEmpty)
        Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    m_entries.push_back(entry);
    if (wasEmpty) {
        Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
        Notify([this](DriverCommandsObserver& o) { o.OnCommandsAvailable(*this); });
    }
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

void DriverCommands::InsertCommand(const DriverScheduleEntry& entry, const DriverCommandsPosition& position)
{
    // A position that is none, or that belongs to another queue, appends here.
    if (position.m_queue != this || position.m_index < 0 || size_t(position.m_index) >= m_entries.size()) {
        AddCommand(entry);
        return;
    }
    const int32_t index = position.m_index;
    const bool front = index == 0;
    if (front)
        Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    InsertAt(index, entry);
    if (front)
        Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

void DriverCommands::RemoveCommand(const DriverCommandsPosition& position)
{
    if (position.m_queue != this || position.m_index < 0 || size_t(position.m_index) >= m_entries.size())
        return;
    // Copied before the edit, because erasing the entry resets the caller's position as well.
    const int32_t index = position.m_index;
    const bool front = index == 0;
    if (front)
        Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    EraseAt(index);
    if (front)
        Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

void DriverCommands::Clear()
{
    if (m_entries.empty())
        return;
    Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    m_entries.clear();
    const std::vector<DriverCommandsPosition*> positions = m_positions;
    for (DriverCommandsPosition* p : positions)
        p->Reset();
    Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

void DriverCommands::RotateFront()
{
    if (m_entries.empty())
        return;
    Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    // Erased and pushed back directly rather than through EraseAt, which would reset the positions
    // on the front entry. Those follow it to the back instead: with three entries, 0 becomes 2, 1
    // becomes 0 and 2 becomes 1.
    const DriverScheduleEntry front = m_entries.front();
    m_entries.erase(m_entries.begin());
    m_entries.push_back(front);
    const int32_t last = int32_t(m_entries.size()) - 1;
    for (DriverCommandsPosition* p : m_positions)
        p->m_index = p->m_index == 0 ? last : p->m_index - 1;
    Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

void DriverCommands::PopFront()
{
    if (m_entries.empty())
        return;
    Notify([this](DriverCommandsObserver& o) { o.OnBeforeChange(*this); });
    EraseAt(0);
    Notify([this](DriverCommandsObserver& o) { o.OnAfterChange(*this); });
    Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
}

// New observers go to the head, so the latest one added is told first. An observer watches one
// queue at a time; while it is attached, a further add does nothing.
void DriverCommands::AddObserver(DriverCommandsObserver& observer)
{
    if (observer.m_queue)
        return;
    observer.m_queue = this;
    m_observers.insert(m_observers.begin(), &observer);
}

void DriverCommands::RemoveObserver(DriverCommandsObserver& observer)
{
    if (observer.m_queue != this)
        return;
    observer.m_queue = nullptr;
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), &observer), m_observers.end());
}

void DriverCommands::QueueNew(DriverScheduleCommandRef command)
{
    const DriverScheduleEntry entry(std::move(command), TakeNumber());
    if (m_insert.IsValid()) {
        DriverCommands* queue = m_insert.GetQueue();
        // The copy stays registered and so still names the entry after m_insert is reset; the next
        // order then goes to the back unless a new insert position is set.
        const DriverCommandsPosition at = m_insert;
        m_insert.Reset();
        queue->InsertCommand(entry, at);
        return;
    }
    AddCommand(entry);
}

void DriverCommands::ProceedToNextCommand()
{
    if (m_repeat)
        RotateFront();
    else
        PopFront();
}

bool DriverCommands::WriteReplicationData(int32_t level, CXStream& s) const
{
    if (level != 0 && level != 6)
        return false;
    DriverCommandsRecord::WriteU32(s, m_nextNumber);
    DriverCommandsRecord::WriteU32(s, uint32_t(m_entries.size()));
    for (const DriverScheduleEntry& e : m_entries) {
        DriverCommandsRecord::WriteU32(s, e.number);
        // An entry without a command is written with the null KUID and no properties. A KUID that
        // is not null therefore also means e.command is set when its properties are read below.
        const KUID kuid = e.command ? e.command->GetCommandKUID() : KUID::Null();
        uint32_t packed = 0;
        int32_t content = 0;
        kuid.GetPacked(packed, content);
        DriverCommandsRecord::WriteU32(s, uint32_t(content));
        DriverCommandsRecord::WriteU32(s, packed);
        if (!kuid.IsNull())
            TagDatabaseFile::WriteBinary(e.command->GetProperties(), s);
    }
    return true;
}

// Reads the entries into order and received first, then edits the queue in two passes: drop what
// the record lacks, then put the rest in the record's order. With 1, 2, 3 held and 3, 1, 4
// received, 2 is dropped, 3 moves ahead of 1, and 4 is made and inserted last.
bool DriverCommands::SetReplicationData(int32_t level, CXStream& s, DriverCommandMaker& maker)
{
    if (level != 0 && level != 6)
        return false;
    uint32_t next = 0, count = 0;
    DriverCommandsRecord::ReadU32(s, next);
    m_nextNumber = next;
    DriverCommandsRecord::ReadU32(s, count);
    // A count the record cannot hold is a record that ends early.
    if (uint64_t(count) * DriverCommandsRecord::kMinEntry > s.GetBytesLeft())
        return false;
    struct Received
    {
        KUID kuid;
        TagContainer soup;
    };
    std::vector<uint32_t> order;
    std::map<uint32_t, Received> received;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t number = 0, content = 0, packed = 0;
        if (!DriverCommandsRecord::ReadU32(s, number) || number == 0)
            return false;
        DriverCommandsRecord::ReadU32(s, content);
        DriverCommandsRecord::ReadU32(s, packed);
        const KUID kuid = s.HasFailed() ? KUID::Null() : KUID::Unpack(packed, int32_t(content));
        // No properties follow a null KUID, so none are read. The number stays out of received,
        // and a held entry with that number is dropped below.
        if (kuid.IsNull())
            continue;
        TagContainer soup;
        if (!TagDatabaseFile::ReadBinary(soup, s))
            soup = TagContainer();
        // Checked after the properties are read, so that the stream stands at the next entry; the
        // first entry with a number wins.
        if (received.count(number))
            continue;
        order.push_back(number);
        received[number] = Received{kuid, soup};
    }

    bool changed = false;
    for (int32_t i = 0; size_t(i) < m_entries.size();) {
        const auto it = received.find(m_entries[size_t(i)].number);
        // The next entry slides into this index, so i does not advance after an erase.
        if (it == received.end()) {
            EraseAt(i);
            changed = true;
            continue;
        }
        // Level 0 also refreshes the properties of held orders; level 6 leaves them alone. Newly
        // made orders get theirs at both levels.
        if (level == 0 && m_entries[size_t(i)].command)
            m_entries[size_t(i)].command->SetProperties(it->second.soup);
        ++i;
    }
    // Entries before the cursor are already in the record's order; each step matches, moves or
    // makes one entry there.
    int32_t cursor = 0;
    for (uint32_t number : order) {
        if (size_t(cursor) < m_entries.size() && m_entries[size_t(cursor)].number == number) {
            ++cursor;
            continue;
        }
        int32_t found = -1;
        for (size_t j = size_t(cursor); j < m_entries.size(); ++j)
            if (m_entries[j].number == number)
                found = int32_t(j);
        if (found >= 0) {
            // Copied before the erase. The entry lies behind the cursor, so erasing it does not
            // disturb the place it is inserted at.
            const DriverScheduleEntry moved = m_entries[size_t(found)];
            EraseAt(found);
            InsertAt(cursor, moved);
            ++cursor;
            changed = true;
            continue;
        }
        const Received& r = received[number];
        DriverScheduleCommandRef made = maker.CreateScheduleCommand(r.kuid, r.soup);
        // An order that cannot be made is left out, and the cursor stays so that the next one
        // closes the gap.
        if (!made)
            continue;
        InsertAt(cursor, DriverScheduleEntry(std::move(made), number));
        ++cursor;
        changed = true;
    }
    if (changed)
        Notify([this](DriverCommandsObserver& o) { o.OnChanged(*this); });
    return true;
}
