/*
 * Keeps the square grid of ground vertices of one map cell, from its record in the ground file to
 * what is drawn from it. A load reads the record into a vertex block, links the block's vertices
 * with those at the same points in the neighbouring sections, derives the holes again and then
 * posts the registration of the nine area nodes to the world thread. Update and the nodes'
 * PrepareShow drive the area draws, for which BuildAreaLevel supplies the meshes and
 * RefreshAreaNormals the normals. The block and the holes are guarded by m_lock, the links between
 * sections by the ground's vertex ring lock. Locks nest in the order file stream, section, section
 * list, vertex ring, and code that adds a lock must keep to it.
 */
#include "sections/GroundGridSection.h"

#include "alloc/Checkers.h"
#include "ground/Ground.h"
#include "ground/GroundEditing.h"
#include "log/ZelLogChannel.h"
#include "render/GroundAreaDraw.h"
#include "spatial/SpatialManager.h"
#include "streams/CXStream.h"
#include "time/CXClock.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The freed vertex blocks kept for the next loads: at most 16 and 16 MiB
// (a route's loaded ring of sections turns over a few at a time). Under the
// address checker a kept block is overwritten with a pattern, so no stale
// pointer in it keeps a leaked section reachable (and what a new owner fails
// to write shows), and poisoned, so a stale pointer into it is still caught.
// Its lock is a leaf.
class KeptVertexBlocks
{
public:
    static KeptVertexBlocks& Get()
    {
        // Made on first use and never destroyed, so a block released while the program's static
        // objects are being torn down still finds the store and its lock.
        static auto* const kept = new KeptVertexBlocks;
        return *kept;
    }

    // A kept block of exactly that size, or null.
    void* Take(size_t bytes)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The size must match exactly, as a larger block is neither split nor handed out for a
        // smaller need. The test lowers i after comparing it, so the unsigned index ends at slot 0
        // without wrapping round.
        for (size_t i = m_used; i-- > 0;) {
            if (m_slots[i].bytes != bytes)
                continue;
            void* const block = m_slots[i].block;
            // The last used slot fills the gap, which keeps the used slots contiguous. With three
            // kept, taking slot 0 moves slot 2 there and leaves two; taking the last one copies
            // the slot onto itself.
            m_slots[i] = m_slots[--m_used];
            m_bytes -= bytes;
            VOSK_UNPOISON(block, bytes);
            return block;
        }
        return nullptr;
    }

    // False when the store is full: the caller frees the block.
    bool Keep(void* block, size_t bytes)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Either limit alone refuses a block. With 15 MiB held, a 2 MiB block is turned away
        // although slots are free. A refused block has not been touched and still belongs to the
        // caller.
        if (m_used == kMaxBlocks || m_bytes + bytes > kMaxBytes)
            return false;
#if defined(VOSK_ADDRESS_CHECKER)
        std::memset(block, 0xA5, bytes);
#endif
        // Poisoned after the pattern is written, since the checker would report the write itself
        // the other way round. Take lifts the poison again before it hands the block out.
        VOSK_POISON(block, bytes);
        m_slots[m_used++] = {block, bytes};
        m_bytes += bytes;
        return true;
    }

private:
    static constexpr size_t kMaxBlocks = 16;
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    struct Slot
    {
        void* block;
        size_t bytes;
    };
    std::mutex m_lock;
    Slot m_slots[kMaxBlocks] = {};
    size_t m_used = 0;
    size_t m_bytes = 0;
};

} // namespace

// Gives a vertex block back to the store, or to the heap when the store is full. The count carried
// in the deleter must be the one AllocateVertexBlock used, as the size worked out from it is what
// a later Take compares. No vertex destructor runs here, and that holds only while GVERTEX is
// trivially destructible.
void GroundVertexBlockRelease::operator()(GVERTEX* block) const
{
    if (block == nullptr)
        return;
    static_assert(std::is_trivially_destructible_v<GVERTEX>, "a block's vertices are never destroyed one by one");
    const size_t bytes = size_t(count) * sizeof(GVERTEX);
    if (!KeptVertexBlocks::Get().Keep(block, bytes))
        ::operator delete(block);
}

// Takes the gate without waiting for its holder. After true the caller owes exactly one Give;
// after false it owes nothing and must not call it.
bool GroundGridSection::LoadGate::TryTake()
{
    std::lock_guard<std::mutex> hold(lock);
    if (busy)
        return false;
    busy = true;
    return true;
}

void GroundGridSection::LoadGate::Take()
{
    std::unique_lock<std::mutex> hold(lock);
    // The condition is tested again after each wake, so a spurious wake or another thread that got
    // in first sends this one back to waiting.
    freed.wait(hold, [this] { return !busy; });
    busy = true;
}

void GroundGridSection::LoadGate::Give()
{
    {
        // The lock ends with this block, before the notify, so a woken thread does not run
        // straight into a lock still held here.
        std::lock_guard<std::mutex> hold(lock);
        busy = false;
    }
    freed.notify_all();
}

GroundGridSection::GroundGridSection(Ground& ground, uint32_t cellWord, int side, float spacing, const char* logName)
    : GSECTION(ground, cellWord), m_side(side), m_count(side * side), m_spacing(spacing), m_logName(logName)
{
    for (int j = 0; j < 3; ++j) {
        // Areas are numbered row by row, three to a row: i = 2, j = 1 is area 5.
        // FindHoleAreasLocked, BuildAreaLevel and RefreshAreaNormals turn indices into positions
        // by the same rule, so it can't be changed in one place alone.
        for (int i = 0; i < 3; ++i)
            m_areas[j * 3 + i].Init(CellX(), CellY(), i, j);
    }
    for (int i = 0; i < 9; ++i)
        m_areaNodes[i].Bind(*this, i);
}

GroundGridSection::~GroundGridSection()
{
    // Queued work captures this section's address, so it is stopped before the data goes.
    StopBackgroundWork();
    Unload();
}

// Ends what may still call into this section. The area nodes leave the spatial manager first,
// because PrepareShow makes an area draw on demand and could bring one back after the draws are
// dropped. Posted calls are withdrawn last, since a load that finishes before the cancel can still
// post a registration.
void GroundGridSection::StopBackgroundWork()
{
    UnregisterAreas();
    // Each area draw waits for its running build as it goes.
    DropAreaDraws();
    m_ground.Host().CancelBackground(this, true);
    m_ground.Host().WithdrawPosted(this);
}

// The answer is a snapshot: the gate may change hands as soon as the lock here is released, so it
// suits a status check and not a decision to load.
bool GroundGridSection::IsLoadBusy()
{
    std::lock_guard<std::mutex> hold(m_gate->lock);
    return m_gate->busy;
}

namespace {

// Gives the gate back when the queued load has run or was dropped unrun. It
// holds the gate, not the section, so a late release touches nothing freed.
struct LoadTicket
{
    // Shared ownership keeps the gate alive for as long as a ticket refers to it. The type is
    // erased here, so the function stored beside it must cast back to the type the pointer was
    // made from.
    std::shared_ptr<void> gate;
    void (*give)(void*);
    ~LoadTicket() { give(gate.get()); }
};

} // namespace

void GroundGridSection::RequestLoad()
{
    if (!m_gate->TryTake())
        return;
    if (IsLoaded()) {
        m_gate->Give();
        return;
    }
    auto ticket = std::make_shared<LoadTicket>(LoadTicket{m_gate, [](void* g) { static_cast<LoadGate*>(g)->Give(); }});
    m_ground.Host().RunInBackground(this, [this, ticket] { DoLoadSection(); });
}

// Loads on the calling thread and returns when the attempt is over. The load may fail, so callers
// check IsLoaded or the block afterwards. It must not be called with m_lock held, as DoLoadSection
// takes that lock exclusively.
void GroundGridSection::LoadNow()
{
    if (IsLoaded())
        return;
    // A queued load is dropped and done here rather than waited for.
    m_ground.Host().CancelBackground(this, false);
    m_gate->Take();
    // Another load may have finished while this thread waited at the gate, so the state is asked
    // again before any reading is done.
    if (!IsLoaded())
        DoLoadSection();
    m_gate->Give();
}

// Reads the record at the section's offset, or makes a blank grid when the offset is 0, which
// stands for a section with no record yet. The block is installed under the section lock, while
// the ground is told and the areas are posted after the locks are released.
void GroundGridSection::DoLoadSection()
{
    if (IsLoaded())
        return;
    const int64_t offset = RecordOffset();
    const uint64_t generation = m_ground.Generation();
    // A record that failed is not read again while both its offset and the ground's generation are
    // the same. A new generation or another offset permits a new try. Blank sections have offset 0
    // and are exempt.
    if (offset != 0 && m_failedOffset.load() == offset && m_failedGeneration.load() == generation)
        return;
    CXStream* stream = nullptr;
    // The file lock first, then the section lock: the order of a route save.
    if (offset != 0) {
        stream = m_ground.AcquireFileStream();
        if (stream == nullptr) {
            Zel::LogWarning("%s::DoLoadSection> Unable to lock ground file", m_logName);
            return;
        }
    }
    bool loaded = false;
    {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        m_idleTime.store(0.0f);
        if (stream != nullptr) {
            GroundVertexBlock block = ReadRecordLocked(*stream, m_ground.FileVersion());
            if (block) {
                InstallBlockLocked(std::move(block), false);
                // Cleared after the install, not before, because installing applies the holes
                // again and each of them sets the modified flag. In the other order, a section
                // with holes would count as changed just from being loaded.
                m_modified.store(false);
                m_minimapDirty.store(false);
                loaded = true;
            }
        } else {
            GroundVertexBlock block = AllocateVertexBlock();
            if (block) {
                InstallBlockLocked(std::move(block), false);
                // A blank grid has no record in the file yet, so it starts out as modified.
                m_modified.store(true);
                loaded = true;
            }
        }
        if (loaded)
            SetLoadedState(true);
    }
    if (stream != nullptr)
        m_ground.ReleaseFileStream(stream);
    if (stream != nullptr && !loaded) {
        // The generation is stored before the offset, while the check at the top reads the offset
        // before the generation. A thread that sees the new offset therefore sees the generation
        // that goes with it.
        m_failedGeneration.store(generation);
        m_failedOffset.store(offset);
    }
    if (loaded) {
        m_ground.NoteSectionLoaded(this);
        PostAreaRegistration();
    }
}

// Enters the nine area nodes in the spatial manager on the world thread. Without a manager nothing
// is posted, and IsAreaShown then counts each area as shown.
void GroundGridSection::PostAreaRegistration()
{
    if (m_ground.Host().GetSpatialManager() == nullptr)
        return;
    m_ground.Host().PostToWorldThread(this, [this] {
        SpatialManager* spatial = m_ground.Host().GetSpatialManager();
        if (spatial == nullptr)
            return;
        std::shared_lock<std::shared_mutex> hold(m_lock);
        // The section may have been unloaded between the post and this call, so the block is
        // checked here under the lock. The same goes for the manager, which is fetched again
        // above.
        if (!m_block)
            return;
        for (GroundAreaNode& node : m_areaNodes)
            spatial->Register(node);
        UpdateLODRegistration();
        // The section's node answered "not ready" until now.
        spatial->RequestCull();
    });
}

