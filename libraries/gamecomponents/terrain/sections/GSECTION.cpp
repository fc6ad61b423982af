/*
 * Keeps one terrain square's texture slots, water cells and minimap, moves them to and from the
 * ground file, and ties the square to the world's spatial tree. The tree's node asks for a load
 * while the section waits to be shown and records when it is shown or hidden. Being shown, queued,
 * loaded or holding a minimap decides, through UpdateLODRegistration, whether the cull pass calls
 * UpdateLOD, which in turn lets an idle minimap go. Edits set the modified and dirty flags, and
 * these decide whether BuildMinimap may use the image stored in the file or must have it drawn.
 * Work that belongs to the world thread is posted with the section as its key, so that the
 * destructor can withdraw it.
 */
#include "sections/GSECTION.h"

#include "ground/Ground.h"
#include "log/ZelLogChannel.h"
#include "material/ClientMaterial.h"
#include "spatial/SpatialManager.h"
#include "time/CXClock.h"
#include "vertices/GroundStreamIO.h"
#include "streams/CXStream.h"
#include "vertices/GroundVertexAccessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

const KUID GSECTION::kDefaultTexture = KUID(-1, 6270, 127);

// The first field that differs decides, so positions of one cell stay together in a set. The
// compare is exact: two positions a rounding error apart are two entries, and the same spot
// expressed from two different cells is too.
bool WorldCoordinateLess::operator()(const WorldCoordinate& a, const WorldCoordinate& b) const
{
    if (a.cellY != b.cellY)
        return a.cellY < b.cellY;
    if (a.cellX != b.cellX)
        return a.cellX < b.cellX;
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    return a.z < b.z;
}

void GroundGridIndex(const WorldCoordinate& p, int32_t& gx, int32_t& gy)
{
    // Multiplying by -0.05 and subtracting is a division by 20 m that truncates toward zero. With
    // cellX 2 and x 50, the product is -2.5, truncated to -2, so gx = 72 + 2 = 74. An offset of
    // -10 gives 0.5, truncated to 0, and so stays on the cell's own index instead of dropping to
    // the one before.
    const float k = -0.05f;
    gx = int32_t(p.cellX) * 36 - int32_t(std::trunc(p.x * k));
    gy = int32_t(p.cellY) * 36 - int32_t(std::trunc(p.y * k));
}

GSECTION::GSECTION(Ground& ground, uint32_t cellWord) : m_ground(ground), m_cell(cellWord)
{
    // The upper bounds are inclusive, so cell 0 covers 0 to 36 and cell 1 covers 36 to 72:
    // neighbours share their border index. A position on that index passes Contains for both.
    m_gridRect.empty = false;
    m_gridRect.minX = int32_t(CellX()) * 36;
    m_gridRect.maxX = m_gridRect.minX + 36;
    m_gridRect.minY = int32_t(CellY()) * 36;
    m_gridRect.maxY = m_gridRect.minY + 36;
    // Sections may be made off the world thread (a ground file's load); the
    // spatial tree is the world thread's.
    if (ground.Host().GetSpatialManager() != nullptr) {
        // The manager is looked up again when the task runs, since it may be gone by then. Passing
        // this as the key lets the destructor take back a task that has not run yet.
        ground.Host().PostToWorldThread(this, [this] {
            if (SpatialManager* spatial = m_ground.Host().GetSpatialManager())
                spatial->Register(m_node);
        });
    }
}

GSECTION::~GSECTION()
{
    // Comes first: the posted tasks capture this, and one that ran later would use a destroyed
    // section.
    m_ground.Host().WithdrawPosted(this);
    if (W2WorldStateCull* cull = m_ground.Host().GetCullState())
        cull->RemoveLODUpdater(this);
    {
        std::lock_guard<std::mutex> hold(m_minimapLock);
        m_minimapMaterial = CXAutoReference<ClientMaterial>();
    }
    m_ground.ForgetSectionWaterSurface(this);
    m_alive = kDeadMarker;
}

