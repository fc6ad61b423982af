/*
 * Keeps the layers of both kinds in one table of 256 slots, where a layer's id is its slot: 0 to
 * 63 for kind 1 and 128 to 191 for kind 2. Deleting, merging and moving shift layers between
 * slots, and each shift is also written into the map of a LayerChange, which tells the caller
 * where an old id went. A kind left empty by this gets a default layer. Loading handles one kind
 * at a time, but a kind 2 file can also carry the visibility of kind 1 layers, so kind 1 has to be
 * in the table first.
 */
#include "graph/LayerTable.h"

#include "paths/CXFileSystem.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "strings/InterfaceTextDB.h"

#include <cstdio>

int GetLayerKind(uint8_t id)
{
    // Ids 64 to 127 and 192 to 255 belong to no kind and give 0.
    if (id < 64)
        return 1;
    if (id >= 128 && id < 192)
        return 2;
    return 0;
}

namespace {

uint8_t KindBase(int kind)
{
    return kind == 1 ? 0 : 128;
}

bool ReadByte(CXStream& stream, uint8_t& b)
{
    return stream.ReadBytes(&b, 1) == 1;
}

void WriteName(CXStream& stream, const std::string& name)
{
    stream.WriteString(name.c_str(), name.size());
}

} // namespace

int LayerTable::CountLayers(int kind) const
{
    if (kind != 1 && kind != 2)
        return 0;
    int n = 0;
    for (int i = 0; i < 64; ++i)
        n += m_layers[KindBase(kind) + i].present;
    return n;
}

uint8_t LayerTable::FirstFreeLayer(int kind) const
{
    if (kind != 1 && kind != 2)
        return 255;
    const uint8_t base = KindBase(kind);
    for (int i = 0; i < 64; ++i)
        if (!m_layers[base + i].present)
            return uint8_t(base + i);
    // A full kind gives its last slot although that is taken, 191 for kind 2, so a caller has to
    // check CountLayers first, as AddLayer does.
    return uint8_t(base + 63);
}

bool LayerTable::FindLayerByName(const std::string& name, uint8_t& id) const
{
    // The search covers both kinds, so a name is unique over the whole table; id is left untouched
    // when nothing is found.
    for (int i = 0; i < 256; ++i)
        if (m_layers[i].present && m_layers[i].name == name) {
            id = uint8_t(i);
            return true;
        }
    return false;
}

bool LayerTable::AddLayer(const std::string& name, int kind, uint8_t& id)
{
    uint8_t existing = 0;
    if (name.empty() || (kind != 1 && kind != 2) || IsKindLocked(kind) || FindLayerByName(name, existing) ||
        CountLayers(kind) >= 64)
        return false;
    id = FirstFreeLayer(kind);
    m_layers[id] = Layer{true, kFlagMade, name};
    return true;
}

bool LayerTable::SetVisible(uint8_t id, bool visible)
{
    // Unlike renaming or deleting, hiding a layer is allowed while the layer or its kind is
    // locked.
    if (!m_layers[id].present)
        return false;
    if (visible)
        m_layers[id].flags &= uint8_t(~kFlagHidden);
    else
        m_layers[id].flags |= kFlagHidden;
    return true;
}

bool LayerTable::IsLocked(uint8_t id) const
{
    // A slot without a layer counts as locked, so a caller need not test for presence separately.
    return !m_layers[id].present || IsKindLocked(GetLayerKind(id)) || (m_layers[id].flags & kFlagLocked);
}

bool LayerTable::SetLocked(uint8_t id, bool locked)
{
    if (!m_layers[id].present)
        return false;
    // Asking for the state the layer already has succeeds even while its kind is locked; only a
    // real change is refused.
    if (((m_layers[id].flags & kFlagLocked) != 0) == locked)
        return true;
    if (IsKindLocked(GetLayerKind(id)))
        return false;
    if (locked)
        m_layers[id].flags |= kFlagLocked;
    else
        m_layers[id].flags &= uint8_t(~kFlagLocked);
    return true;
}

bool LayerTable::RenameLayer(uint8_t id, const std::string& name)
{
    if (!m_layers[id].present || IsKindLocked(GetLayerKind(id)))
        return false;
    // Tested before the search for taken names, which would otherwise find this very layer and
    // refuse its own name.
    if (m_layers[id].name == name)
        return true;
    // Names stay unique and non-empty, as loading requires of them.
    uint8_t taken = 0;
    if (name.empty() || FindLayerByName(name, taken))
        return false;
    m_layers[id].name = name;
    return true;
}