void GroundGridSection::UnregisterAreas()
{
    for (GroundAreaNode& node : m_areaNodes) {
        if (SpatialManager* spatial = node.GetManager())
            spatial->Unregister(node);
    }
}

// Returns a block of side x side vertices, each alone in its ring (next points to itself) and
// placed on the grid. Column 2 and row 2 lie at the cell's origin, so with 10 m spacing column 0
// is at x = -20 and column 7 at x = 50. With blank false, the slots, weights and heights of a
// reused block are those of its former owner until the record reader overwrites them. The result
// is empty when memory runs out.
GroundVertexBlock GroundGridSection::AllocateVertexBlock(bool blank)
{
    const size_t bytes = size_t(m_count) * sizeof(GVERTEX);
    void* memory = KeptVertexBlocks::Get().Take(bytes);
    const bool kept = memory != nullptr;
    if (!kept)
        memory = ::operator new(bytes, std::nothrow);
    if (memory == nullptr)
        return GroundVertexBlock(nullptr, GroundVertexBlockRelease{m_count});
    GVERTEX* const made = static_cast<GVERTEX*>(memory);
    // A kept block's vertices were made with it and never destroyed; for a
    // record they are not made again, as the reader gives each its data.
    if (!kept || blank)
        std::uninitialized_default_construct_n(made, size_t(m_count));
    GroundVertexBlock block(made, GroundVertexBlockRelease{m_count});
    const uint8_t d = FindOrAddTextureSlot(kDefaultTexture, 255);
    GVERTEX* const vertices = block.get();
    const int side = m_side;
    const float spacing = m_spacing;
    // The constructor gave height 0, placements 0, weights 255, 0, 0 and
    // normal (0, 0, 0): only what differs from that is written.
    for (int row = 0; row < side; ++row) {
        GVERTEX* const line = vertices + size_t(row) * size_t(side);
        const float y = float(row - 2) * spacing;
        for (int col = 0; col < side; ++col) {
            GVERTEX& v = line[col];
            v.x = float(col - 2) * spacing;
            v.y = y;
            v.section = this;
            v.next = &v;
        }
        if (!blank)
            continue;
        for (int col = 0; col < side; ++col) {
            GVERTEX& v = line[col];
            v.slot[0] = d;
            v.slot[1] = GVERTEX::kNoSlot;
            v.slot[2] = GVERTEX::kNoSlot;
            v.normal[2] = 127;
        }
        // The default texture found no slot, so the weight of 255 left by the constructor is taken
        // back; a layer without a slot carries weight 0.
        if (d == GVERTEX::kNoSlot)
            for (int col = 0; col < side; ++col)
                line[col].weight[0] = 0;
    }
    return block;
}

// Reads the record at RecordOffset in the order SaveSection writes it: texture table, water,
// vertices. Files before version 13 have no table, and their slot numbers are translated into this
// section's slots on the way. A failure at any step returns an empty block, with the slots and the
// water read so far released. The caller holds the section lock exclusively.
GroundVertexBlock GroundGridSection::ReadRecordLocked(CXStream& stream, int version)
{
    const int64_t offset = RecordOffset();
    stream.ClearError();
    // Both the result of the seek and the position afterwards are compared, so a stream that stops
    // short of the offset is refused here rather than read from the wrong place.
    if (offset < 0 || stream.Seek(offset, 0) != offset || stream.GetPosition() != offset) {
        Zel::LogWarning("%s::ReadRecord> Record offset %lld of cell (%d, %d) lies outside the file", m_logName,
                        (long long)offset, int(CellX()), int(CellY()));
        return nullptr;
    }
    FreeTextureSlots();
    bool ok = version < 13 || ReadTextureTableLocked(stream);
    if (ok)
        ok = ReadWaterBlockLocked(stream, version);
    // Every vertex's record is read below, or the block is refused whole.
    GroundVertexBlock block = ok ? AllocateVertexBlock(false) : nullptr;
    if (block) {
        // The vertex records are read from memory in pieces, never past the
        // stream's end: a record is a few bytes, and a stream read per field
        // was most of a load. What was read past the last record goes back.
        const bool sized = (stream.GetFlags() & (CXStreamHasSize | CXStreamHasPosition)) ==
                           (CXStreamHasSize | CXStreamHasPosition);
        // A stream that can't tell its size and position is read field by field instead, since the
        // reading ahead below needs the first to know where to stop and the second to go back.
        uint64_t left = sized ? stream.GetBytesLeft() : 0;
        constexpr uint64_t kPiece = uint64_t(64) << 10;
        const int64_t recordsAt = stream.GetPosition();
        std::vector<uint8_t> piece;
        size_t taken = 0;
        int64_t consumed = 0;
        bool cutShort = false;
        // A record cut short fails as a whole: no need to read on past its end.
        GVERTEX* const vertices = block.get();
        const int count = m_count;
        // A legacy slot names one texture for the whole record: each is
        // translated once (a translation searches the section's slots).
        int16_t translated[kSlotCount];
        std::fill(std::begin(translated), std::end(translated), int16_t(-1));
        for (int i = 0; i < count && !cutShort && !stream.HasFailed(); ++i) {
            GVERTEX& v = vertices[size_t(i)];
            if (!sized) {
                v.ReadFields(stream, version);
            } else {
                // Tops the buffer up once it might hold less than one whole record. The unread
                // tail moves to the front and up to 64 KiB is added behind it, so a record that
                // straddles two pieces is still contiguous when it is decoded. With 20 bytes
                // unread, the next piece begins at byte 20.
                if (left > 0 && piece.size() - taken < size_t(GVERTEX::kMaxRecordBytes)) {
                    piece.erase(piece.begin(), piece.begin() + ptrdiff_t(taken));
                    taken = 0;
                    const size_t kept = piece.size();
                    const uint64_t want = std::min(left, kPiece);
                    piece.resize(kept + size_t(want));
                    const uint64_t got = stream.ReadBytes(piece.data() + kept, want);
                    piece.resize(kept + size_t(std::min(got, want)));
                    // A short read means the stream has no more to give, whatever its size said.
                    // Nothing further is asked for, and a record that needs more bytes then comes
                    // out as cut short.
                    left = got == want ? left - want : 0;
                }
                const uint8_t* at = piece.data() + taken;
                const uint8_t* const start = at;
                cutShort = !v.ReadFields(at, piece.data() + piece.size(), version);
                taken += size_t(at - start);
                consumed += at - start;
            }
            if (version < 13) {
                for (int l = 0; l < 3; ++l) {
                    if (v.slot[l] >= kSlotCount)
                        continue;
                    // The value -1 marks a legacy slot not yet translated. If vertex 0 names slot
                    // 4 and it becomes slot 9, the later vertices that name slot 4 take 9 from
                    // this table without a search.
                    int16_t& known = translated[v.slot[l]];
                    if (known < 0) {
                        const uint8_t slot = TranslateLegacySlot(v.slot[l]);
                        // No slot may be a passing failure: asked again next time.
                        if (slot != GVERTEX::kNoSlot)
                            known = slot;
                        v.slot[l] = slot;
                    } else {
                        v.slot[l] = uint8_t(known);
                    }
                    if (v.slot[l] == GVERTEX::kNoSlot)
                        v.weight[l] = 0;
                }
            }
        }
        // Puts the stream just behind the last vertex record, as reading field by field would have
        // left it. With 5000 bytes decoded out of a 65536-byte piece, it goes back to recordsAt +
        // 5000.
        if (sized && !stream.HasFailed())
            stream.Seek(recordsAt + consumed, 0);
        if (cutShort || stream.HasFailed() || !stream.IsReadable())
            block.reset();
    }
    if (!block) {
        Zel::LogWarning("%s::ReadRecord> The record of cell (%d, %d) is damaged; the section stays unloaded", m_logName,
                        int(CellX()), int(CellY()));
        FreeTextureSlots();
        FreeWaterLocked();
        return nullptr;
    }
    ValidateVertices(block.get());
    return block;
}

// Makes each vertex of a freshly read block fit for use: its slots are held or empty, its weights
// add up and its height is in range. A vertex that fails on its layers loses its height too and
// becomes flat ground at 0, as its record can't be relied on.
void GroundGridSection::ValidateVertices(GVERTEX* block)
{
    const uint8_t d = FindOrAddTextureSlot(kDefaultTexture, 255);
    // The slot table as it stands when the check begins, asked once rather
    // than under its lock for every layer of every vertex: a layer may name
    // a held slot or no slot (255); 250..254 are never slots.
    bool named[256] = {};
    for (int s = 0; s < kSlotCount && s < 256; ++s)
        named[s] = HasTextureSlot(uint8_t(s));
    named[GVERTEX::kNoSlot] = true;
    const int count = m_count;
    for (int i = 0; i < count; ++i) {
        GVERTEX& v = block[size_t(i)];
        // The bitwise and of three bytes is 255 only when each of them is 255, so one comparison
        // tells whether the vertex has no layer at all.
        const bool noLayers = (v.slot[0] & v.slot[1] & v.slot[2]) == GVERTEX::kNoSlot;
        // A vertex with layers has its first; their weights sum to 250..260.
        const unsigned sum = unsigned(v.weight[0]) + unsigned(v.weight[1]) + unsigned(v.weight[2]);
        bool reset = !named[v.slot[0]] | !named[v.slot[1]] | !named[v.slot[2]];
        if (!noLayers)
            reset |= (v.slot[0] == GVERTEX::kNoSlot) | (sum - 250u > 10u);
        // Written as a negation so that a NaN height, for which both comparisons are false, counts
        // as bad.
        const bool badHeight = !(v.height <= 15000.0f && v.height >= -15000.0f);
        if (reset || badHeight) {
            // A height of 20000 becomes 3000, -16000 becomes -3000 and NaN becomes 0. When the
            // height is in range but the layers were bad, it becomes 0 as well.
            v.height = v.height > 15000.0f
                           ? 3000.0f
                           : (v.height < -15000.0f ? -3000.0f : (badHeight ? 0.0f : (reset ? 0.0f : v.height)));
            reset = true;
        }
        if (reset || noLayers) {
            // A vertex without layers keeps its height and takes the default texture.
            v.slot[0] = d;
            v.weight[0] = d == GVERTEX::kNoSlot ? 0 : 255;
            v.placement[0] = 0;
            for (int l = 1; l < 3; ++l) {
                v.slot[l] = GVERTEX::kNoSlot;
                v.weight[l] = 0;
                v.placement[l] = 0;
            }
            if (reset) {
                v.normal[0] = 0;
                v.normal[1] = 0;
                v.normal[2] = 127;
            }
        }
    }
}

