/*
 * Keeps the driver commands available in a session, each content id at most once when added
 * through AddCommand, and sends the list and its replication switch as one record. Changes to
 * either go through MarkChanged, which sets the dirty flag and notifies the listener. A received
 * record is merged into the held list, so commands present on both sides keep their objects.
 */
#include "commands/DriverCommandList.h"

#include <algorithm>

#include "driver/DriverScript.h"
#include "streams/CXStream.h"

// Level-2 record: u8 allow, u32 count, count x { i32 content id, u32 packed
// user id and version }.
namespace DriverCommandListRecord {

// Four bytes of content id and four of packed user id and version; it must match what the write
// loop emits per command.
constexpr uint64_t kEntryBytes = 8;

} // namespace DriverCommandListRecord

std::shared_ptr<DriverCommand> DriverCommandList::AddCommand(const KUID& kuid)
{
    if (kuid.IsNull())
        return nullptr;
    // Adding a held id returns the existing command and signals no change.
    if (std::shared_ptr<DriverCommand> held = FindCommand(kuid))
        return held;
    std::shared_ptr<DriverCommand> made = m_factory ? m_factory(kuid) : nullptr;
    // Null comes back if there is no factory, it makes nothing, or the command has no script
    // instance; the list then stays as it was.
    if (!made || !made->HasScriptInstance())
        return nullptr;
    m_commands.push_back(made);
    MarkChanged();
    return made;
}

std::shared_ptr<DriverCommand> DriverCommandList::FindCommand(const KUID& kuid) const
{
    for (const auto& c : m_commands)
        if (c->GetKUID() == kuid)
            return c;
    return nullptr;
}

void DriverCommandList::RemoveCommand(const std::shared_ptr<DriverCommand>& command)
{
    const auto it = std::find(m_commands.begin(), m_commands.end(), command);
    if (it == m_commands.end())
        return;
    m_commands.erase(it);
    MarkChanged();
}

void DriverCommandList::Clear()
{
    m_commands.clear();
    MarkChanged();
}

void DriverCommandList::AddMenuItems(DriverScript* driver, void* menu, bool inRouteEditor)
{
    if (!menu)
        return;
    for (const auto& c : m_commands) {
        if (!c->HasScriptInstance())
            continue;
        // The driver's own permission is not checked in the route editor. Without a driver, only
        // commands that support a null driver are offered.
        if (!inRouteEditor && driver && !driver->IsCommandAllowed(c->GetKUID()))
            continue;
        if (!driver && !c->SupportsNullDriver())
            continue;
        c->AddCommandMenuItem(driver, menu);
    }
}

void DriverCommandList::MarkChanged()
{
    m_dirty = true;
    if (onChanged)
        onChanged();
}

void DriverCommandList::SetAllowDriverOrderListReplication(bool allow)
{
    // Runs only when the switch goes from on to off on a connected client, so it must compare with
    // the old value before m_allow is overwritten.
    if (m_allow && !allow && isConnectedClient && isConnectedClient() && clearRemoteDriversQueues)
        clearRemoteDriversQueues();
    if (m_allow == allow)
        return;
    m_allow = allow;
    // The switch travels in the list's record: a change alone is sent too.
    MarkChanged();
}

bool DriverCommandList::WriteReplicationData(uint32_t, int32_t level, CXStream& s) const
{
    if (level != 2)
        return false;
    s.WriteByte(m_allow ? 1 : 0);
    const uint32_t count = uint32_t(m_commands.size());
    s.Write(&count, 4);
    for (const auto& c : m_commands) {
        uint32_t packed = 0;
        int32_t content = 0;
        c->GetKUID().GetPacked(packed, content);
        // The content id goes out first, although GetPacked yields it second; the reader relies on
        // this order.
        s.Write(&content, 4);
        s.Write(&packed, 4);
    }
    return true;
}

bool DriverCommandList::SetReplicationData(uint32_t, int32_t level, CXStream& s)
{
    if (level != 2)
        return false;
    uint8_t allow = 0;
    if (s.ReadBytes(&allow, 1) != 1)
        return false;
    uint32_t count = 0;
    // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass the check.
    if (s.ReadBytes(&count, 4) != 4 || uint64_t(count) * DriverCommandListRecord::kEntryBytes > s.GetBytesLeft())
        return false;
    SetAllowDriverOrderListReplication(allow != 0);
    std::vector<KUID> read;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t content = 0;
        uint32_t packed = 0;
        s.ReadBytes(&content, 4);
        s.ReadBytes(&packed, 4);
        const KUID kuid = s.HasFailed() ? KUID::Null() : KUID::Unpack(packed, content);
        read.push_back(kuid);
        if (!FindCommand(kuid))
            AddCommand(kuid);
    }
    // Commands absent from the record are collected first, because RemoveCommand erases from the
    // list being walked. Holding A and B and receiving B and C adds C, then removes A.
    std::vector<std::shared_ptr<DriverCommand>> gone;
    for (const auto& c : m_commands)
        if (std::find(read.begin(), read.end(), c->GetKUID()) == read.end())
            gone.push_back(c);
    for (const auto& c : gone)
        RemoveCommand(c);
    return true;
}