void LayerTable::Relabel(LayerChange& change, uint16_t from, uint16_t to)
{
    // Compares with the value an entry holds now, not with its index, so successive steps add up:
    // an entry taken from 5 to 4 and then from 4 to 3 ends at 3.
    for (uint16_t& entry : change.map)
        if (entry == from)
            entry = to;
}

void LayerTable::Compact(LayerChange& change)
{
    // Packs each kind to the front of its range and keeps the order. With layers in slots 0, 2 and
    // 5, the layer in 2 goes to 1 and the one in 5 goes to 2; entries still naming 3 to 63 then
    // become kNoLayer.
    for (int kind = 1; kind <= 2; ++kind) {
        const int base = KindBase(kind);
        int free = base;
        for (int i = base; i < base + 64; ++i) {
            if (!m_layers[i].present)
                continue;
            if (i != free) {
                m_layers[free] = std::move(m_layers[i]);
                m_layers[i] = Layer{};
                Relabel(change, uint16_t(i), uint16_t(free));
            }
            ++free;
        }
        for (int i = free; i < base + 64; ++i)
            Relabel(change, uint16_t(i), LayerChange::kNoLayer);
    }
}

bool LayerTable::DeleteLayer(uint8_t id, LayerChange& change)
{
    if (!m_layers[id].present || IsKindLocked(GetLayerKind(id)))
        return false;
    m_layers[id] = Layer{};
    change.deleted = id;
    EnsureDefaultLayer(1);
    EnsureDefaultLayer(2);
    // The deleted layer's slot is packed over; its track is gone by then.
    Relabel(change, id, LayerChange::kNoLayer);
    // The deleted id must be unmapped before this. With layers 0 to 2 and 1 deleted, layer 2 moves
    // into slot 1, and the entry for the deleted layer would otherwise point at it.
    Compact(change);
    return true;
}

bool LayerTable::MergeLayer(uint8_t from, uint8_t into, LayerChange& change)
{
    if (from == into)
        return true;
    const int kind = GetLayerKind(from);
    const int intoKind = GetLayerKind(into);
    if (!m_layers[from].present || !m_layers[into].present || kind == 0 || intoKind == 0 || IsKindLocked(kind) ||
        IsKindLocked(intoKind))
        return false;
    // From here the entries of the merged layer travel with the target through the packing.
    // Merging 1 into 3 among layers 0 to 3 first maps 1 to 3; packing then moves the target to
    // slot 2, and both entries end at 2.
    Relabel(change, from, into);
    m_layers[from] = Layer{};
    EnsureDefaultLayer(1);
    EnsureDefaultLayer(2);
    Compact(change);
    return true;
}

bool LayerTable::MoveLayer(uint8_t from, uint8_t to, LayerChange& change)
{
    if (!m_layers[from].present)
        return false;
    if (from == to)
        return true;
    // Going one slot further into an empty slot would change no order and only leave a gap behind.
    if (to == from + 1 && !m_layers[to].present)
        return false;
    const int kind = GetLayerKind(from);
    const int toKind = GetLayerKind(to);
    if (kind == 0 || toKind == 0 || IsKindLocked(kind) || IsKindLocked(toKind))
        return false;
    if (kind != toKind)
        return MoveAcrossKinds(from, to, change);
    // The layers between shift by one towards the slot the moved one left.
    Layer moved = std::move(m_layers[from]);
    // The moving layer gets a placeholder value while the others shift, or the next Relabel into
    // its old slot would mix its entries with a neighbour's. Moving 1 to 3 among layers 0 to 3
    // maps 2 to 1, 3 to 2 and finally the placeholder to 3.
    Relabel(change, from, LayerChange::kNoLayer - 1);
    if (to < from) {
        for (int i = from; i > to; --i) {
            m_layers[i] = std::move(m_layers[i - 1]);
            Relabel(change, uint16_t(i - 1), uint16_t(i));
        }
    } else {
        for (int i = from; i < to; ++i) {
            m_layers[i] = std::move(m_layers[i + 1]);
            Relabel(change, uint16_t(i + 1), uint16_t(i));
        }
    }
    m_layers[to] = std::move(moved);
    Relabel(change, LayerChange::kNoLayer - 1, to);
    EnsureDefaultLayer(1);
    EnsureDefaultLayer(2);
    return true;
}