void GroundGridSection::InstallBlockLocked(GroundVertexBlock block, bool preferOwn)
{
    InstallBlockLocked(std::move(block), preferOwn ? RingRule::OwnUnlessDefault : RingRule::RicherWins);
}

// The holes drop what they derived from the old block before it goes, and derive it again once the
// new block is in place and linked. The second step sets the modified flag when there are holes,
// so callers settle that flag after this call. The section lock must be held exclusively.
void GroundGridSection::InstallBlockLocked(GroundVertexBlock block, RingRule rule)
{
    for (GroundHole& hole : m_holes)
        hole.ClearDerived();
    LinkBlockLocked(std::move(block), rule);
    ReapplyHolesLocked();
}

// Swaps the block in and joins its vertices to those of the eight neighbours that lie at the same
// world points. The grid reaches two lines below the cell's origin and past its far edge, so
// sections side by side overlap and share points. The rule decides whose data wins where both have
// some.
void GroundGridSection::LinkBlockLocked(GroundVertexBlock block, RingRule rule)
{
    static constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::shared_lock<std::shared_mutex> list(m_ground.SectionListLock());
    GSECTION* neighbours[8] = {};
    for (int n = 0; n < 8; ++n) {
        const int16_t cx = int16_t(CellX() + kNeighbours[n][0]);
        const int16_t cy = int16_t(CellY() + kNeighbours[n][1]);
        GSECTION* s = m_ground.FindByCellListLocked(PackedCellKey(cx, cy));
        neighbours[n] = s != this ? s : nullptr;
    }
    // The neighbours' blocks are read below under this lock and not under their own section locks.
    // That works because a block is put in place and dropped with the ring lock held exclusively,
    // here and in Unload.
    std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    // The old vertices leave their rings before the block is replaced; otherwise neighbours would
    // keep links into released memory.
    UnlinkAllRingLocked();
    m_block = std::move(block);
    for (GSECTION* neighbour : neighbours) {
        if (neighbour == nullptr)
            continue;
        for (int i = 0; i < m_count; ++i) {
            GVERTEX& v = m_block[size_t(i)];
            // A point at a cell corner can lie in several neighbours. Once it has joined a ring
            // through one of them it is skipped for the others, so it is not linked a second time.
            if (!v.IsAlone())
                continue;
            GVERTEX* other = neighbour->GetVertexAtLocked(WorldCoordinate(CellX(), CellY(), v.x, v.y, 0.0f));
            if (other == nullptr)
                continue;
            if (rule == RingRule::OwnAlways) {
                // The copy is taken before the link, because joining a ring can change the
                // vertex's data. Afterwards the copy is put back and passed round the ring, so the
                // neighbours take over this section's values.
                const GVERTEX record(v);
                v.LinkInto(*other, true);
                v.TakeDataFrom(record);
                v.Propagate();
            } else if (rule == RingRule::OwnUnlessDefault) {
                v.LinkInto(*other, true);
            } else {
                // The blank vertex takes the ring's data; the record read for it
                // replaces that only when it carries more.
                GVERTEX record(v);
                v.LinkInto(*other, false);
                v.MergeFrom(record);
            }
        }
    }
}

void GroundGridSection::UnlinkAllRingLocked()
{
    GVERTEX* const block = m_block.get();
    if (!block)
        return;
    const size_t count = size_t(m_count);
    for (size_t i = 0; i < count; ++i)
        block[i].Unlink();
}

// Takes the section out of sight and drops its data, leaving the holes in the list for a later
// load. Nodes, walls and draws go first, as they work from the block. The notice to the ground is
// given after the section lock is released, and only if the section was loaded.
void GroundGridSection::Unload()
{
    UnregisterAreas();
    SpatialNodeOf().Hide();
    DestroyEdgeWalls();
    DropAreaDraws();
    bool was = false;
    {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        was = IsLoaded();
        SetLoadedState(false);
        {
            std::shared_lock<std::shared_mutex> list(m_ground.SectionListLock());
            std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
            // Neighbours link to the border vertices, so these leave their rings before the memory
            // goes, both under one hold of the ring lock.
            UnlinkAllRingLocked();
            m_block.reset();
        }
        // The holes stay; what they derived from the block goes with it.
        for (GroundHole& hole : m_holes)
            hole.ClearDerived();
        FreeWaterLocked();
        FreeTextureSlots();
        m_modified.store(false);
        m_minimapDirty.store(false);
    }
    if (was)
        m_ground.NoteSectionUnloaded(this);
    m_unloadPending.store(false);
    UpdateLODRegistration();
}

// Writes the record at the stream's current position: texture table, water, then the vertices row
// by row, as ReadRecordLocked expects them. The usage counts passed to the table come from a pass
// over the vertices, one for each layer that names a slot.
bool GroundGridSection::SaveSection(CXStream& stream)
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (!m_block) {
        Zel::LogWarning("%s::SaveSection> Cell (%d, %d) is not loaded", m_logName, int(CellX()), int(CellY()));
        return false;
    }
    const int64_t offset = stream.GetPosition();
    float usage[kSlotCount] = {};
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    const GVERTEX* const block = m_block.get();
    const size_t count = size_t(m_count);
    for (size_t i = 0; i < count; ++i) {
        const GVERTEX& v = block[i];
        for (int l = 0; l < 3; ++l) {
            if (v.slot[l] < kSlotCount)
                usage[v.slot[l]] += 1.0f;
        }
    }
    WriteTextureTableLocked(stream, usage);
    WriteWaterBlockLocked(stream);
    // The records go out in pieces of a few thousand, not one write each.
    constexpr size_t kPieceRecords = 4096;
    // Sized for the largest record a vertex can write, so EncodeRecord can't run past the end.
    // With a side of 76 there are 5776 vertices, which go out as one piece of 4096 and one of
    // 1680.
    std::vector<uint8_t> piece(std::min(count, kPieceRecords) * GVERTEX::kMaxWrittenBytes);
    for (size_t first = 0; first < count; first += kPieceRecords) {
        const size_t last = std::min(count, first + kPieceRecords);
        uint8_t* const start = piece.data();
        uint8_t* at = start;
        for (size_t i = first; i < last; ++i)
            at += block[i].EncodeRecord(at);
        stream.Write(start, uint64_t(at - start));
    }
    if (stream.HasFailed())
        return false;
    // The new offset is taken over only after a complete write, so a failed save leaves the
    // section pointing at its earlier record.
    SetRecordOffset(offset);
    return true;
}

// Blends the heights of the four vertices around (x, y), first along x and then along y. Holes
// replace the height of the vertices they cover, except those of holeOwner, whose own hole is
// looked through. An unloaded section or a position that isn't finite gives 0. Asking also resets
// the idle time.
float GroundGridSection::GetHeightBeside(float x, float y, const void* holeOwner)
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    m_idleTime.store(0.0f);
    if (!m_block)
        return 0.0f;
    const float fx = (x + 2.0f * m_spacing) / m_spacing;
    const float fy = (y + 2.0f * m_spacing) / m_spacing;
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return 0.0f;
    // Far-off positions extrapolate from the edge; the index is clamped first.
    const float cfx = fx < -1.0e6f ? -1.0e6f : (fx > 1.0e6f ? 1.0e6f : fx);
    const float cfy = fy < -1.0e6f ? -1.0e6f : (fy > 1.0e6f ? 1.0e6f : fy);
    const int i0 = int(std::trunc(cfx));
    const int j0 = int(std::trunc(cfy));
    const int last = m_side - 2;
    const int col = i0 < 0 ? 0 : (i0 > last ? last : i0);
    const int row = j0 < 0 ? 0 : (j0 > last ? last : j0);
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    const float h00 = VertexHeightLocked(col, row, holeOwner);
    const float h10 = VertexHeightLocked(col + 1, row, holeOwner);
    const float h01 = VertexHeightLocked(col, row + 1, holeOwner);
    const float h11 = VertexHeightLocked(col + 1, row + 1, holeOwner);
    // In the last column and row of vertices the fraction counts from the
    // square used, so those vertices answer their own heights.
    const float tx = fx - float(i0 == m_side - 1 ? col : i0);
    const float ty = fy - float(j0 == m_side - 1 ? row : j0);
    const float a = h00 + (h10 - h00) * tx;
    const float b = h01 + (h11 - h01) * tx;
    return a + (b - a) * ty;
}

// Sets the normal to straight up before anything can fail, so the output is usable even when the
// result is false. It is taken from one vertex, without blending: at 10 m spacing x = 57 truncates
// to 5, which is column 7. The bytes -127..127 are scaled to -1..1.
bool GroundGridSection::GetNormalAt(float x, float y, float normal[3])
{
    normal[0] = 0.0f;
    normal[1] = 0.0f;
    normal[2] = 1.0f;
    const float cx = std::trunc(x / m_spacing);
    const float cy = std::trunc(y / m_spacing);
    if (!(cx >= -2.0f && cx <= float(m_side - 3) && cy >= -2.0f && cy <= float(m_side - 3)))
        return false;
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (!m_block)
        return false;
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    const GVERTEX& v = m_block[size_t(int(cy) + 2) * m_side + size_t(int(cx) + 2)];
    for (int i = 0; i < 3; ++i)
        normal[i] = float(v.normal[i]) * (1.0f / 127.0f);
    return true;
}

GroundVertexAccessorRef GroundGridSection::GetVertexAccessor(float x, float y)
{
    // The range is checked before LoadNow, so a point off this grid does not cause a load.
    const float cx = std::trunc(x / m_spacing);
    const float cy = std::trunc(y / m_spacing);
    if (!(cx >= -2.0f && cx <= float(m_side - 3) && cy >= -2.0f && cy <= float(m_side - 3)))
        return nullptr;
    LoadNow();
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (!m_block)
        return nullptr;
    GVERTEX& v = m_block[size_t(int(cy) + 2) * m_side + size_t(int(cx) + 2)];
    return std::make_shared<GroundVertexAccessor>(*this, v);
}

// Finds the vertex at a world point that lies within 0.1 m of a grid point on both axes. At 10 m
// spacing, 30.05 finds column 5 while 30.2 finds nothing. The tests are negated so that NaN is
// refused too. The caller needs the section lock or the ring lock, as LinkBlockLocked calls this
// on neighbours with just the latter.
GVERTEX* GroundGridSection::GetVertexAtLocked(const WorldCoordinate& p)
{
    if (!m_block)
        return nullptr;
    const float lx = LocalX(p);
    const float ly = LocalY(p);
    const float rx = std::round(lx / m_spacing);
    const float ry = std::round(ly / m_spacing);
    if (!(std::fabs(lx - rx * m_spacing) <= 0.1f && std::fabs(ly - ry * m_spacing) <= 0.1f))
        return nullptr;
    if (!(rx >= -2.0f && rx <= float(m_side - 3) && ry >= -2.0f && ry <= float(m_side - 3)))
        return nullptr;
    return &m_block[size_t(int(ry) + 2) * m_side + size_t(int(rx) + 2)];
}