// The margin of two vertex spacings on each side takes in vertices just past the border. With a
// spacing of 10 m the box runs from -20 to 740 in x and y.
WorldBox GSECTION::GetSectionBox() const
{
    const float s = GetVertexSpacing();
    WorldBox box;
    box.empty = 0;
    box.cellX = CellX();
    box.cellY = CellY();
    box.minX = -2.0f * s;
    box.minY = -2.0f * s;
    box.maxX = 720.0f + 2.0f * s;
    box.maxY = 720.0f + 2.0f * s;
    box.minZ = -3000.0f;
    box.maxZ = 3000.0f;
    return box;
}

WorldBox GSECTION::GetSectionWorldBox() const
{
    WorldBox box;
    box.empty = 0;
    box.cellX = CellX();
    box.cellY = CellY();
    box.minX = 0.0f;
    box.minY = 0.0f;
    box.maxX = 720.0f;
    box.maxY = 720.0f;
    box.minZ = -3000.0f;
    box.maxZ = 3000.0f;
    return box;
}

// With slot 255 one pass looks for the KUID and remembers the first empty slot on the way, so a
// match further on still wins over a gap. A given slot is renamed even when it already holds
// another texture. The slot number stays the same in that case, so vertex layers that name it
// follow to the new texture.
uint8_t GSECTION::FindOrAddTextureSlot(const KUID& kuid, uint8_t slot)
{
    int chosen = -1;
    bool created = false;
    {
        std::lock_guard<std::mutex> hold(m_slotLock);
        if (slot == 255) {
            int firstEmpty = -1;
            for (int i = 0; i < kSlotCount; ++i) {
                if (m_slots[i]) {
                    if (m_slots[i]->kuid == kuid) {
                        chosen = i;
                        break;
                    }
                } else if (firstEmpty < 0) {
                    firstEmpty = i;
                }
            }
            if (chosen < 0)
                chosen = firstEmpty;
        } else if (slot < kSlotCount) {
            chosen = slot;
        }
        if (chosen < 0)
            return 255;
        if (!m_slots[chosen]) {
            m_slots[chosen].reset(new (std::nothrow) TextureSlot());
            if (!m_slots[chosen])
                return 255;
            created = true;
        }
        m_slots[chosen]->kuid = kuid;
    }
    // Only filling an empty slot sets the flags. Renaming a used one does not, so a caller that
    // renames has to mark the section itself, as RefreshTextureSlots does.
    if (created) {
        m_modified.store(true);
        m_minimapDirty.store(true);
    }
    return uint8_t(chosen);
}

// The KUID is copied out under the slot lock, so the caller never holds a pointer into a slot that
// another thread may free. On false, kuid is left as it was.
bool GSECTION::GetSlotKUID(uint8_t slot, KUID& kuid) const
{
    if (slot >= kSlotCount)
        return false;
    std::lock_guard<std::mutex> hold(m_slotLock);
    if (!m_slots[slot])
        return false;
    kuid = m_slots[slot]->kuid;
    return true;
}

bool GSECTION::HasTextureSlot(uint8_t slot) const
{
    if (slot >= kSlotCount)
        return false;
    std::lock_guard<std::mutex> hold(m_slotLock);
    return m_slots[slot] != nullptr;
}

int GSECTION::CountTextureSlots() const
{
    std::lock_guard<std::mutex> hold(m_slotLock);
    int n = 0;
    for (const auto& s : m_slots)
        n += s ? 1 : 0;
    return n;
}

void GSECTION::FreeTextureSlots()
{
    std::lock_guard<std::mutex> hold(m_slotLock);
    for (auto& s : m_slots)
        s.reset();
}

uint8_t GSECTION::TranslateLegacySlot(uint8_t legacySlot)
{
    return m_ground.TranslateLegacySlot(*this, legacySlot);
}