// Looks from id to the end of that id's kind, and gives -1 when no slot there is free.
int LayerTable::FirstFreeFrom(int id) const
{
    const int kind = GetLayerKind(uint8_t(id));
    const int end = KindBase(kind) + 64;
    for (int i = id; i < end; ++i)
        if (!m_layers[i].present)
            return i;
    return -1;
}

bool LayerTable::MoveAcrossKinds(uint8_t from, uint8_t to, LayerChange& change)
{
    // The slot taken must lie in the target kind's packed layers or just after them.
    const int open = FirstFreeFrom(to);
    // With kind 2 in slots 128 to 130, the target may be 128 to 131. For 129 the open slot is 131,
    // so the layers in 130 and 129 each go up by one. A full kind has no open slot and refuses the
    // move.
    const int firstFree = FirstFreeFrom(KindBase(GetLayerKind(to)));
    if (open == -1 || firstFree == -1 || to > firstFree)
        return false;
    constexpr uint16_t kMoving = LayerChange::kNoLayer - 1;
    Layer moved = std::move(m_layers[from]);
    m_layers[from] = Layer{};
    Relabel(change, from, kMoving);
    // The layers above the one that left close its gap.
    for (int i = from; i + 1 < KindBase(GetLayerKind(from)) + 64 && m_layers[i + 1].present; ++i) {
        m_layers[i] = std::move(m_layers[i + 1]);
        m_layers[i + 1] = Layer{};
        Relabel(change, uint16_t(i + 1), uint16_t(i));
    }
    // The target kind opens slot "to".
    for (int i = open; i > to; --i) {
        m_layers[i] = std::move(m_layers[i - 1]);
        m_layers[i - 1] = Layer{};
        Relabel(change, uint16_t(i - 1), uint16_t(i));
    }
    m_layers[to] = std::move(moved);
    Relabel(change, kMoving, to);
    EnsureDefaultLayer(1);
    EnsureDefaultLayer(2);
    return true;
}

void LayerTable::SetRouteLocked(bool locked)
{
    m_kindLocked[0] = locked;
    AnnounceKind(1);
}

uint32_t LayerTable::AddKindObserver(KindObserver observer)
{
    const uint32_t token = m_observers.next++;
    m_observers.list.emplace_back(token, std::move(observer));
    return token;
}

void LayerTable::RemoveKindObserver(uint32_t token)
{
    std::erase_if(m_observers.list, [token](const auto& entry) { return entry.first == token; });
}

void LayerTable::AnnounceKind(int kind) const
{
    // An observer may come or go while it is told: each is told from a copy.
    const auto observers = m_observers.list;
    for (const auto& [token, observer] : observers)
        if (observer)
            observer(kind);
}

void LayerTable::EnsureDefaultLayer(int kind)
{
    if ((kind != 1 && kind != 2) || CountLayers(kind) > 0)
        return;
    const char* key = kind == 1 ? "$grps_layers_default_route" : "$grps_layers_default_session";
    const Zel::PString text = InterfaceTextDB::GetString(key, false);
    // Without the string table the key itself names the layer.
    const std::string base = text.TextOrEmpty()[0] ? text.TextOrEmpty() : key;
    std::string name = base;
    uint8_t taken = 0;
    // The kind is empty here, so only a layer of the other kind can hold the name. If the base
    // name and the one ending in -1 are taken, the result ends in -2.
    for (int n = 1; FindLayerByName(name, taken) && n < 1000; ++n)
        name = base + "-" + std::to_string(n);
    uint8_t id = 0;
    // A kind is never left without a layer, locked or not.
    const bool locked = m_kindLocked[kind - 1];
    // AddLayer refuses a locked kind, so the lock is lifted for the call and put back before the
    // observers are told.
    m_kindLocked[kind - 1] = false;
    AddLayer(name, kind, id);
    m_kindLocked[kind - 1] = locked;
    AnnounceKind(kind);
}

void LayerTable::ClearKind(int kind)
{
    if (kind != 1 && kind != 2)
        return;
    // Clearing also drops the kind's lock, so a load replaces the layers of a locked kind too.
    m_kindLocked[kind - 1] = false;
    for (int i = 0; i < 64; ++i)
        m_layers[KindBase(kind) + i] = Layer{};
    AnnounceKind(kind);
}

bool LayerTable::Fail(int kind)
{
    // A failed load does not bring back the earlier layers: the kind ends up with just its default
    // layer.
    ClearKind(kind);
    EnsureDefaultLayer(kind);
    return false;
}

