/*
 * Writes the track inside a world box to a stream and pastes such a block, turned if asked, into a
 * box. SaveTrackRegion emits three counted sections, vertices, then stretches, then bridges, and
 * LoadTrackRegion reads them in that order because the later sections name earlier items by their
 * saved ids. The load clears the target first and then maps saved ids to newly made ones; a
 * stretch or bridge whose end vertices have no new id is dropped. A change to a record's layout
 * has to be made on both sides, including the record sizes passed to BoundedCount.
 */
#include "graph/TrackRegionCopy.h"

#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "kuid/KUID.h"
#include "streams/CXStream.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <map>
#include <vector>

namespace trackregion {

void Word(CXStream& s, uint32_t v)
{
    s.Write(&v, 4);
}

// A short read gives 0.
uint32_t ReadWord(CXStream& s)
{
    uint32_t v = 0;
    if (s.ReadBytes(&v, 4) != 4)
        return 0;
    return v;
}

// Fills in a count, size or end position that was written as 0 before its value was known. The
// stream returns to where it was, so writing carries on behind the newest data.
void Patch(CXStream& s, int64_t at, uint32_t value)
{
    const int64_t end = s.GetPosition();
    s.Seek(at, 0);
    Word(s, value);
    s.Seek(end, 0);
}

void WriteKUID(CXStream& s, const KUID& kuid)
{
    Word(s, uint32_t(kuid.contentId));
    // The version takes the top 7 bits and the user id the low 25: version 3 with user 5 gives 3 *
    // 33554432 + 5 = 100663301. The mask keeps the sign bits of a negative user id out of the
    // version.
    Word(s, (uint32_t(kuid.version) << 25) | (uint32_t(kuid.userId) & 0x1FFFFFFu));
}

KUID ReadKUID(CXStream& s)
{
    const uint32_t content = ReadWord(s);
    const uint32_t packed = ReadWord(s);
    // The two words alone can't show a short read, since ReadWord then gives 0, so the stream's
    // state decides.
    if (s.HasFailed())
        return KUID::Null();
    return KUID::Unpack(packed, int32_t(content));
}

// A count cannot promise more records than the bytes left could hold.
uint32_t BoundedCount(CXStream& s, uint32_t recordBytes)
{
    const uint32_t count = ReadWord(s);
    const uint64_t left = s.GetBytesLeft();
    // With 50 bytes left and 20-byte records a count of 1000 becomes 2. Where records vary in
    // length, callers pass the size of the fixed part, which still gives an upper bound.
    return uint32_t(std::min<uint64_t>(count, left / recordBytes));
}

bool Inside(const WorldBox& box, const TrackVertex* v)
{
    // A missing vertex counts as outside, so callers may pass an empty id slot or an unlinked end.
    return v && box.Contains(v->GetPosition());
}

} // namespace trackregion