bool GSECTION::AllocateWaterLocked()
{
    if (m_water)
        return true;
    // The trailing parentheses value-initialise the array, so every cell starts without water. An
    // array that already exists is kept with its contents.
    m_water.reset(new (std::nothrow) GWATER[kWaterCells]());
    return m_water != nullptr;
}

void GSECTION::FreeWaterLocked()
{
    m_water.reset();
    m_waterCount = 0;
}

// Answers null for a dry cell as well as for one out of range. SetWaterHeight therefore indexes
// the array itself, as it must reach dry cells to fill them.
GWATER* GSECTION::WaterCellLocked(int ix, int iy)
{
    if (!m_water || ix < 0 || iy < 0 || ix >= kWaterSide || iy >= kWaterSide)
        return nullptr;
    GWATER* cell = &m_water[size_t(iy) * kWaterSide + size_t(ix)];
    return cell->hasWater ? cell : nullptr;
}

GWATER* GSECTION::SetWaterHeight(int ix, int iy, float height)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    if (!IsLoaded() || ix < 0 || iy < 0 || ix >= kWaterSide || iy >= kWaterSide)
        return nullptr;
    if (!AllocateWaterLocked())
        return nullptr;
    GWATER* cell = &m_water[size_t(iy) * kWaterSide + size_t(ix)];
    cell->height = height;
    m_modified.store(true);
    // The count moves only when a dry cell turns wet, so setting the same cell twice counts it
    // once and ClearWater can take exactly one off again.
    if (!cell->hasWater) {
        cell->hasWater = true;
        m_minimapDirty.store(true);
        m_waterMeshDirty.store(true);
        ++m_waterCount;
    }
    return cell;
}

bool GSECTION::ClearWater(int ix, int iy)
{
    std::unique_lock<std::shared_mutex> hold(m_lock);
    GWATER* cell = IsLoaded() ? WaterCellLocked(ix, iy) : nullptr;
    if (cell == nullptr)
        return false;
    // Only the flag is cleared. The array stays allocated even when the last wet cell goes, and
    // the old height remains but is not reported.
    cell->hasWater = false;
    MarkModified();
    --m_waterCount;
    return true;
}

bool GSECTION::GetWaterHeight(int ix, int iy, float& height)
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    GWATER* cell = IsLoaded() ? WaterCellLocked(ix, iy) : nullptr;
    if (cell == nullptr)
        return false;
    height = cell->height;
    return true;
}

// Takes no lock itself because GetWaterHeight does, and the section lock is not re-entrant. A
// local x of 50 falls in column 2. A local x of 720 still passes the grid test, whose upper bound
// is inclusive, but gives column 36, which the cell lookup refuses.
bool GSECTION::GetWaterAt(const WorldCoordinate& p, float& height)
{
    int32_t gx = 0;
    int32_t gy = 0;
    GroundGridIndex(p, gx, gy);
    if (!m_gridRect.Contains(gx, gy))
        return false;
    const int ix = int(std::trunc(LocalX(p) / 20.0f));
    const int iy = int(std::trunc(LocalY(p) / 20.0f));
    return GetWaterHeight(ix, iy, height);
}

int32_t GSECTION::WaterCount()
{
    std::shared_lock<std::shared_mutex> hold(m_lock);
    return m_waterCount;
}

void GSECTION::MarkModified()
{
    m_modified.store(true);
    m_minimapDirty.store(true);
    m_waterMeshDirty.store(true);
}

// The reading order must match WriteTableEntry: record offset, then minimap offset. Both take 32
// bits in the file, although the record offset is held in 64 bits in memory.
void GSECTION::ReadTableEntry(CXStream& stream)
{
    m_recordOffset.store(GroundIO::ReadI32(stream));
    m_minimapOffset = GroundIO::ReadI32(stream);
}

void GSECTION::WriteTableEntry(CXStream& stream) const
{
    GroundIO::WriteI32(stream, int32_t(m_recordOffset.load()));
    GroundIO::WriteI32(stream, m_minimapOffset);
}