// Works from the grid's measures alone and reads no vertex, so it needs no lock and also answers
// for a section that isn't loaded.
bool GroundGridSection::FindGridVertex(const WorldCoordinate& p, GroundGridVertex& out)
{
    const float lx = LocalX(p);
    const float ly = LocalY(p);
    const float cx = std::trunc(lx / m_spacing);
    const float cy = std::trunc(ly / m_spacing);
    if (!(cx >= -2.0f && cx <= float(m_side - 3) && cy >= -2.0f && cy <= float(m_side - 3)))
        return false;
    const int col = int(cx) + 2;
    const int row = int(cy) + 2;
    const float vx = float(col - 2) * m_spacing;
    const float vy = float(row - 2) * m_spacing;
    out.section = this;
    out.distance = std::sqrt((lx - vx) * (lx - vx) + (ly - vy) * (ly - vy));
    out.spacing = m_spacing;
    // Marks the lines outside the cell and the far border line. With a side of 76, columns 2 to 73
    // are inside; column 74 is the far border, the same points as column 2 of the next cell.
    out.edge = col < 2 || row < 2 || col > m_side - 3 || row > m_side - 3;
    return true;
}

void GroundGridSection::CollectVertexCoordinates(const WorldBox& box, WorldCoordinateSet& set)
{
    if (box.IsEmpty())
        return;
    const float minX = CellDifferenceMetres(box.cellX, CellX()) + box.minX;
    const float maxX = CellDifferenceMetres(box.cellX, CellX()) + box.maxX;
    const float minY = CellDifferenceMetres(box.cellY, CellY()) + box.minY;
    const float maxY = CellDifferenceMetres(box.cellY, CellY()) + box.maxY;
    const float spacing = m_spacing;
    const float top = float(m_side) - 0.5f;
    auto toGrid = [spacing, top](float v) {
        float g = (v + 2.0f * spacing) / spacing;
        // The negated test sends NaN to 0 along with the negative values, so the conversion to int
        // below stays defined. The upper limit of side - 0.5 truncates to the last index, side -
        // 1.
        if (!(g >= 0.0f))
            g = 0.0f;
        if (g > top)
            g = top;
        return int(std::trunc(g));
    };
    const int c0 = toGrid(minX);
    const int c1 = toGrid(maxX);
    const int r0 = toGrid(minY);
    const int r1 = toGrid(maxY);
    for (int row = r0; row <= r1 && row < m_side; ++row) {
        for (int col = c0; col <= c1 && col < m_side; ++col)
            set.insert(WorldCoordinate(CellX(), CellY(), float(col - 2) * m_spacing, float(row - 2) * m_spacing, 0.0f));
    }
}

bool GroundGridSection::LoadSectionFromStream(CXStream& stream, int version)
{
    // A vertex of the new block keeps its own data against the ring's unless it is still a default
    // one.
    return ReplaceFromStream(stream, version, RingRule::OwnUnlessDefault);
}

bool GroundGridSection::RestoreFromStream(CXStream& stream, int version)
{
    // The restored values win on the borders as well and are passed on to the neighbours that
    // share them.
    return ReplaceFromStream(stream, version, RingRule::OwnAlways);
}

bool GroundGridSection::ReplaceFromStream(CXStream& stream, int version, RingRule rule)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    const int64_t keep = RecordOffset();
    // ReadRecordLocked takes its place from RecordOffset, so the stream's position stands in for
    // it during the read. The real offset is put back before the result is looked at, so a failed
    // read keeps it too.
    SetRecordOffset(stream.GetPosition());
    GroundVertexBlock block = ReadRecordLocked(stream, version);
    SetRecordOffset(keep);
    if (!block)
        return false;
    const bool was = IsLoaded();
    InstallBlockLocked(std::move(block), rule);
    MarkModified();
    SetLoadedState(true);
    // The calls below reach into the ground and its host, so the section lock is released before
    // them.
    hold.unlock();
    if (!was)
        m_ground.NoteSectionLoaded(this);
    PostAreaRegistration();
    return true;
}

// Empties the layers from the given one upwards on each vertex, then adjusts the weights of those
// that remain. A negative layer counts as 0, which removes all three; a layer above 2 changes
// nothing. Propagate carries each change to the neighbours that share the vertex, hence the
// exclusive ring lock.
void GroundGridSection::ClearTextureLayersFrom(int layer)
{
    if (layer < 0)
        layer = 0;
    std::unique_lock<std::shared_mutex> hold(m_lock);
    if (!m_block || layer > 2)
        return;
    std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    for (int i = 0; i < m_count; ++i) {
        GVERTEX& v = m_block[size_t(i)];
        for (int l = layer; l < 3; ++l)
            v.SetLayer(l, GVERTEX::kNoSlot, 0, 0);
        v.NormaliseWeights(false);
        v.Propagate();
    }
    MarkModified();
}

bool GroundGridSection::UsesTexture(const KUID& kuid)
{
    if (!IsLoaded())
        return false;
    // The slots that name the texture are found once, so the pass over the vertices is a table
    // lookup for each layer and stops at the first hit.
    bool match[kSlotCount];
    SlotsNaming(kuid, match);
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (!m_block)
        return false;
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    for (int i = 0; i < m_count; ++i) {
        const GVERTEX& v = m_block[size_t(i)];
        for (int l = 0; l < 3; ++l) {
            if (v.slot[l] < kSlotCount && match[v.slot[l]])
                return true;
        }
    }
    return false;
}

// After the base refresh several slots may name the default texture. The lowest one is kept,
// vertices that name the others are moved to it, and those others are freed. With slots 3, 7 and 9
// naming it, 3 stays while 7 and 9 go.
void GroundGridSection::RefreshTextureSlots()
{
    GSECTION::RefreshTextureSlots();
    int kept = -1;
    bool later[kSlotCount] = {};
    std::vector<uint8_t> freed;
    for (int i = 0; i < kSlotCount; ++i) {
        KUID k;
        if (!GetSlotKUID(uint8_t(i), k) || !(k == kDefaultTexture))
            continue;
        if (kept < 0) {
            kept = i;
        } else {
            later[i] = true;
            freed.push_back(uint8_t(i));
        }
    }
    if (freed.empty())
        return;
    {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        if (m_block) {
            std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
            for (int i = 0; i < m_count; ++i) {
                GVERTEX& v = m_block[size_t(i)];
                bool touched = false;
                for (int l = 0; l < 3; ++l) {
                    if (v.slot[l] < kSlotCount && later[v.slot[l]]) {
                        v.slot[l] = uint8_t(kept);
                        touched = true;
                    }
                }
                if (touched)
                    v.Propagate();
            }
        }
    }
    // Freed only after the vertices have been moved, so no vertex of this section is left naming a
    // slot that could be given to another texture.
    for (uint8_t s : freed)
        FreeTextureSlot(s);
    MarkModified();
}

// Puts newSlot in place of the old texture on the layers that name it, within the box or, without
// one, over rows and columns 2 to side - 1. It works in two passes: the first collects the
// vertices under shared locks, the second changes them under exclusive locks, with undo recorded
// in between.
void GroundGridSection::ReplaceTexture(const KUID& old, uint8_t newSlot, const WorldBox* box, GroundUndoHistory* undo,
                                       bool keepPlacement, float rotation, float scale)
{
    const bool loadedHere = !IsLoaded();
    if (loadedHere)
        LoadNow();
    if (!IsLoaded())
        return;
    int c0 = 2;
    int c1 = m_side - 1;
    int r0 = 2;
    int r1 = m_side - 1;
    if (box != nullptr) {
        if (box->IsEmpty())
            return;
        auto toGrid = [this](float v) {
            const float g = std::trunc(v / m_spacing) + 2.0f;
            if (!(g >= 0.0f))
                return 0;
            return g > float(m_side - 1) ? m_side - 1 : int(g);
        };
        const WorldCoordinate lo = box->MinCorner();
        const WorldCoordinate hi = box->MaxCorner();
        c0 = toGrid(LocalX(lo));
        c1 = toGrid(LocalX(hi));
        r0 = toGrid(LocalY(lo));
        r1 = toGrid(LocalY(hi));
    }
    bool match[kSlotCount];
    SlotsNaming(old, match);
    // The vertices to change are found first, so that undo can record them
    // without this section's locks held.
    std::vector<int> hits;
    {
        std::shared_lock<std::shared_mutex> hold(m_lock);
        if (!m_block)
            return;
        std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                const GVERTEX& v = m_block[size_t(row) * m_side + size_t(col)];
                for (int l = 0; l < 3; ++l) {
                    if (v.slot[l] < kSlotCount && match[v.slot[l]]) {
                        hits.push_back(row * m_side + col);
                        break;
                    }
                }
            }
        }
    }
    if (hits.empty()) {
        // Nothing matched, so a section loaded just for this search is released again, unless it
        // counts as modified.
        if (loadedHere && !IsModified())
            Unload();
        return;
    }
    if (undo != nullptr) {
        for (int index : hits)
            undo->RecordModifyVertex(WorldCoordinate(CellX(), CellY(), float(index % m_side - 2) * m_spacing,
                                                     float(index / m_side - 2) * m_spacing, 0.0f));
    }
    // Packs the scale into the high four bits and the rotation, in sixteenths, into the low four.
    // A scale of 3 with a rotation of 0.25 gives 3 * 16 + 4 = 52. A negative rotation wraps: -0.25
    // becomes -4, and masked with 15 that is 12.
    const uint8_t placement = uint8_t(((int(std::trunc(scale)) & 15) << 4) | (int(std::trunc(rotation * 16.0f)) & 15));
    {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        if (!m_block)
            return;
        std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
        for (int index : hits) {
            GVERTEX& v = m_block[size_t(index)];
            for (int l = 0; l < 3; ++l) {
                // The locks were released after the search, so each layer is matched again here;
                // one that changed in the meantime is left alone.
                if (v.slot[l] >= kSlotCount || !match[v.slot[l]])
                    continue;
                v.slot[l] = newSlot;
                if (keepPlacement)
                    v.placement[l] = placement;
                if (newSlot == GVERTEX::kNoSlot)
                    v.weight[l] = 0;
            }
            // Layers that now name one slot with one placement become one.
            for (int a = 0; a < 3; ++a) {
                for (int b = a + 1; b < 3; ++b) {
                    if (v.slot[a] == GVERTEX::kNoSlot || v.slot[a] != v.slot[b] || v.placement[a] != v.placement[b])
                        continue;
                    // Weights of 100 and 80 become one layer of 180. The sum is limited to 255, as
                    // it would otherwise wrap in the byte.
                    v.weight[a] = uint8_t(std::min(255, int(v.weight[a]) + int(v.weight[b])));
                    v.slot[b] = GVERTEX::kNoSlot;
                    v.weight[b] = 0;
                    v.placement[b] = 0;
                }
            }
            v.SortLayers(false);
            v.Propagate();
        }
    }
    MarkModified();
}