uint32_t SaveTrackRegion(WorldCel& cel, const WorldBox& box, CXStream& s, TrackRegionObjects* objects)
{
    using namespace trackregion;
    const int64_t start = s.GetPosition();
    const WorldCoordinate corner = box.MinCorner();

    // The number of vertices inside is known only after the loop, so a 0 holds the place of the
    // count.
    int64_t countAt = s.GetPosition();
    Word(s, 0);
    uint32_t count = 0;
    for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit(); ++id) {
        TrackVertex* v = cel.GetTrackVertex(id);
        if (!Inside(box, v))
            continue;
        const WorldCoordinate::Vector d = v->GetPosition().Difference(corner);
        // Heights stay absolute: the paste adds none of the box's own.
        WorldCoordinate relative(0, 0, d.x, d.y, v->GetPosition().z, false);
        relative.Normalise();
        // The cell's own id is only a key here: the load uses it to connect stretches to the
        // vertices it makes.
        Word(s, id);
        s.Write(&relative.cellX, 2);
        s.Write(&relative.cellY, 2);
        s.Write(&relative.x, 4);
        s.Write(&relative.y, 4);
        s.Write(&relative.z, 4);
        ++count;
    }
    Patch(s, countAt, count);

    countAt = s.GetPosition();
    Word(s, 0);
    count = 0;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        TrackStretch* stretch = cel.GetTrackStretch(id);
        // Bridges have their own section below, and scenery track is not copied.
        if (!stretch || dynamic_cast<TrackBridge*>(stretch) || (stretch->GetStateFlags() & TrackStretch::kFlagSceneryTrack))
            continue;
        // Both ends must be inside, or the record would name a vertex the first section lacks.
        if (!Inside(box, stretch->GetStartVertex()) || !Inside(box, stretch->GetEndVertex()))
            continue;
        Word(s, id);
        Word(s, uint32_t(stretch->GetStartVertexId()));
        Word(s, uint32_t(stretch->GetEndVertexId()));
        WriteKUID(s, stretch->GetTrackKUID());
        Word(s, stretch->GetStateFlags());
        // Holds the absolute stream position where this record ends, unlike the object records,
        // which store a length. The load seeks to it to pass over a stretch it cannot make.
        const int64_t endAt = s.GetPosition();
        Word(s, 0);
        if (objects)
            for (const TrackStretch::Attached& attached : stretch->GetAttached()) {
                KUID asset;
                if (!attached.object || !objects->IsCopied(*attached.object, asset))
                    continue;
                const int64_t sizeAt = s.GetPosition();
                Word(s, 0);
                WriteKUID(s, asset);
                objects->SaveObject(*attached.object, s);
                // The size counts the 8-byte KUID and the object's data but not the size word
                // itself: 10 bytes of data give 18.
                Patch(s, sizeAt, uint32_t(s.GetPosition() - sizeAt - 4));
            }
        Patch(s, endAt, uint32_t(s.GetPosition()));
        ++count;
    }
    Patch(s, countAt, count);

    countAt = s.GetPosition();
    Word(s, 0);
    count = 0;
    // Bridges come last because their entries refer to stretches, which the load must have made by
    // then. Without a lookup, or when the spec is not marked as a bridge, the bridge is in neither
    // section.
    const TrackSpecLookup* specs = cel.GetTrackSpecLookup();
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
        TrackSpecMarks marks;
        if (!bridge || !specs || !specs->FindTrackSpec(bridge->GetTrackKUID(), marks) || !marks.bridge)
            continue;
        if (!Inside(box, bridge->GetStartVertex()) || !Inside(box, bridge->GetEndVertex()))
            continue;
        Word(s, uint32_t(bridge->GetStartVertexId()));
        Word(s, uint32_t(bridge->GetEndVertexId()));
        WriteKUID(s, bridge->GetTrackKUID());
        Word(s, bridge->GetStateFlags());
        Word(s, uint32_t(bridge->GetTrackEntries().size()));
        for (const TrackBridge::TrackEntry& e : bridge->GetTrackEntries()) {
            // Entry ids are written as they are, even when the item lies outside the box; the load
            // sorts those out.
            Word(s, uint32_t(e.stretch));
            Word(s, uint32_t(e.startVertex));
            Word(s, uint32_t(e.endVertex));
        }
        ++count;
    }
    Patch(s, countAt, count);
    return uint32_t(s.GetPosition() - start);
}