bool GSECTION::WriteMinimapBlock(CXStream& stream)
{
    std::vector<uint8_t> pixels;
    // A missing or wrongly sized image is no error: offset 0 records that the file holds none, and
    // BuildMinimap then does not try to read it. The result speaks only of the stream.
    if (!RenderMinimapImage(pixels) || pixels.size() != 64u * 64u * 4u) {
        m_minimapOffset = 0;
        return !stream.HasFailed();
    }
    // Taken before the write, so that it points at the first of the 8192 bytes.
    m_minimapOffset = int32_t(stream.GetPosition());
    uint8_t words[64 * 64 * 2];
    for (size_t i = 0; i < 64u * 64u; ++i) {
        const uint8_t* b = &pixels[i * 4];
        // The first byte keeps its top 5 bits, the second 6 and the third 5; the fourth is
        // dropped. Bytes 255, 128, 8 become 31, 32, 1, which pack to 0xFC01 and are stored as 01
        // FC.
        const uint16_t w = uint16_t(((b[0] >> 3) << 11) | ((b[1] >> 2) << 5) | (b[2] >> 3));
        words[i * 2] = uint8_t(w & 0xFF);
        words[i * 2 + 1] = uint8_t(w >> 8);
    }
    stream.Write(words, sizeof words);
    return !stream.HasFailed();
}

bool GSECTION::ReadMinimapBlock(CXStream& stream, int version, std::vector<uint8_t>& pixels, int& size)
{
    if (version >= 12) {
        size = 64;
        uint8_t words[64 * 64 * 2];
        if (stream.ReadBytes(words, sizeof words) != sizeof words)
            return false;
        pixels.resize(64u * 64u * 4u);
        for (size_t i = 0; i < 64u * 64u; ++i) {
            const uint32_t w = uint32_t(words[i * 2]) | uint32_t(words[i * 2 + 1]) << 8;
            uint8_t* b = &pixels[i * 4];
            // The top bits of each channel are repeated in the low bits that packing dropped, so a
            // full channel comes back as 255 and not 248. The word 0xFC01 gives 255, 130, 8: the
            // middle value 32 becomes 128 plus its top two bits, 2.
            b[0] = uint8_t((w >> 11) << 3 | (w >> 13));
            b[1] = uint8_t(((w >> 5) & 63) << 2 | ((w >> 9) & 3));
            b[2] = uint8_t((w & 31) << 3 | ((w >> 2) & 7));
            b[3] = 255;
        }
        return true;
    }
    // The header is read only to step over it; its contents are not checked. On a short read
    // pixels may already be resized and partly filled, so the caller must not use it after false.
    size = 128;
    uint8_t header[18];
    if (stream.ReadBytes(header, sizeof header) != sizeof header)
        return false;
    pixels.resize(128u * 128u * 4u);
    return stream.ReadBytes(pixels.data(), pixels.size()) == pixels.size();
}

// Being queued does not count as shown here, so idle time goes on growing until the node's Show
// has run.
void GSECTION::Update(float dt)
{
    if (!IsShown()) {
        m_idleTime.store(m_idleTime.load() + dt);
        return;
    }
    m_idleTime.store(0.0f);
}

namespace {
double MinimapSeconds()
{
    return double(CXClock::MonotonicMillis()) / 1000.0;
}
} // namespace