// The height of a vertex with holes taken into account: the first hole in the list that covers it
// gives its own height. Passing an owner leaves out that owner's holes, and passing null leaves
// out none.
float GroundGridSection::VertexHeightLocked(int col, int row, const void* holeOwner) const
{
    for (const GroundHole& hole : m_holes) {
        if ((holeOwner == nullptr || hole.owner != holeOwner) && HoleCovers(hole, col, row))
            return hole.position.z;
    }
    return m_block[size_t(row) * m_side + size_t(col)].height;
}

int32_t GroundGridSection::IndexAtLocked(const WorldCoordinate& p)
{
    GVERTEX* v = GetVertexAtLocked(p);
    return v == nullptr ? -1 : int32_t(v - m_block.get());
}

WorldCoordinate GroundGridSection::VertexPosition(int32_t index) const
{
    return WorldCoordinate(CellX(), CellY(), float(index % m_side - 2) * m_spacing,
                           float(index / m_side - 2) * m_spacing, 0.0f);
}

GroundGridSection::HoleCut GroundGridSection::GetHoleCut(int area)
{
    HoleCut cut;
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (m_block)
        CollectHoleCutLocked(area, cut);
    return cut;
}

// Gathers what the holes take from or change in one area, or in the whole section when area is
// negative. The heights are a list in which a vertex may occur twice; BuildAreaLevel puts them in
// a map, so the last entry for a vertex wins.
void GroundGridSection::CollectHoleCutLocked(int area, HoleCut& out) const
{
    const bool quad = GetTypeTag() == kTagQuad;
    for (const GroundHole& hole : m_holes) {
        if (area >= 0 && std::find(hole.areas.begin(), hole.areas.end(), area) == hole.areas.end())
            continue;
        out.covered.insert(out.covered.end(), hole.covered.begin(), hole.covered.end());
        // A hole can lie in up to four areas, but its closing triangles are given to the first of
        // them, so they are not drawn twice.
        if (area < 0 || hole.areas[0] == area)
            out.triangles.insert(out.triangles.end(), hole.triangles.begin(), hole.triangles.end());
        if (hole.kind == GroundHole::kArea)
            continue;
        const auto setHeight = [&](int32_t i, float h) {
            if (i >= 0 && i < m_count)
                out.heights.emplace_back(i, h);
        };
        // The ground steps down (kind 0) or up (kind 1) behind the portal.
        const float h = hole.position.z;
        const float o = hole.heightOffset;
        const float sl = hole.slope;
        const bool diagonal = std::fabs(hole.direction[0]) > 0.1f && std::fabs(hole.direction[1]) > 0.1f;
        const float sign = hole.kind == GroundHole::kPortalIn ? 1.0f : -1.0f;
        // The diagonal of one grid square, sqrt(200) = 14.14 m at 10 m spacing or sqrt(50) = 7.07
        // m at 5 m, times the slope. For h = 20, o = 0, slope 0.1 and sign +1 on the 10 m grid,
        // cross is 1.41, a diagonal portal's far vertices get 20.41, and a straight portal's get
        // 21.
        const float cross = (quad ? std::sqrt(50.0f) : std::sqrt(200.0f)) * sl * sign;
        const float along = o + h + (quad ? 5.0f : 10.0f) * sl * sign;
        if (quad) {
            for (int32_t i : hole.nearRow)
                setHeight(i, h);
            for (int32_t i : hole.farRow)
                setHeight(i, diagonal ? h + o + cross - 1.0f : along);
            if (diagonal)
                for (int32_t i : hole.mouth)
                    setHeight(i, h + o + cross / 2.0f - 1.0f);
        } else {
            for (int k = 0; k < 3; ++k)
                setHeight(hole.portal[size_t(k)], h);
            for (int k = 3; k < 6; ++k)
                setHeight(hole.portal[size_t(k)], diagonal ? o + h + cross - 1.0f : along);
            if (diagonal)
                for (int k = 6; k < 8; ++k)
                    setHeight(hole.portal[size_t(k)], o + h + cross / 2.0f - 1.0f);
        }
    }
}

// Records the areas touched by the four corners 40 m to each side of the hole's position; -1
// stands for a corner that lies in none. A hole at (230, 100) has corners at x = 270 and 190,
// which gives the areas 1, 0, 0, 1, so an area may appear more than once.
void GroundGridSection::FindHoleAreasLocked(GroundHole& hole)
{
    static constexpr float kCorners[4][2] = {{40.0f, 40.0f}, {-40.0f, 40.0f}, {-40.0f, -40.0f}, {40.0f, -40.0f}};
    for (int c = 0; c < 4; ++c) {
        WorldCoordinate p = hole.position;
        p.TranslateXYZ(kCorners[c][0], kCorners[c][1], 0.0f);
        p.Normalise();
        const int i = int(std::trunc(p.x / 240.0f));
        const int j = int(std::trunc(p.y / 240.0f));
        const bool ownCell = p.cellX == CellX() && p.cellY == CellY();
        hole.areas[size_t(c)] =
            (i >= 0 && i <= 2 && j >= 0 && j <= 2 && (ownCell || !AreasOfOwnCellOnly())) ? j * 3 + i : -1;
    }
}

GroundHole* GroundGridSection::FindHoleLocked(const void* owner, int kind)
{
    for (GroundHole& hole : m_holes) {
        if (hole.owner == owner && hole.kind == kind)
            return &hole;
    }
    return nullptr;
}

void GroundGridSection::AddAreaHole(const void* owner, const WorldCoordinate& position, int kind, int width, int depth,
                                    bool force)
{
    if (!AreaHoleFits(width, depth))
        return;
    std::unique_lock<std::shared_mutex> hold(m_lock);
    AddAreaHoleLocked(owner, position, kind, width, depth, force);
}

// Adds the hole of this owner and kind, or moves it if there is one already. Without force, an
// unchanged position ends the call. ReapplyHolesLocked passes force because there the position is
// the same while the derived data has been cleared.
void GroundGridSection::AddAreaHoleLocked(const void* owner, const WorldCoordinate& position, int kind, int width,
                                          int depth, bool force)
{
    if (!AreaHoleFits(width, depth))
        return;
    GroundHole* hole = FindHoleLocked(owner, kind);
    if (hole != nullptr) {
        if (!force && hole->position.Equals(position))
            return;
        // The areas it leaves have to be rebuilt as well as those it enters, so they are marked
        // before the position changes and the new ones after.
        DirtyHoleAreas(*hole);
        hole->ClearDerived();
        hole->position = position;
    } else {
        GroundHole fresh;
        fresh.owner = owner;
        fresh.position = position;
        fresh.kind = kind;
        m_holes.push_back(fresh);
        // Taken after push_back, which may move the list's elements and would leave an earlier
        // pointer dangling.
        hole = &m_holes.back();
    }
    hole->width = width;
    hole->depth = depth;
    if (m_block) {
        FindHoleAreasLocked(*hole);
        DeriveAreaHoleLocked(*hole);
        DirtyHoleAreas(*hole);
    }
    m_modified.store(true);
}

void GroundGridSection::AddPortalHole(const void* owner, const WorldCoordinate& position, const float direction[3],
                                      int kind, float heightOffset, float slope)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    AddPortalHoleLocked(owner, position, direction, kind, heightOffset, slope);
}

// Adds or updates the portal hole of this owner and kind. The direction needs a finite length
// above zero; a NaN length fails the first comparison and is refused as well. Without a block the
// hole is just stored, and its areas and vertices are worked out when a block is installed.
void GroundGridSection::AddPortalHoleLocked(const void* owner, const WorldCoordinate& position,
                                            const float direction[3], int kind, float heightOffset, float slope)
{
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        Zel::LogWarning("%s::AddPortalHole> A portal at (%d, %d; %.1f, %.1f) has no direction; it is not added",
                        m_logName, int(position.cellX), int(position.cellY), double(position.x), double(position.y));
        return;
    }
    GroundHole* hole = FindHoleLocked(owner, kind);
    if (hole != nullptr) {
        if (m_block)
            BeforePortalMoveLocked(*hole);
        hole->ClearDerived();
    } else {
        GroundHole fresh;
        fresh.owner = owner;
        fresh.kind = kind;
        m_holes.push_back(fresh);
        hole = &m_holes.back();
    }
    hole->position = position;
    for (int i = 0; i < 3; ++i)
        hole->direction[i] = direction[i];
    hole->heightOffset = heightOffset;
    hole->slope = slope;
    hole->width = 1;
    hole->depth = 1;
    if (m_block) {
        FindHoleAreasLocked(*hole);
        DirtyHoleAreas(*hole);
        if (!DerivePortalHoleLocked(*hole)) {
            // The rest of the portal lies in a neighbour, which keeps its own hole.
            m_holes.erase(m_holes.begin() + (hole - m_holes.data()));
            m_minimapDirty.store(true);
        }
    }
    m_modified.store(true);
}

void GroundGridSection::RemoveHole(const void* owner, int kind)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    for (auto it = m_holes.begin(); it != m_holes.end(); ++it) {
        if (it->owner == owner && it->kind == kind) {
            // Marked while the hole still exists, since the list of its areas goes with it. There
            // is at most one hole for an owner and kind, so the walk ends after the erase and
            // never uses the invalid iterator.
            DirtyHoleAreas(*it);
            m_holes.erase(it);
            m_modified.store(true);
            return;
        }
    }
}

void GroundGridSection::ReapplyHolesLocked()
{
    // A portal that no longer fits leaves the list, so walk a copy.
    const std::vector<GroundHole> holes = m_holes;
    // The copy serves the calls below in another way too: they take position and direction by
    // reference, and these would dangle if they pointed into the list being changed.
    for (const GroundHole& hole : holes) {
        if (hole.kind == GroundHole::kArea)
            AddAreaHoleLocked(hole.owner, hole.position, GroundHole::kArea, hole.width, hole.depth, true);
        else
            AddPortalHoleLocked(hole.owner, hole.position, hole.direction, hole.kind, hole.heightOffset, hole.slope);
    }
}

size_t GroundGridSection::HoleCount()
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    return m_holes.size();
}

bool GroundGridSection::GetHole(const void* owner, int kind, GroundHole& out)
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    for (const GroundHole& hole : m_holes) {
        if (hole.owner == owner && hole.kind == kind) {
            out = hole;
            return true;
        }
    }
    return false;
}

// One frame's work: passes pending changes on to the neighbours, then either hides the areas and
// counts idle time, or refreshes the edge walls and area draws.
void GroundGridSection::Update(float dt)
{
    // The exchange takes the collected flags and clears them in one step, so a flag set by another
    // thread at the same moment is either handled now or stays for the next frame.
    if (m_pendingAreaFlags.exchange(0) & 1u)
        StitchNeighbours();
    if (!IsShown() || m_ground.AreasFrozen()) {
        m_idleTime.store(m_idleTime.load() + dt);
        DestroyEdgeWalls();
        HideAreas();
        return;
    }
    m_idleTime.store(0.0f);
    if (!IsLoaded())
        return;
    std::vector<WallWork> walls;
    {
        // Doesn't wait when a load or an edit holds the section; the walls and areas are left as
        // they are and get their turn in a later frame.
        std::shared_lock<std::shared_mutex> hold(m_lock, std::try_to_lock);
        if (!hold.owns_lock())
            return;
        if (m_ground.AreaDisplayMode() == 0)
            RebuildEdgeWallsLocked(walls);
    }
    // The new walls go to the host after the section lock has been released.
    if (m_ground.AreaDisplayMode() == 0)
        HandOverWalls(walls);
    else
        DestroyEdgeWalls();
    UpdateAreas();
}