void LoadTrackRegion(WorldCel& cel, const WorldBox& box, CXStream& s, int32_t quarterTurns, uint8_t layer,
                     UndoHistory* history, TrackRegionObjects* objects)
{
    using namespace trackregion;
    // Stays null without a history, and then nothing is recorded for undo.
    UndoStateBuffer* step = history ? history->OpenStep() : nullptr;
    const WorldCoordinate minCorner = box.MinCorner();
    // This is the size of the target box, which the turns below measure against.
    const WorldCoordinate::Vector size = box.MaxCorner().Difference(minCorner);
    const float baseX = float(minCorner.cellX) * WorldCoordinate::kCellSize + minCorner.x;
    const float baseY = float(minCorner.cellY) * WorldCoordinate::kCellSize + minCorner.y;

    // Clear the target: track with an end in the box goes.
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        TrackStretch* stretch = cel.GetTrackStretch(id);
        if (!stretch || !stretch->GetStartVertex() || !stretch->GetEndVertex())
            continue;
        // One end inside is enough here, while the save asks for both: track that crosses the edge
        // of the target is removed too.
        if (!Inside(box, stretch->GetStartVertex()) && !Inside(box, stretch->GetEndVertex()))
            continue;
        // The undo item is built from the live stretch, so it has to be recorded before the
        // delete.
        if (step)
            step->RecordDelete(TrackUndoItems::FromStretch(stretch, false));
        cel.DeleteTrackStretch(id);
    }
    // This runs over the whole cell, not just the box, since a deleted stretch may have had its
    // other end outside. A vertex that still has links or scenery objects stays.
    for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit(); ++id)
        if (TrackVertex* v = cel.GetTrackVertex(id)) {
            if (v->CountLinks() > 0 || v->HasSceneryObjects())
                v->UpdateRaisedMark();
            else
                cel.DeleteTrackVertex(id);
        }

    // Saved id to new id. The stretch map is filled in the second section and read only by the
    // bridge entries.
    std::map<uint32_t, uint32_t> vertices, stretches;
    std::vector<uint32_t> created;
    // 20 bytes: the id, two 2-byte cell numbers and three floats.
    const uint32_t vertexCount = BoundedCount(s, 20);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint32_t source = ReadWord(s);
        int16_t cx = 0, cy = 0;
        float x = 0, y = 0, z = 0;
        s.ReadBytes(&cx, 2);
        s.ReadBytes(&cy, 2);
        s.ReadBytes(&x, 4);
        s.ReadBytes(&y, 4);
        s.ReadBytes(&z, 4);
        // Cell and remainder are joined into metres from the box corner, so that a turn can work
        // across cell borders.
        const float xr = float(cx) * WorldCoordinate::kCellSize + x;
        const float yr = float(cy) * WorldCoordinate::kCellSize + y;
        float tx = xr, ty = yr;
        // The mask wraps the turns: 5 acts as 1 and -1 as 3. With a target 60 wide and 100 high,
        // the point (30, 10) goes to (10, 70) for one turn and to (50, 30) for three.
        switch (quarterTurns & 3) {
        case 1:
            tx = yr;
            ty = size.y - xr;
            break;
        case 2:
            tx = size.x - xr;
            ty = size.y - yr;
            break;
        case 3:
            tx = size.x - yr;
            ty = xr;
            break;
        default:
            break;
        }
        WorldCoordinate at(0, 0, baseX + tx, baseY + ty, z, false);
        at.Normalise();
        float ground = 0.0f;
        // Only a cell that has a ground can refuse a point. The refused vertex gets no map entry,
        // which in turn drops the stretches that use it.
        if (cel.GetGround() && !cel.GetGround()->GetHeightAt(at, ground))
            continue;
        const uint32_t id = cel.NewTrackVertex(at);
        if (id == kWorldNoId)
            continue;
        vertices[source] = id;
        created.push_back(id);
    }
    // On a miss the output keeps its old value, so callers must test the result.
    const auto mapped = [](const std::map<uint32_t, uint32_t>& map, uint32_t source, uint32_t& out) {
        const auto it = map.find(source);
        if (it == map.end())
            return false;
        out = it->second;
        return true;
    };
    // The first vertex linked becomes the stretch's start.
    const auto link = [&](uint32_t id, uint32_t a, uint32_t b) {
        TrackVertex* va = cel.GetTrackVertex(a);
        TrackVertex* vb = cel.GetTrackVertex(b);
        // Links a before b and stops at the first failure. The first link may then already be
        // made, so the caller deletes the stretch when this returns false.
        return va && vb && va != vb && va->AddLink(int32_t(id)) == 0 && vb->AddLink(int32_t(id)) == 0;
    };

    // 28 bytes is a stretch record without objects.
    const uint32_t stretchCount = BoundedCount(s, 28);
    for (uint32_t i = 0; i < stretchCount; ++i) {
        const uint32_t source = ReadWord(s);
        const uint32_t first = ReadWord(s), second = ReadWord(s);
        const KUID kuid = ReadKUID(s);
        const uint32_t flags = ReadWord(s);
        const int64_t end = int64_t(ReadWord(s));
        // The end is kept between the current position and the stream's size. An end read as 0
        // therefore becomes the current position, and the seeks below can't go back and read
        // records twice.
        const int64_t recordEnd = std::max<int64_t>(s.GetPosition(), std::min<int64_t>(end, s.GetSize()));
        uint32_t a = 0, b = 0;
        if (s.HasFailed() || !mapped(vertices, first, a) || !mapped(vertices, second, b)) {
            s.Seek(recordEnd, 0);
            continue;
        }
        const uint32_t id = cel.NewTrackStretch(layer);
        TrackStretch* stretch = id != kWorldNoId ? cel.GetTrackStretch(id) : nullptr;
        if (!stretch) {
            s.Seek(recordEnd, 0);
            continue;
        }
        stretch->SetTrackAsset(kuid);
        if (!link(id, a, b)) {
            cel.DeleteTrackStretch(id);
            s.Seek(recordEnd, 0);
            continue;
        }
        stretch->SetStateFlags(flags);
        stretches[source] = id;
        // 12 bytes are the size word and the KUID, the least an object record can take.
        while (s.GetPosition() + 12 <= recordEnd) {
            const uint32_t objectSize = ReadWord(s);
            // Measured before the KUID is read, because the saved size includes it. Even a size of
            // 0 moves on by the 4 bytes of its own word, so the loop ends.
            const int64_t objectEnd = std::min<int64_t>(s.GetPosition() + int64_t(objectSize), recordEnd);
            const KUID asset = ReadKUID(s);
            if (objects && !s.HasFailed())
                objects->CreateObject(*stretch, layer, asset, s);
            // The next record starts here however much CreateObject read, and also when there was
            // no one to make the object.
            s.Seek(objectEnd, 0);
        }
        s.Seek(recordEnd, 0);
        // Recorded only now that the stretch is linked, has its flags and has its objects.
        if (step)
            step->RecordCreate(TrackUndoItems::FromStretch(stretch, false));
    }

    // 24 bytes is a bridge record without entries.
    const uint32_t bridgeCount = BoundedCount(s, 24);
    for (uint32_t i = 0; i < bridgeCount; ++i) {
        const uint32_t first = ReadWord(s), second = ReadWord(s);
        const KUID kuid = ReadKUID(s);
        const uint32_t flags = ReadWord(s);
        const uint32_t entries = uint32_t(std::min<uint64_t>(ReadWord(s), s.GetBytesLeft() / 12));
        std::vector<TrackBridge::TrackEntry> read;
        // The entries are read before anything can reject the bridge: its record stores no end
        // position to seek to, so skipping early would leave the stream in the middle of it.
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t stretch = ReadWord(s), start = ReadWord(s), finish = ReadWord(s);
            // An id that was not copied names nothing rather than an unrelated item.
            TrackBridge::TrackEntry entry;
            uint32_t to = 0;
            if (mapped(stretches, stretch, to))
                entry.stretch = int32_t(to);
            if (mapped(vertices, start, to))
                entry.startVertex = int32_t(to);
            if (mapped(vertices, finish, to))
                entry.endVertex = int32_t(to);
            // An entry with unmapped ids is still added, so the later ones keep their places; a
            // spec lists its carried tracks in entry order.
            read.push_back(entry);
        }
        uint32_t a = 0, b = 0;
        if (s.HasFailed() || !mapped(vertices, first, a) || !mapped(vertices, second, b))
            continue;
        const uint32_t id = cel.NewTrackBridge(layer);
        auto* bridge = id != kWorldNoId ? dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id)) : nullptr;
        if (!bridge)
            continue;
        bridge->SetTrackAsset(kuid);
        if (!link(id, a, b)) {
            cel.DeleteTrackStretch(id);
            continue;
        }
        TrackSpecMarks marks;
        // The saved flags are kept, and a tunnel-like spec can only add its bit to them.
        uint32_t ownFlags = flags;
        if (cel.GetTrackSpecLookup() && cel.GetTrackSpecLookup()->FindTrackSpec(kuid, marks) && marks.tunnelLike)
            ownFlags |= 0x0008;
        bridge->SetStateFlags(ownFlags);
        for (const TrackBridge::TrackEntry& entry : read)
            bridge->AddTrackEntry(entry);
        // Attaching waits until the whole list of entries is in place.
        bridge->AttachTrackEntries();
        if (step)
            step->RecordCreate(TrackUndoItems::FromStretch(bridge, false));
    }

    std::sort(created.begin(), created.end());
    // Raised marks are updated once all stretches and bridges are linked, in ascending id order.
    for (uint32_t id : created)
        if (TrackVertex* v = cel.GetTrackVertex(id))
            v->UpdateRaisedMark();
    // Has to stay last: new vertices begin without links and get them only from the sections
    // above.
    cel.DeleteOrphanVertices();
}