// The minimap lock is held for the whole build, so two threads cannot build the same image at
// once. It is also why the file stream and the vertices are reached with this lock already taken,
// as the section's lock order demands. A dirty material is dropped first; a current one ends the
// call with only its time of use renewed.
bool GSECTION::BuildMinimap()
{
    std::lock_guard<std::mutex> hold(m_minimapLock);
    const double now = MinimapSeconds();
    m_minimapLastUse = now;
    if (m_minimapDirty.load() && m_minimapMaterial)
        m_minimapMaterial = CXAutoReference<ClientMaterial>();
    if (m_minimapMaterial)
        return true;

    // The image first: a section with none makes no material.
    const int version = m_ground.FileVersion();
    int size = version < 12 ? 128 : 64;
    std::vector<uint8_t> pixels;
    bool read = false;
    // The stored image is valid only while nothing has changed since the save. Either flag, or an
    // offset of 0, sends the build to RenderMinimapImage instead.
    if (m_minimapOffset != 0 && !m_minimapDirty.load() && !m_modified.load()) {
        if (CXStream* stream = m_ground.AcquireFileStream()) {
            read = stream->Seek(m_minimapOffset, 0) == m_minimapOffset &&
                   ReadMinimapBlock(*stream, version, pixels, size);
            m_ground.ReleaseFileStream(stream);
        }
    }
    if (!read) {
        // Drawn images are 64 x 64 whatever the file's version, so the 128 that an old file or a
        // failed read left in size has to be replaced.
        size = 64;
        if (!RenderMinimapImage(pixels) || pixels.size() != size_t(size) * size_t(size) * 4u)
            return false;
    }

    // The ground's address and the cell word make the name differ between sections, also when two
    // grounds exist at once and have the same cells.
    char name[96];
    std::snprintf(name, sizeof name, "minimap_%llx_%u_m.tgroundonetexvs",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&m_ground)), unsigned(m_cell));
    auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(Zel::PString("TerrainStd"), Zel::PString(name)));
    material->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
    static const float specular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    static const float power = 40.0f;
    MaterialParameter p;
    p.type = 7; // four floats
    p.count = 1;
    p.value = specular;
    material->SetParameter(Zel::PString("matSpecular"), p);
    p.type = 0;
    p.value = &power;
    material->SetParameter(Zel::PString("specPower"), p);

    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    // LoadPixels takes over the buffer it is given, so the pixels are copied into an array of
    // their own.
    auto data = std::make_unique<uint8_t[]>(pixels.size());
    std::memcpy(data.get(), pixels.data(), pixels.size());
    texture->SetName(Zel::PString(name));
    if (!texture->LoadPixels(size, size, std::move(data), ResourceSamplerDesc::LinearClamped()))
        Zel::LogWarning("GSECTION::BuildMinimap> cell (%d, %d): the render client took no pixels", int(CellX()),
                        int(CellY()));
    material->SetTexture(Zel::PString("texMain"), texture.Get());
    m_minimapMaterial = material;
    m_minimapDirty.store(false);
    m_minimapLastUse = MinimapSeconds();
    // Posted rather than called: UpdateLODRegistration asks HasMinimapMaterial, which takes the
    // minimap lock that is still held here, and that mutex is not recursive.
    PostLODRegistration();
    return true;
}

CXAutoReference<ClientMaterial> GSECTION::GetMinimapMaterial(bool force)
{
    {
        std::lock_guard<std::mutex> hold(m_minimapLock);
        const bool current = m_minimapMaterial && !m_minimapDirty.load();
        if (current) {
            m_minimapLastUse = MinimapSeconds();
            return m_minimapMaterial;
        }
        // A forced call skips TakeMinimapBuild altogether and so does not use up the frame's
        // build. When the build is refused, the caller gets the outdated material, or null if
        // there is none, and may ask again in a later frame.
        if (!force && !m_ground.TakeMinimapBuild(m_ground.Host().CommandFrame()))
            return m_minimapMaterial;
    }
    // The lock has been let go by now because BuildMinimap and ReleaseMinimap both take it.
    // Another thread may have built the minimap in between; BuildMinimap then finds it current and
    // returns at once.
    if (!BuildMinimap())
        ReleaseMinimap();
    std::lock_guard<std::mutex> hold(m_minimapLock);
    return m_minimapMaterial;
}