void GroundGridSection::UpdateAreas()
{
    const double now = m_ground.FrameSeconds();
    for (int i = 0; i < 9; ++i) {
        if (IsAreaShown(i))
            EnsureAreaDraw(i).Update(now);
        else if (m_draw[i])
            m_draw[i]->SetLevel(-1);
    }
}

// Area draws are made on first need, so an area that is never shown costs none. DropAreaDraws
// discards them, and a later call here makes a new one.
GroundAreaDraw& GroundGridSection::EnsureAreaDraw(int index)
{
    if (!m_draw[index])
        m_draw[index] = std::make_unique<GroundAreaDraw>(*this, m_ground.Render(), index);
    return *m_draw[index];
}

bool GroundGridSection::IsAreaShown(int index)
{
    return m_ground.Host().GetSpatialManager() == nullptr || AreaNode(index).IsShown();
}

// --- GroundAreaNode -------------------------------------------------------------

void GroundAreaNode::ComputeBounds(SpatialRect& rect)
{
    const GridRect grid = m_section->Area(m_index).GetGridRect();
    rect = grid.empty ? SpatialRect{} : SpatialRect::Make(grid.minX, grid.maxX, grid.minY, grid.maxY);
}

// Answers whether the area can be shown now, and pushes its build along if not. It waits for the
// section's load and for a running build. A frozen ground of the type that isn't quad answers
// ready at once, so nothing waits for builds that won't come.
int32_t GroundAreaNode::PrepareShow()
{
    GroundGridSection& section = *m_section;
    if (section.GetTypeTag() != GSECTION::kTagQuad && section.GetGround().AreasFrozen())
        return kPrepareReady;
    if (!section.IsLoaded())
        return kPrepareNotReady;
    GroundAreaDraw& draw = section.EnsureAreaDraw(m_index);
    if (draw.IsBuilding())
        return kPrepareNotReady;
    // Something is already on show and just needs a rebuild, so the area counts as ready with its
    // present level; the rebuild is left to the regular update.
    if (draw.ShownLevel() >= 0 &&
        (section.Area(m_index).DirtyFlags() & (GroundArea::kDirtyHeights | GroundArea::kDirtyLevels)) != 0)
        return kPrepareReady;
    draw.Update(section.GetGround().FrameSeconds());
    return draw.ShownLevel() < 0 ? kPrepareNotReady : kPrepareReady;
}

void GroundAreaNode::OnHide()
{
    if (GroundAreaDraw* draw = m_section->AreaDraw(m_index))
        draw->CancelQueuedBuilds();
}

CXString GroundAreaNode::GetSpatialName()
{
    static const CXString name("Ground Area");
    return name;
}

void GroundGridSection::HideAreas()
{
    const double now = m_ground.FrameSeconds();
    for (std::unique_ptr<GroundAreaDraw>& draw : m_draw) {
        if (!draw)
            continue;
        draw->SetLevel(-1);
        for (int k = 0; k < GroundAreaDraw::kLevels; ++k) {
            // A level still in use at this time is left alone, though the area no longer shows
            // one; a later call or UpdateAreaLOD releases it.
            if (draw->IsBuilt(k) && !draw->IsLevelInUse(k, now))
                draw->ReleaseLevel(k);
        }
    }
}

// Frees built levels that are no longer used. A draw with no level in use whose area is neither
// shown nor queued gives up the rest as well.
void GroundGridSection::UpdateAreaLOD()
{
    if (!IsShownOrQueued())
        ReleaseIdleMinimap();
    if (!IsLoaded())
        return;
    const double now = m_ground.FrameSeconds();
    for (int i = 0; i < 9; ++i) {
        GroundAreaDraw* draw = m_draw[i].get();
        if (draw == nullptr)
            continue;
        bool kept = false;
        for (int k = 0; k < GroundAreaDraw::kLevels; ++k) {
            if (!draw->IsBuilt(k))
                continue;
            if (draw->IsLevelInUse(k, now))
                kept = true;
            else
                draw->ReleaseLevel(k);
        }
        if (!kept && !AreaNode(i).IsShownOrQueued())
            draw->ReleaseAllLevels();
    }
}

void GroundGridSection::DropAreaDraws()
{
    for (std::unique_ptr<GroundAreaDraw>& draw : m_draw)
        draw.reset();
}

GroundAreaDraw* GroundGridSection::AreaDraw(int index)
{
    return index >= 0 && index < 9 ? m_draw[index].get() : nullptr;
}

// Collects the input for one level of one area and runs the builder on it. False means there is
// nothing to build: an index or level out of range, no block, or a coarser level asked for an area
// with a hole. The section lock is held throughout, because the input refers to vertices inside
// the block.
bool GroundGridSection::BuildAreaLevel(int index, int level, bool gridMode,
                                       const GroundAreaMeshBuilder::Transform* transforms,
                                       GroundAreaMeshBuilder& builder)
{
    if (index < 0 || index > 8 || level < 0)
        return false;
    const bool quad = GetTypeTag() == kTagQuad;
    const GroundLevelTable& table = GroundLevelTables(quad, m_ground.SceneryDetail());
    if (level >= table.count || table.steps[level] <= 0 || table.steps[0] <= 0)
        return false;
    const int cells = quad ? 48 : GroundAreaMeshBuilder::kCells;
    // The area's first column and row in the section grid, past the two lines in front of the
    // cell. Area 5 with 24 cells starts at column 2 + 24 * 2 = 50 and row 2 + 24 * 1 = 26.
    const int col0 = 2 + cells * (index % 3);
    const int row0 = 2 + cells * (index / 3);
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (!m_block)
        return false;
    GroundAreaMeshBuilder::Input input;
    const auto vertex = [this](int32_t i) -> const GVERTEX* {
        return i >= 0 && i < m_count ? &m_block[size_t(i)] : nullptr;
    };
    bool holed = false;
    for (const GroundHole& hole : m_holes)
        holed = holed || std::find(hole.areas.begin(), hole.areas.end(), index) != hole.areas.end();
    // Holes are cut at the finest level alone. ChooseAreaLevel is told about them for the same
    // reason, so both tests must go by the same list of areas.
    if (holed && level != 0)
        return false;
    HoleCut cut;
    CollectHoleCutLocked(index, cut);
    for (int32_t v : cut.covered) {
        const int row = v / m_side - row0;
        const int col = v % m_side - col0;
        // A covered vertex stands for the cell that starts at it, so the range ends at cells - 1
        // and the area's far border line is left out. Vertices of a hole that reaches into the
        // next area are dropped here.
        if (row >= 0 && row < cells && col >= 0 && col < cells)
            input.holeVertices.insert({row, col});
    }
    for (const auto& [i, h] : cut.heights)
        if (const GVERTEX* v = vertex(i))
            input.holeHeights[v] = h;
    for (const std::array<int32_t, 3>& t : cut.triangles)
        input.holeTriangles.push_back({vertex(t[0]), vertex(t[1]), vertex(t[2])});
    input.vertexAt = [this, row0, col0](int row, int col) -> const GVERTEX* {
        const int c = col0 + col, r = row0 + row;
        return c >= 0 && r >= 0 && c < m_side && r < m_side ? &VertexLocked(c, r) : nullptr;
    };
    input.cells = cells;
    input.cellX = CellX();
    input.cellY = CellY();
    input.step = table.steps[level];
    input.layers = table.layers[level];
    input.gridMode = gridMode;
    input.transforms = transforms;
    return builder.Build(input);
}

// Works out the vertex normals of one area if they are marked dirty. Each grid square gets the
// unit normal of the plane through three of its corners, and each vertex the normalised sum of the
// four squares around it. The squares reach one step beyond the area on each side, so its border
// vertices take the ground next door into account.
void GroundGridSection::RefreshAreaNormals(int index)
{
    if (index < 0 || index > 8)
        return;
    GroundArea& area = m_areas[index];
    if (!(area.DirtyFlags() & GroundArea::kDirtyNormals))
        return;
    const int n = GetTypeTag() == kTagQuad ? 48 : GroundAreaMeshBuilder::kCells;
    const int col0 = 2 + n * (index % 3);
    const int row0 = 2 + n * (index / 3);
    {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        if (!m_block)
            return;
        const auto at = [&](int row, int col, float out[3]) {
            // The height is read from the nearest vertex inside the grid while x and y above stay
            // unclamped, so ground beyond the grid counts as level with its edge.
            const int r = std::clamp(row0 + row, 0, m_side - 1), c = std::clamp(col0 + col, 0, m_side - 1);
            out[0] = float(col) * m_spacing;
            out[1] = float(row) * m_spacing;
            out[2] = VertexLocked(c, r).height;
        };
        // One square more than the area has on each side: 26 x 26 for 24 cells. Entry (r, q) is
        // the square between vertices r - 1 and r, q - 1 and q, so vertex (i, j) touches the
        // entries i and i + 1, j and j + 1.
        std::vector<std::array<float, 3>> faces(size_t((n + 2) * (n + 2)));
        for (int r = 0; r <= n + 1; ++r) {
            for (int q = 0; q <= n + 1; ++q) {
                float a[3], b[3], c[3];
                at(r, q - 1, a);
                at(r - 1, q, b);
                at(r - 1, q - 1, c);
                const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
                float f[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
                for (float& x : f)
                    x = len > 0.0f ? x / len : 0.0f;
                faces[size_t(r * (n + 2) + q)] = {f[0], f[1], f[2]};
            }
        }
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                float s[3] = {};
                for (int k = 0; k < 3; ++k)
                    s[k] = faces[size_t(i * (n + 2) + j)][size_t(k)] + faces[size_t(i * (n + 2) + j + 1)][size_t(k)] +
                           faces[size_t((i + 1) * (n + 2) + j)][size_t(k)] +
                           faces[size_t((i + 1) * (n + 2) + j + 1)][size_t(k)];
                const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                GVERTEX& v = VertexLocked(col0 + j, row0 + i);
                // On level ground the four squares sum to (0, 0, 4), which becomes (0, 0, 127). A
                // sum of length zero falls back to straight up instead of dividing by zero.
                for (int k = 0; k < 3; ++k)
                    v.normal[k] = int8_t(len > 0.0f ? s[k] / len * 127.0f : (k == 2 ? 127.0f : 0.0f));
            }
        }
    }
    area.ClearDirty(GroundArea::kDirtyNormals);
    // The built meshes still hold the old normals, so the area is marked for a rebuild.
    area.OrDirty(GroundArea::kDirtyHeights);
}