bool LayerTable::Load(CXStream& stream, int kind, LayerChange* moved)
{
    ClearKind(kind);
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4 || (version != 1 && version != 2))
        return Fail(kind);
    // This section holds an id and flags for each kind 1 layer. Only the hidden bit is taken over,
    // and ids without a layer in the table are skipped.
    if (kind == 2 && version == 2) {
        uint8_t count = 0;
        if (!ReadByte(stream, count))
            return Fail(kind);
        for (int i = 0; i < count; ++i) {
            uint8_t id = 0, flags = 0;
            if (!ReadByte(stream, id) || !ReadByte(stream, flags) || id > 63)
                return Fail(kind);
            if (m_layers[id].present)
                SetVisible(id, !(flags & kFlagHidden));
        }
    }
    uint8_t count = 0;
    if (!ReadByte(stream, count))
        return Fail(kind);
    for (int i = 0; i < count; ++i) {
        uint8_t id = 0, flags = 0;
        CXString name;
        if (!ReadByte(stream, id))
            return Fail(kind);
        stream.ReadString(name);
        const std::string text = name.Text() ? name.Text() : "";
        uint8_t taken = 0;
        // An id outside the kind, a repeated id, and an empty name or one used by either kind each
        // fail the whole load.
        if (stream.HasFailed() || !ReadByte(stream, flags) || GetLayerKind(id) != kind || m_layers[id].present ||
            text.empty() || FindLayerByName(text, taken))
            return Fail(kind);
        m_layers[id] = Layer{true, flags, text};
    }
    EnsureDefaultLayer(kind);
    // The ids in the stream may have gaps: 0 and 3 become 0 and 1. A caller whose data refers to
    // the stored ids needs the map in moved to follow; without it the changes go into a local that
    // is dropped.
    LayerChange packed;
    Compact(moved ? *moved : packed);
    return true;
}

bool LayerTable::Save(CXStream& stream, int kind) const
{
    const uint32_t version = kFileVersion;
    stream.Write(&version, 4);
    if (kind != 1 && kind != 2)
        return false;
    // Load reads this section before the kind's own layers, so both have to keep the same order
    // and sizes.
    if (kind == 2) {
        stream.WriteByte(uint8_t(CountLayers(1)));
        for (int i = 0; i < 64; ++i)
            if (m_layers[i].present) {
                stream.WriteByte(uint8_t(i));
                stream.WriteByte(m_layers[i].flags & kFlagHidden);
            }
    }
    stream.WriteByte(uint8_t(CountLayers(kind)));
    for (int i = 0; i < 64; ++i) {
        const int id = KindBase(kind) + i;
        if (!m_layers[id].present)
            continue;
        stream.WriteByte(uint8_t(id));
        WriteName(stream, m_layers[id].name);
        stream.WriteByte(m_layers[id].flags);
    }
    return true;
}

bool LayerTable::LoadFile(const CXString& path, int kind, LayerChange* moved)
{
    // What saves that were killed left beside the file.
    CXFileSystem::RemoveStaleTemporaries(path, ".part", "");
    CXStreamFile file;
    // A file that cannot be opened returns false, yet still leaves the kind with a default layer.
    if (!file.Open(path, CXStreamFile::kModeRead))
        return Fail(kind);
    const bool ok = Load(file, kind, moved);
    file.Close();
    return ok;
}

bool LayerTable::SaveFile(const CXString& path, int kind) const
{
    // The data is built in memory first, so a refused kind returns before anything on disk is
    // touched.
    CXStreamDynamicBuffer buffer;
    if (!Save(buffer, kind))
        return false;
    CXFileSystem::RemoveStaleTemporaries(path, ".part", "");
    CXStreamFile file;
    if (!file.OpenFreshBeside(path, ".part", "", CXStreamFile::kModeWriteFresh))
        return false;
    const uint64_t size = buffer.GetSize();
    const bool written = file.Write(buffer.GetData(), size) == size && !file.HasFailed();
    // The file is closed even after a failed write, before the temporary is renamed or deleted.
    const bool closed = file.Close() == CXResultOK;
    const CXString temporary = file.Path();
    // The rename comes only after a full write and a clean close, so a save that fails earlier
    // leaves the file at path as it was.
    if (!written || !closed || std::rename(temporary.Text(), path.Text()) != 0) {
        CXFileSystem::Delete(temporary);
        return false;
    }
    return true;
}