void GSECTION::ReleaseMinimap()
{
    // Declared outside the locked block, so that a material whose last reference this is gets
    // destroyed after the lock is released.
    CXAutoReference<ClientMaterial> gone;
    {
        std::lock_guard<std::mutex> hold(m_minimapLock);
        gone = m_minimapMaterial;
        m_minimapMaterial = CXAutoReference<ClientMaterial>();
    }
    if (gone)
        PostLODRegistration();
}

void GSECTION::ReleaseIdleMinimap()
{
    CXAutoReference<ClientMaterial> gone;
    {
        // Trying the lock keeps the world thread from waiting while another thread builds the
        // minimap; a later pass gets another chance.
        std::unique_lock<std::mutex> hold(m_minimapLock, std::try_to_lock);
        if (!hold.owns_lock() || !m_minimapMaterial)
            return;
        // A count of 1 means that only this section holds the material. If anyone else still does,
        // it stays however long ago it was last asked for.
        if (MinimapSeconds() - m_minimapLastUse <= kMinimapIdleSeconds || m_minimapMaterial->ReferenceCount() != 1)
            return;
        gone = m_minimapMaterial;
        m_minimapMaterial = CXAutoReference<ClientMaterial>();
    }
    // Called directly, since this already runs on the world thread and the minimap lock is free
    // again. It can take the section out of the level-of-detail list while that list's own pass is
    // calling it.
    UpdateLODRegistration();
}

bool GSECTION::HasMinimapMaterial() const
{
    std::lock_guard<std::mutex> hold(m_minimapLock);
    return bool(m_minimapMaterial);
}

void GSECTION::UpdateLOD()
{
    if (IsLoaded())
        UpdateAreaLOD();
    else if (!IsShownOrQueued())
        ReleaseIdleMinimap();
}

// For a loaded section this is the only step UpdateLOD takes. An override has to call this one or
// release the idle minimap itself, or a loaded section out of view would keep its minimap.
void GSECTION::UpdateAreaLOD()
{
    if (!IsShownOrQueued())
        ReleaseIdleMinimap();
}

// Works out membership afresh from the present state, so it can be called after any change and in
// any order. The state must be stored before the call, as the node's Show and OnHide do.
void GSECTION::UpdateLODRegistration()
{
    W2WorldStateCull* cull = m_ground.Host().GetCullState();
    if (cull == nullptr)
        return;
    if (IsShownOrQueued() || IsLoaded() || HasMinimapMaterial())
        cull->AddLODUpdater(this);
    else
        cull->RemoveLODUpdater(this);
}

void GSECTION::PostLODRegistration()
{
    if (m_ground.Host().GetCullState() != nullptr)
        m_ground.Host().PostToWorldThread(this, [this] { UpdateLODRegistration(); });
}

void GSECTION::QueueUnload()
{
    // Set before posting, so other threads can see that an unload is coming while the task still
    // waits.
    m_unloadPending.store(true);
    m_ground.Host().PostToWorldThread(this, [this] { Unload(); });
}

GroundVertexAccessorRef GSECTION::GetVertexAccessorAt(const WorldCoordinate& p)
{
    return GetVertexAccessor(LocalX(p), LocalY(p));
}

void GSECTION::SetLoadedState(bool loaded)
{
    // The release store pairs with the acquire load in IsLoaded: a thread that sees true also sees
    // the data written before it. Set it to true only once the vertices, water and slots are in
    // place.
    m_loaded.store(loaded, std::memory_order_release);
}