// True tells the caller to put its level change off. The first call to pass in a frame lets the
// others of that frame through; a refused call leaves no mark, so the next one compares again.
bool GroundGridSection::ThrottleAreaLevelChange(int level)
{
    std::lock_guard<std::mutex> hold(m_throttleLock);
    const uint32_t frame = m_ground.Host().CommandFrame();
    if (!m_throttleSeen || m_throttleFrame != frame) {
        // Finer levels get more room: level 0 passes with up to 30 completions outstanding, level
        // 3 with 15, and level 5 or above with 5.
        const int limit = (6 - std::min(std::max(level, 0), 5)) * 5;
        if (m_completions->load() > limit)
            return true;
        m_throttleSeen = true;
        m_throttleFrame = frame;
    }
    return false;
}

void GroundGridSection::InvalidateAreas(uint32_t flags)
{
    if (!IsLoaded())
        return;
    for (GroundArea& area : m_areas)
        area.OrDirty(flags);
    if (flags & 1u) {
        std::lock_guard<std::mutex> walls(m_wallLock);
        // The walls are marked and not removed here, so the old ones stay visible until Update
        // builds their replacements. InvalidateAt destroys them at once instead.
        for (WallPair& pair : m_walls)
            pair.stale = pair.present;
    }
    m_minimapDirty.store(true);
    m_pendingAreaFlags.fetch_or(flags);
}

void GroundGridSection::InvalidateAt(const WorldCoordinate& p, uint32_t flags)
{
    if (!IsLoaded() || flags == 0)
        return;
    int32_t gx = 0;
    int32_t gy = 0;
    GroundGridIndex(p, gx, gy);
    for (GroundArea& area : m_areas) {
        if (area.GetGridRect().Contains(gx, gy))
            area.OrDirty(flags);
    }
    m_minimapDirty.store(true);
    if (flags & 1u) {
        DestroyEdgeWalls();
        m_modified.store(true);
    }
    m_pendingAreaFlags.fetch_or(flags);
}

void GroundGridSection::RebuildEdgeWalls()
{
    std::vector<WallWork> walls;
    {
        std::shared_lock<std::shared_mutex> hold(m_lock);
        if (m_block)
            RebuildEdgeWallsLocked(walls);
    }
    HandOverWalls(walls);
}

// Releases a pair's meshes and empties it, so a second call does nothing. A handle of 0 stands for
// no mesh.
void GroundGridSection::ReleaseWall(WallPair& pair)
{
    if (!pair.present)
        return;
    if (pair.edge != 0)
        m_ground.Host().ReleaseStitchedMesh(pair.edge);
    if (pair.deep != 0)
        m_ground.Host().ReleaseStitchedMesh(pair.deep);
    pair = WallPair();
}

void GroundGridSection::DestroyEdgeWalls()
{
    WallPair gone[4];
    {
        std::lock_guard<std::mutex> walls(m_wallLock);
        for (int b = 0; b < 4; ++b) {
            // The pairs are moved out under the wall lock and released after it, so the host is
            // not called with that lock held.
            gone[b] = m_walls[b];
            m_walls[b] = WallPair();
        }
    }
    for (WallPair& pair : gone)
        ReleaseWall(pair);
}

bool GroundGridSection::HasEdgeWall(int border)
{
    if (border < 0 || border > 3)
        return false;
    std::lock_guard<std::mutex> walls(m_wallLock);
    return m_walls[border].present;
}

// Decides for each border whether its wall goes, stays or is built again, and builds the meshes.
// The old pairs are put into the work list rather than released, as the caller still holds the
// section lock; HandOverWalls finishes the job after it is gone. The borders run west, east,
// south, north, as BuildWallLocked counts them.
void GroundGridSection::RebuildEdgeWallsLocked(std::vector<WallWork>& work)
{
    static constexpr int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int b = 0; b < 4; ++b) {
        const GSECTION* neighbour = nullptr;
        {
            std::shared_lock<std::shared_mutex> list(m_ground.SectionListLock());
            neighbour = m_ground.FindByCellListLocked(
                PackedCellKey(int16_t(CellX() + kOffsets[b][0]), int16_t(CellY() + kOffsets[b][1])));
        }
        WallWork border;
        border.border = b;
        {
            std::lock_guard<std::mutex> walls(m_wallLock);
            WallPair& pair = m_walls[b];
            if (!WallTowards(neighbour)) {
                border.old = pair;
                pair = WallPair();
            } else if (!pair.present || pair.stale) {
                border.old = pair;
                pair = WallPair();
                border.build = true;
            }
        }
        if (border.build)
            BuildWallLocked(b, border.edge, border.deep);
        if (border.build || border.old.present)
            work.push_back(std::move(border));
    }
}

void GroundGridSection::HandOverWalls(std::vector<WallWork>& work)
{
    for (WallWork& border : work) {
        ReleaseWall(border.old);
        if (!border.build)
            continue;
        WallPair fresh;
        fresh.present = true;
        fresh.edge = m_ground.Host().SubmitGroundWall(border.edge);
        fresh.deep = m_ground.Host().SubmitGroundWall(border.deep);
        WallPair lost;
        {
            std::lock_guard<std::mutex> walls(m_wallLock);
            // Another thread may have stored a pair for this border since the old one was taken
            // out. It is swapped out here and released below, so its meshes aren't lost.
            lost = m_walls[border.border];
            m_walls[border.border] = fresh;
        }
        ReleaseWall(lost);
    }
}

void GroundGridSection::BuildWallLocked(int border, GroundWallMesh& edge, GroundWallMesh& deep)
{
    // Border lines: west column 2, east column side - 2, south row 2, north
    // row side - 2, each over rows or columns 2..side - 2; east and south
    // wind the other way so every wall faces out.
    const int last = m_side - 2;
    // The number of points on a border line: with a side of 76, last is 74 and columns 2 to 74
    // make 73 points, hence 146 vertices and 72 squares of 6 indices in each mesh.
    const int k = last - 1;
    const bool alongRows = border < 2;
    const int fixed = (border == 0 || border == 2) ? 2 : last;
    const bool flip = border == 1 || border == 2;
    auto lineVertex = [&](int i) -> const GVERTEX& {
        return alongRows ? VertexLocked(fixed, 2 + i) : VertexLocked(2 + i, fixed);
    };
    const int a = alongRows ? fixed : 2;
    const int r = alongRows ? 2 : fixed;
    const GVERTEX& p = VertexLocked(a, r);
    const GVERTEX& q = VertexLocked(a + 1, r);
    const GVERTEX& rr = VertexLocked(a + 1, r + 1);
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    const float e1[3] = {p.x - q.x, p.y - q.y, p.height - q.height};
    const float e2[3] = {rr.x - q.x, rr.y - q.y, rr.height - q.height};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len != 0.0f) {
        for (float& c : n)
            c /= len;
    }
    // The strip is 0.4 spacing deep; the deep wall reaches -4200 m, its
    // texture repeating every spacing metres.
    const float strip = 0.4f * m_spacing;
    edge = GroundWallMesh();
    deep = GroundWallMesh();
    edge.texture = KUID(-1, 712, 127);
    deep.texture = KUID(-1, 723, 127);
    for (GroundWallMesh* mesh : {&edge, &deep}) {
        mesh->cellX = CellX();
        mesh->cellY = CellY();
        mesh->owner = this;
        mesh->vertices.reserve(size_t(2 * k));
        mesh->indices.reserve(size_t(6 * (k - 1)));
    }
    for (int i = 0; i < k; ++i) {
        const GVERTEX& v = lineVertex(i);
        const float h = v.height;
        const float fi = float(i);
        edge.vertices.push_back({{v.x, v.y, h}, {n[0], n[1], n[2]}, fi, 0.0f});
        edge.vertices.push_back({{v.x, v.y, h - strip}, {n[0], n[1], n[2]}, fi, 1.0f});
        // The second texture coordinate runs with the depth below zero. At 10 m spacing and a
        // height of 20, the strip is 4 m, so the deep wall starts at 16 with -1.6 and ends at
        // -4200 with 420.
        deep.vertices.push_back({{v.x, v.y, h - strip}, {n[0], n[1], n[2]}, fi, (h - strip) / -m_spacing});
        deep.vertices.push_back({{v.x, v.y, -4200.0f}, {n[0], n[1], n[2]}, fi + 1.0f, 4200.0f / m_spacing});
    }
    for (int j = 0; j + 1 < k; ++j) {
        const uint16_t b = uint16_t(2 * j);
        // Points j and j + 1 give the vertices b (top), b + 1 (bottom), b + 2 (next top) and b + 3
        // (next bottom). The flipped list holds the same two triangles in the opposite winding.
        const uint16_t six[6] = {b, uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 3), uint16_t(b + 1)};
        const uint16_t sixFlipped[6] = {uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3), b};
        const uint16_t* order = flip ? sixFlipped : six;
        for (int e = 0; e < 6; ++e) {
            edge.indices.push_back(order[e]);
            deep.indices.push_back(order[e]);
        }
    }
    ring.unlock();
}

void GroundGridSection::DirtyHoleAreas(const GroundHole& hole)
{
    for (int32_t index : hole.areas) {
        if (index >= 0 && index < 9)
            m_areas[index].OrDirty(GroundArea::kDirtyLevels);
    }
}

// Passes the area's view focus, level table, shown level and clock to the area, which picks the
// level. The hole list is searched first under the section lock, which is released before that
// call. The clock is cut to 32 bits and so starts again from 0 after about 49.7 days.
int GroundGridSection::ChooseAreaLevel(int index, int shownLevel)
{
    if (index < 0 || index > 8)
        return 0;
    bool hasHoles = false;
    {
        std::shared_lock<std::shared_mutex> hold(m_lock);
        for (const GroundHole& hole : m_holes) {
            for (int32_t a : hole.areas)
                hasHoles = hasHoles || a == index;
        }
    }
    const GroundLevelTable& table = GroundLevelTables(GetTypeTag() == kTagQuad, m_ground.SceneryDetail());
    const uint32_t now = uint32_t(uint64_t(CXClock::MonotonicMillis()));
    return m_areas[index].ChooseLevel(m_ground.Host().ViewState().focus, table, shownLevel, hasHoles, now);
}