// Replaces whatever water there was. Files before version 4 have no block, so nothing is read from
// the stream for them. A count outside 0 to 1296 is taken as 0, and false is returned only when
// the cells cannot be allocated.
bool GSECTION::ReadWaterBlockLocked(CXStream& stream, int version)
{
    FreeWaterLocked();
    if (version < 4)
        return true;
    int32_t count = GroundIO::ReadI32(stream);
    if (count < 0 || count > kWaterCells)
        count = 0;
    if (count > 0 && !AllocateWaterLocked())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t ix = 0;
        uint32_t iy = 0;
        if (version >= 5) {
            // The cast through uint16_t turns a negative index into a large one, -1 into 65535, so
            // the single upper-bound test below refuses it too.
            ix = uint16_t(GroundIO::ReadI16(stream));
            iy = uint16_t(GroundIO::ReadI16(stream));
        } else {
            const uint32_t index = GroundIO::ReadU32(stream);
            // The packed index counts vertices of the section's own grid.
            const uint32_t side = uint32_t(720.0f / GetVertexSpacing()) + 4u;
            // With a spacing of 10 m a row has 72 + 4 = 76 vertices, two to a water cell. Index
            // 1530 is then column 10 of row 20, which is water cell (5, 10).
            ix = (index % side) / 2;
            iy = (index / side) / 2;
        }
        // Read before the range test, so that a refused item is still consumed in full and the
        // next one starts at the right place.
        const float height = GroundIO::ReadF32(stream);
        if (ix >= uint32_t(kWaterSide) || iy >= uint32_t(kWaterSide))
            continue;
        GWATER& cell = m_water[size_t(iy) * kWaterSide + ix];
        cell.height = height;
        cell.hasWater = true;
    }
    // Dropped and duplicate items make the stored count wrong; count what is there.
    m_waterCount = 0;
    if (m_water) {
        for (int i = 0; i < kWaterCells; ++i)
            m_waterCount += m_water[i].hasWater ? 1 : 0;
    }
    return true;
}

// Writes the item form that version 5 and later read: two 16-bit indices and a height for each wet
// cell. The count is taken from the cells themselves, so it agrees with the number of items that
// follow.
void GSECTION::WriteWaterBlockLocked(CXStream& stream)
{
    int32_t count = 0;
    if (m_water) {
        for (int i = 0; i < kWaterCells; ++i)
            count += m_water[i].hasWater ? 1 : 0;
    }
    GroundIO::WriteI32(stream, count);
    if (count == 0)
        return;
    for (int iy = 0; iy < kWaterSide; ++iy) {
        for (int ix = 0; ix < kWaterSide; ++ix) {
            const GWATER& cell = m_water[size_t(iy) * kWaterSide + size_t(ix)];
            if (!cell.hasWater)
                continue;
            GroundIO::WriteI16(stream, int16_t(ix));
            GroundIO::WriteI16(stream, int16_t(iy));
            GroundIO::WriteF32(stream, cell.height);
        }
    }
}

// An entry's position in the table is its slot number, so the gaps are kept. Filling the emptied
// slots goes through FindOrAddTextureSlot, which sets the modified and minimap-dirty flags; after
// a table with a used slot both are set when this returns.
bool GSECTION::ReadTextureTableLocked(CXStream& stream)
{
    FreeTextureSlots();
    const uint32_t count = GroundIO::ReadU32(stream);
    const uint32_t kept = count < uint32_t(kSlotCount) ? count : uint32_t(kSlotCount);
    for (uint32_t i = 0; i < kept; ++i) {
        const float usage = GroundIO::ReadF32(stream);
        // An unused entry is the usage alone, with no KUID after it. Written this way round, the
        // test also treats a NaN as unused.
        if (!(usage > 0.0f))
            continue;
        const int32_t content = GroundIO::ReadI32(stream);
        const uint32_t packed = GroundIO::ReadU32(stream);
        FindOrAddTextureSlot(stream.HasFailed() ? KUID::Null() : KUID::Unpack(packed, content), uint8_t(i));
    }
    if (!stream.IsReadable())
        return false;
    return true;
}

// usage must hold one value for each of the 250 slots. A slot with no usage is written as empty
// even if it names a texture, so it is gone after the next load.
void GSECTION::WriteTextureTableLocked(CXStream& stream, const float* usage)
{
    GroundIO::WriteI32(stream, kSlotCount);
    for (int i = 0; i < kSlotCount; ++i) {
        KUID kuid;
        if (usage[i] > 0.0f && GetSlotKUID(uint8_t(i), kuid)) {
            GroundIO::WriteF32(stream, usage[i]);
            uint32_t packed = 0;
            int32_t content = 0;
            kuid.GetPacked(packed, content);
            GroundIO::WriteI32(stream, content);
            GroundIO::WriteU32(stream, packed);
        } else {
            // Four zero bytes read back as the float 0.0, which is how the reader recognises an
            // unused entry.
            GroundIO::WriteU32(stream, 0);
        }
    }
}