// Sums the colours of a vertex's layers by weight, then tints the result where water stands above
// the vertex. Weights of 128 and 127 on colours 0.2 and 0.6 give about 0.4. A layer whose texture
// has no colour sets what has been summed so far to mid grey.
void GroundGridSection::VertexColour(const GVERTEX& v, const SlotColours& slots, const GWATER* water, float out[4])
{
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    for (int l = 0; l < 3; ++l) {
        if (v.slot[l] == GVERTEX::kNoSlot)
            continue;
        if (v.slot[l] >= kSlotCount || !slots.resolved[v.slot[l]]) {
            out[0] = out[1] = out[2] = 0.5f;
            continue;
        }
        const float* colour = slots.colour[v.slot[l]];
        const float w = float(v.weight[l]) / 255.0f;
        for (int i = 0; i < 4; ++i)
            out[i] += colour[i] * w;
    }
    // Water of this section's own cells (the minimap reads no vertex beyond them).
    if (water != nullptr && v.x >= 0.0f && v.y >= 0.0f) {
        const int ix = int(v.x / 20.0f);
        const int iy = int(v.y / 20.0f);
        const GWATER* cell =
            ix < kWaterSide && iy < kWaterSide ? &water[size_t(iy) * kWaterSide + size_t(ix)] : nullptr;
        if (cell != nullptr && cell->hasWater && cell->height > v.height) {
            // Half the ground's colour and half a bluish tint: a grey of 0.4 becomes 0.45, 0.45
            // and 0.7.
            out[0] = out[0] * 0.5f + 0.25f;
            out[1] = out[1] * 0.5f + 0.25f;
            out[2] = out[2] * 0.5f + 0.5f;
            out[3] = out[3] * 0.5f + 0.5f;
        }
    }
}

namespace {

// The sum a pixel's four corners make, in their order.
[[gnu::always_inline]] inline float MixCorners(float a, float b, float c, float d, const float w[4])
{
    // The order of the additions is part of the result, as float sums differ in their last bits
    // when regrouped.
    return (((0.0f + a * w[0]) + b * w[1]) + c * w[2]) + d * w[3];
}

} // namespace

// Draws the section as a 64 x 64 picture of four bytes a pixel, with the lowest y first. Without a
// block it asks for a load and returns false, and the caller has to come back later. The section
// lock is released before that request, since the load takes it itself.
bool GroundGridSection::RenderMinimapImage(std::vector<uint8_t>& pixels)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    if (!m_block) {
        hold.unlock();
        RequestLoad();
        return false;
    }
    pixels.assign(64 * 64 * 4, 0);
    // Each slot's texture is resolved once, before the ring lock.
    auto slots = std::make_unique<SlotColours>();
    for (int i = 0; i < kSlotCount; ++i) {
        KUID kuid;
        slots->resolved[i] =
            GetSlotKUID(uint8_t(i), kuid) && m_ground.Host().GroundTextureColour(kuid, slots->colour[i]);
    }
    const float cells = float(m_side - 4);
    // Neighbouring pixels share corners: each vertex's colour and normal are
    // worked out once, for the columns the pixels read, in a cache of the two
    // vertex rows a pixel row reads (pixel rows never go back to an earlier
    // vertex row). The arithmetic is the per-pixel one, term by term. The
    // loops read the block, the water and the image through plain pointers.
    struct Corner
    {
        float colour[4];
        float normal[3];
    };
    int pixelColumn[64];
    float pixelAcross[64];
    const size_t columns = size_t(m_side);
    std::vector<uint8_t> read(columns, 0);
    for (int px = 0; px < 64; ++px) {
        // Maps a pixel to a grid square and the fraction within it. With 72 cells, pixel 10 lies
        // at 11.25: square 11, a quarter across, between the vertex columns 13 and 14. Pixel 63
        // lies at 70.875, so the columns read end at 73.
        const float gx = float(px) * cells / 64.0f;
        pixelColumn[px] = int(gx);
        pixelAcross[px] = gx - float(pixelColumn[px]);
        read[size_t(pixelColumn[px] + 2)] = 1;
        read[size_t(pixelColumn[px] + 3)] = 1;
    }
    std::vector<uint32_t> readColumns;
    readColumns.reserve(columns);
    for (size_t col = 0; col < columns; ++col)
        if (read[col])
            readColumns.push_back(uint32_t(col));
    const GVERTEX* const block = m_block.get();
    const GWATER* const water = m_water.get();
    const SlotColours& colours = *slots;
    std::vector<Corner> cornerRows(2 * columns);
    Corner* const rows = cornerRows.data();
    int cachedRow[2] = {-1, -1};
    const auto cornerRow = [&](int row) -> const Corner* {
        if (cachedRow[0] == row)
            return rows;
        if (cachedRow[1] == row)
            return rows + columns;
        // The older of the two: rows only grow, so it is the smaller.
        const int k = cachedRow[0] < cachedRow[1] ? 0 : 1;
        cachedRow[k] = row;
        Corner* at = rows + size_t(k) * columns;
        const GVERTEX* const line = block + size_t(row) * columns;
        for (const uint32_t col : readColumns) {
            const GVERTEX& v = line[col];
            Corner& corner = at[col];
            VertexColour(v, colours, water, corner.colour);
            for (int i = 0; i < 3; ++i)
                corner.normal[i] = float(v.normal[i]) / 127.0f;
        }
        return at;
    };
    uint8_t* const image = pixels.data();
    std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    for (int py = 0; py < 64; ++py) {
        const float gy = float(py) * cells / 64.0f;
        const int r = int(gy);
        const float fy = gy - float(r);
        // The top row must be fetched before the bottom one. The second call replaces the smaller
        // cached row, which is then never the top row, so the first pointer stays valid.
        const Corner* const top = cornerRow(r + 2);
        const Corner* const bottom = cornerRow(r + 3);
        for (int px = 0; px < 64; ++px) {
            const int c = pixelColumn[px];
            const float fx = pixelAcross[px];
            const Corner& q0 = top[c + 2];
            const Corner& q1 = top[c + 3];
            const Corner& q2 = bottom[c + 2];
            const Corner& q3 = bottom[c + 3];
            const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const float n[3] = {MixCorners(q0.normal[0], q1.normal[0], q2.normal[0], q3.normal[0], wts),
                                MixCorners(q0.normal[1], q1.normal[1], q2.normal[1], q3.normal[1], wts),
                                MixCorners(q0.normal[2], q1.normal[2], q2.normal[2], q3.normal[2], wts)};
            const float colour[3] = {MixCorners(q0.colour[0], q1.colour[0], q2.colour[0], q3.colour[0], wts),
                                     MixCorners(q0.colour[1], q1.colour[1], q2.colour[1], q3.colour[1], wts),
                                     MixCorners(q0.colour[2], q1.colour[2], q2.colour[2], q3.colour[2], wts)};
            float light = 0.5f;
            const float m = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (m > 0.0f) {
                const float len = std::sqrt(m);
                // Light comes from the direction (0.3, 0, 1), whose length is sqrt(1.09). Level
                // ground gets 1 / 1.044 = 0.96, and slopes that face away are cut off at 0. A
                // mixed normal of zero length keeps the 0.5 set above.
                light = (0.3f * n[0] / len + n[2] / len) / std::sqrt(1.09f);
                light = light < 0.0f ? 0.0f : (light > 1.0f ? 1.0f : light);
            }
            uint8_t* out = image + size_t(py * 64 + px) * 4;
            const auto byte = [light](float v) {
                const float b = v * light * 255.0f;
                return uint8_t(b <= 0.0f ? 0 : (b >= 255.0f ? 255 : int(b)));
            };
            // The colour's components go out in reverse order, the third first, followed by a full
            // alpha.
            out[0] = byte(colour[2]);
            out[1] = byte(colour[1]);
            out[2] = byte(colour[0]);
            out[3] = 255;
        }
    }
    return true;
}

// Makes a section of the same type at another cell and copies water, heights, layers and normals
// into it. A new section that has another type or size or won't load is deleted again and null is
// returned, so no half-made copy stays behind.
GSECTION* GroundGridSection::CopyToCell(uint32_t cell)
{
    GSECTION* made = m_ground.AddSection(cell, GetTypeTag());
    if (made == nullptr)
        return nullptr;
    auto* target = dynamic_cast<GroundGridSection*>(made);
    if (target != nullptr && made->GetTypeTag() == GetTypeTag())
        target->LoadNow();
    if (target == nullptr || made->GetTypeTag() != GetTypeTag() || !target->IsLoaded() || m_count != target->m_count) {
        m_ground.DeleteSection(made);
        return nullptr;
    }
    // What is copied is read first, so that no two sections' locks are held at once.
    struct Water
    {
        int ix, iy;
        float height;
    };
    std::vector<Water> water;
    std::vector<GVERTEX> vertices;
    KUID kuids[kSlotCount];
    bool named[kSlotCount] = {};
    {
        std::shared_lock<std::shared_mutex> hold(m_lock);
        if (!m_block) {
            hold.unlock();
            m_ground.DeleteSection(made);
            return nullptr;
        }
        for (int iy = 0; iy < kWaterSide; ++iy) {
            for (int ix = 0; ix < kWaterSide; ++ix) {
                if (const GWATER* w = WaterCellLocked(ix, iy))
                    water.push_back({ix, iy, w->height});
            }
        }
        for (int i = 0; i < kSlotCount; ++i)
            named[i] = GetSlotKUID(uint8_t(i), kuids[i]);
        std::shared_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
        vertices.reserve(size_t(m_count));
        for (int i = 0; i < m_count; ++i)
            vertices.emplace_back(m_block[size_t(i)]);
    }
    for (const Water& w : water)
        target->SetWaterHeight(w.ix, w.iy, w.height);
    {
        std::unique_lock<std::shared_mutex> hold(target->m_lock);
        const uint8_t d = target->FindOrAddTextureSlot(kDefaultTexture, 255);
        std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
        for (int row = 0; row < m_side; ++row) {
            for (int col = 0; col < m_side; ++col) {
                if (!CopiesVertex(*target, col, row))
                    continue;
                const GVERTEX& from = vertices[size_t(row) * size_t(m_side) + size_t(col)];
                GVERTEX& to = target->VertexLocked(col, row);
                to.height = from.height;
                for (int l = 0; l < 3; ++l) {
                    const uint8_t s = from.slot[l];
                    // Slot numbers belong to one section, so each layer is carried over by its
                    // texture's KUID. Slot 3 here may become slot 0 there. A texture that gets no
                    // slot leaves the layer empty, with weight and placement 0.
                    const uint8_t slot =
                        s < kSlotCount && named[s] ? target->FindOrAddTextureSlot(kuids[s], 255) : GVERTEX::kNoSlot;
                    to.slot[l] = slot;
                    to.weight[l] = slot == GVERTEX::kNoSlot ? 0 : from.weight[l];
                    to.placement[l] = slot == GVERTEX::kNoSlot ? 0 : from.placement[l];
                }
                to.SortLayers(false);
                // No layer survived the translation, so the vertex takes the default texture at
                // full weight, provided that one has a slot.
                if (to.slot[0] == GVERTEX::kNoSlot && d != GVERTEX::kNoSlot) {
                    to.slot[0] = d;
                    to.weight[0] = 255;
                    to.placement[0] = 0;
                }
                to.Propagate();
                // The normal is this vertex's own.
                for (int i = 0; i < 3; ++i)
                    to.normal[i] = from.normal[i];
            }
        }
    }
    target->InvalidateAreas(7);
    return target;
}