// Sets no flag, and layers that name the slot are not touched; both are left to the caller.
void GSECTION::FreeTextureSlot(uint8_t slot)
{
    if (slot >= kSlotCount)
        return;
    std::lock_guard<std::mutex> hold(m_slotLock);
    m_slots[slot].reset();
}

void GSECTION::RefreshTextureSlots()
{
    bool changed = false;
    for (int i = 0; i < kSlotCount; ++i) {
        KUID k;
        // GetSlotKUID has released the slot lock by the time the host is asked, so that mutex
        // stays a leaf in the lock order.
        if (!GetSlotKUID(uint8_t(i), k) || m_ground.Host().GroundTextureExists(k))
            continue;
        // The slot keeps its number, so no vertex layer has to change. Several slots may end up
        // naming the default texture.
        FindOrAddTextureSlot(kDefaultTexture, uint8_t(i));
        changed = true;
    }
    if (changed)
        MarkModified();
}

void GSECTION::CollectTextureDependencies(KUIDSet& set)
{
    // The slots are filled only while the section is loaded; without this an unloaded section
    // would report no textures.
    LoadNow();
    for (int i = 0; i < kSlotCount; ++i) {
        KUID k;
        if (GetSlotKUID(uint8_t(i), k) && !k.IsNull() && k.userId != -2)
            set.Insert(k);
    }
}

// The KUID's version is ignored, so several slots can match when they hold different versions of
// one texture.
void GSECTION::SlotsNaming(const KUID& kuid, bool match[kSlotCount]) const
{
    for (int i = 0; i < kSlotCount; ++i) {
        KUID k;
        match[i] = GetSlotKUID(uint8_t(i), k) && k.userId == kuid.userId && k.contentId == kuid.contentId;
    }
}

// --- GroundSectionNode --------------------------------------------------------

void GroundSectionNode::ComputeBounds(SpatialRect& rect)
{
    const GridRect& grid = m_section.GetGridRect();
    rect = grid.empty ? SpatialRect{} : SpatialRect::Make(grid.minX, grid.maxX, grid.minY, grid.maxY);
}

void GroundSectionNode::OnShowQueued(int32_t delta)
{
    // delta is added as it comes, so the section counts as queued until the manager has taken back
    // as much as it added.
    m_section.m_queued.fetch_add(delta);
    m_section.UpdateLODRegistration();
}

// Never waits for the load: it asks for one and answers "not ready", and a later call finds the
// section loaded. With 10 tasks waiting the load is still requested, with 11 it is put off.
int32_t GroundSectionNode::PrepareShow()
{
    if (m_section.IsLoaded())
        return kPrepareReady;
    // A busy worker is asked again at a later pass.
    if (m_section.GetGround().Host().WaitingBackgroundTasks() <= 10)
        m_section.RequestLoad();
    return kPrepareNotReady;
}

void GroundSectionNode::Show()
{
    m_section.m_shown.store(true);
    m_section.UpdateLODRegistration();
}

void GroundSectionNode::OnHide()
{
    // Stored before UpdateLODRegistration reads it; otherwise a section that is neither loaded nor
    // queued would stay in the level-of-detail list.
    m_section.m_shown.store(false);
    // A load still queued is no longer wanted; one that runs finishes.
    m_section.GetGround().Host().CancelBackground(&m_section, false);
    m_section.m_waterMeshDirty.store(true);
    m_section.UpdateLODRegistration();
}

CXString GroundSectionNode::GetSpatialName()
{
    static const CXString name("Ground Section");
    return name;
}
