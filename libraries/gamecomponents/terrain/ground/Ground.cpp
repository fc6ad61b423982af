/*
 * Owns the sections of a ground and controls how they are found, replaced, deleted and unloaded
 * when idle. The section list is the master record; the hash is an index over it, rebuilt at the
 * next lookup once marked dirty. Removing or swapping a section follows one pattern: change the
 * list under its locks, raise the generation so that cached hints lapse, then destroy the section
 * with those locks released. The frame update works on a copy of the loaded set, and the kept-open
 * file stream is lent out with its lock held.
 */
#include "ground/Ground.h"

#include "log/ZelLogChannel.h"
#include "files/HolvarAssetAccessor.h"
#include "render/GroundRender.h"
#include "sections/GroundSectionClassic.h"
#include "sections/GroundSectionQuad.h"
#include "streams/CXStream.h"
#include "time/CXClock.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

Ground::Ground(GroundHost& host) : m_host(host), m_textureTransforms(SharedTextureTransforms())
{
    // The renderer's callback holds this ground, so the renderer must not outlive it.
    m_render =
        std::make_unique<GroundRenderClassic>(host, [this](uint8_t placement) { return TextureTransform(placement); });
    m_render->Init();
}

Ground::~Ground()
{
    // Background and posted work is called off first, as it could still reach sections that Clear
    // deletes. The renderer goes last, so Render() still answers while the sections are destroyed.
    m_host.CancelBackground(this, true);
    m_host.WithdrawPosted(this);
    Clear();
    m_render.reset();
}

namespace {

// The same for every ground: worked out once for the process (512 sines and
// cosines were a part of every ground made, and a route tool makes many).
struct TextureTransforms
{
    float table[16][16][16];
    TextureTransforms();
};

TextureTransforms::TextureTransforms()
{
    for (int s = 0; s < 16; ++s) {
        // The factor falls evenly with the scale index: 0 gives 0.1, 12 gives 0.05 and 15 gives
        // 0.0375. Rotation runs in steps of 22.5 degrees, so index 4 is a quarter turn.
        const float k = (1.0f - float(s) / 24.0f) / 10.0f;
        for (int r = 0; r < 16; ++r) {
            const float a = float(r) * 22.5f * 3.14159265358979f / 180.0f;
            const float c = std::cos(a);
            const float n = std::sin(a);
            float m[16] = {c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (int i = 0; i < 3; ++i) {
                // Only the first row takes the negative factor, which mirrors that axis as well as
                // scaling it.
                m[i] *= -k;
                m[4 + i] *= k;
                m[8 + i] *= k;
            }
            std::copy(m, m + 16, table[s][r]);
        }
    }
}

} // namespace

const Ground::TransformTable& Ground::SharedTextureTransforms()
{
    // A function-local static is built once even when several threads make grounds together, and
    // it outlives the references the grounds keep.
    static const TextureTransforms transforms;
    return transforms.table;
}

std::unique_ptr<GSECTION> Ground::MakeSection(uint32_t cell, uint32_t typeTag)
{
    // The nothrow form answers null when the section cannot be allocated, which AddSection and
    // EnsureSectionType test for.
    if (typeTag == GSECTION::kTagQuad)
        return std::unique_ptr<GSECTION>(new (std::nothrow) GroundSectionQuad(*this, cell));
    if (typeTag != GSECTION::kTagClassic)
        Zel::LogWarning("Ground::AddSection> Unknown section type %08x for cell word %08x; a classic section is made",
                        typeTag, cell);
    return std::unique_ptr<GSECTION>(new (std::nothrow) GroundSectionClassic(*this, cell));
}

bool Ground::InitEmpty()
{
    Clear();
    {
        std::unique_lock<std::shared_mutex> list(m_listLock);
        std::lock_guard<std::mutex> hash(m_hashLock);
        // Clear left the hash dirty, so this gives it buckets before the insert below.
        RebuildHashIfDirtyLocked();
        if (m_hash.Find(0) == nullptr) {
            std::unique_ptr<GSECTION> s = MakeSection(0, GSECTION::kTagClassic);
            m_sections.push_back(s.get());
            m_hash.Insert(s.release());
        }
    }
    {
        std::lock_guard<std::mutex> water(m_waterLock);
        for (int i = 0; i < 4; ++i)
            m_waterColour[i] = kDefaultWaterColour[i];
        m_storedWater = KUID::Null();
    }
    m_areasFrozen.store(false);
    SelectWater();
    return true;
}

void Ground::Clear()
{
    std::vector<GSECTION*> gone;
    {
        std::unique_lock<std::shared_mutex> list(m_listLock);
        std::lock_guard<std::mutex> hash(m_hashLock);
        m_hash.Clear();
        m_hashDirty = true;
        for (GSECTION* s : m_sections) {
            if (s != nullptr)
                gone.push_back(s);
        }
        m_sections.clear();
        m_generation.fetch_add(1);
    }
    // Destroyed only now, so that neither the list lock nor the hash mutex is held while a
    // section's background work is stopped.
    for (GSECTION* s : gone)
        DestroySection(s);
    // The thread that suspended the file already holds the file lock, and a std::mutex must not be
    // locked twice by one thread. For that thread the stream and accessor stay as they are.
    if (m_suspendedBy.load() != std::this_thread::get_id()) {
        std::lock_guard<std::mutex> hold(m_fileLock);
        m_stream.reset();
        m_accessor.Reset();
    }
    {
        std::lock_guard<std::mutex> hold(m_legacyLock);
        m_legacy.clear();
    }
    m_rejected.store(false);
    ClearBookmarks();
    {
        std::lock_guard<std::mutex> water(m_waterLock);
        m_activeWater = KUID::Null();
    }
}

// The caller holds the hash mutex and at least a shared list lock, because this walks the section
// list. Free slots are skipped, and the size asked for is never below 23: 10 sections ask for 23,
// 500 ask for 500.
void Ground::RebuildHashIfDirtyLocked()
{
    if (!m_hashDirty)
        return;
    m_hashDirty = false;
    uint32_t count = 0;
    for (GSECTION* s : m_sections)
        count += s != nullptr ? 1 : 0;
    m_hash.Resize(std::max<uint32_t>(count, 23));
    for (GSECTION* s : m_sections) {
        if (s != nullptr)
            m_hash.Insert(s);
    }
}

uint32_t Ground::HashBucketCount()
{
    std::shared_lock<std::shared_mutex> list(m_listLock);
    std::lock_guard<std::mutex> hash(m_hashLock);
    RebuildHashIfDirtyLocked();
    return m_hash.BucketCount();
}

void Ground::MarkHashDirty()
{
    std::lock_guard<std::mutex> hash(m_hashLock);
    m_hashDirty = true;
}

GSECTION* Ground::FindByCellListLocked(uint32_t cell)
{
    // Needed even under a shared list lock: a lookup may rebuild the hash, and several readers can
    // arrive here at once.
    std::lock_guard<std::mutex> hash(m_hashLock);
    RebuildHashIfDirtyLocked();
    return static_cast<GSECTION*>(m_hash.Find(cell));
}

GSECTION* Ground::AddSection(uint32_t cell, uint32_t typeTag)
{
    // Held exclusively from the lookup to the insert, so two threads cannot both fill the same
    // cell.
    std::unique_lock<std::shared_mutex> list(m_listLock);
    std::lock_guard<std::mutex> hash(m_hashLock);
    RebuildHashIfDirtyLocked();
    if (m_hash.Find(cell) != nullptr)
        return nullptr;
    std::unique_ptr<GSECTION> s = MakeSection(cell, typeTag);
    if (!s)
        return nullptr;
    m_sections.push_back(s.get());
    if (m_hash.BucketCount() == 0)
        m_hashDirty = true;
    else
        m_hash.Insert(s.get());
    // The list holds plain pointers, so from here the ground owns the section until DeleteSection,
    // EnsureSectionType or Clear destroys it.
    return s.release();
}

// Swaps a section for one of another kind, keeping its content and list index. On success the old
// section is freed, so pointers to it must not be kept. If the new one cannot be made, the old one
// is returned with its old kind. Section listeners are not told of the swap.
GSECTION* Ground::EnsureSectionType(uint32_t cell, uint32_t typeTag)
{
    GSECTION* old = nullptr;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        old = FindByCellListLocked(cell);
    }
    if (old == nullptr)
        return AddSection(cell, typeTag);
    const uint32_t wanted = typeTag == GSECTION::kTagQuad ? GSECTION::kTagQuad : GSECTION::kTagClassic;
    if (old->GetTypeTag() == wanted)
        return old;
    std::unique_ptr<GSECTION> fresh = MakeSection(cell, wanted);
    if (!fresh)
        return old;
    // Filled before it enters the list, so no lookup finds it half copied.
    CopySectionContent(*fresh, *old);
    {
        std::unique_lock<std::shared_mutex> list(m_listLock);
        std::lock_guard<std::mutex> hash(m_hashLock);
        std::replace(m_sections.begin(), m_sections.end(), old, fresh.get());
        m_hashDirty = true;
        m_generation.fetch_add(1);
    }
    DestroySection(old);
    return fresh.release();
}

void Ground::CopySectionContent(GSECTION& target, GSECTION& source)
{
    WorldCoordinateSet positions;
    // The target's vertices lead the copy: each takes the source's height at the same place, and a
    // vertex that either section has no accessor for is skipped.
    target.CollectVertexCoordinates(target.GetSectionBox(), positions);
    for (const WorldCoordinate& p : positions) {
        GroundVertexAccessorRef to = target.GetVertexAccessorAt(p);
        GroundVertexAccessorRef from = source.GetVertexAccessorAt(p);
        if (!to || !from)
            continue;
        to->SetHeight(source.GetHeightAt(source.LocalX(p), source.LocalY(p)));
        // The two vertices may hold different numbers of layers; those beyond the smaller number
        // are not copied.
        const int layers = std::min(to->GetLayerCount(), from->GetLayerCount());
        for (int l = 0; l < layers; ++l) {
            to->SetLayerTexture(l, from->GetLayerTexture(l));
            to->SetLayerScale(l, from->GetLayerScale(l));
            to->SetLayerRotation(l, from->GetLayerRotation(l));
            to->SetLayerWeight(l, from->GetLayerWeight(l));
        }
    }
    for (int iy = 0; iy < GSECTION::kWaterSide; ++iy) {
        for (int ix = 0; ix < GSECTION::kWaterSide; ++ix) {
            float h = 0.0f;
            if (source.GetWaterHeight(ix, iy, h))
                target.SetWaterHeight(ix, iy, h);
        }
    }
}

void Ground::DestroySection(GSECTION* section)
{
    // Must come before the delete, since running work may still use the section.
    section->StopBackgroundWork();
    delete section;
}

void Ground::DeleteSection(GSECTION* section)
{
    if (section == nullptr)
        return;
    {
        std::unique_lock<std::shared_mutex> list(m_listLock);
        auto it = std::find(m_sections.begin(), m_sections.end(), section);
        // Only the pointer value is compared up to here, so a section no longer listed is turned
        // away without being read.
        if (it == m_sections.end())
            return;
        *it = nullptr;
        std::lock_guard<std::mutex> hash(m_hashLock);
        // The slot was set to null rather than erased, so the indices of the other sections stay
        // valid.
        m_hashDirty = true;
        m_generation.fetch_add(1);
    }
    // Copied: a listener told may remove itself (or another).
    std::vector<std::shared_ptr<const SectionListener>> listeners;
    {
        std::lock_guard<std::mutex> hold(m_listenerLock);
        for (const auto& [owner, listener] : m_sectionListeners)
            listeners.push_back(listener);
    }
    // No lock is held during the calls, so a listener may add or remove listeners. The shared
    // pointers keep a callable alive even if its entry is erased meanwhile.
    for (const auto& listener : listeners)
        (*listener)(*section);
    DestroySection(section);
}

void Ground::AddSectionListener(const void* owner, SectionListener listener)
{
    std::lock_guard<std::mutex> hold(m_listenerLock);
    // An empty listener removes the owner's entry, as RemoveSectionListener does.
    if (listener)
        m_sectionListeners[owner] = std::make_shared<const SectionListener>(std::move(listener));
    else
        m_sectionListeners.erase(owner);
}

void Ground::RemoveSectionListener(const void* owner)
{
    std::lock_guard<std::mutex> hold(m_listenerLock);
    m_sectionListeners.erase(owner);
}

GSECTION* Ground::GetSectionByIndex(uint32_t index)
{
    std::shared_lock<std::shared_mutex> list(m_listLock);
    // Null means either a free slot or an index past the end, so a walk over the indices cannot
    // stop at the first null.
    return index < m_sections.size() ? m_sections[index] : nullptr;
}

void Ground::UnloadAllSections()
{
    for (GSECTION* s : ListedSections())
        if (s->IsLoaded())
            s->Unload();
}

int32_t Ground::CountSections()
{
    std::shared_lock<std::shared_mutex> list(m_listLock);
    int32_t n = 0;
    for (GSECTION* s : m_sections)
        n += s != nullptr ? 1 : 0;
    return n;
}

CXStream* Ground::AcquireFileStream()
{
    // The thread that suspended the file holds its lock already.
    if (m_suspendedBy.load() == std::this_thread::get_id())
        return nullptr;
    // On success the lock stays held after the return. The same thread must hand the stream to
    // ReleaseFileStream, or every later user of the file waits.
    m_fileLock.lock();
    if (!m_stream) {
        m_fileLock.unlock();
        return nullptr;
    }
    return m_stream.get();
}

void Ground::ReleaseFileStream(CXStream* stream)
{
    if (stream != nullptr)
        m_fileLock.unlock();
}

void Ground::SetFileStream(std::unique_ptr<CXStream> stream)
{
    // Declared outside the locked block, so the previous stream is destroyed after the file lock
    // is released.
    std::unique_ptr<CXStream> old;
    {
        std::lock_guard<std::mutex> hold(m_fileLock);
        old = std::move(m_stream);
        m_stream = std::move(stream);
    }
}

bool Ground::TakeMinimapBuild(uint32_t frame)
{
    int64_t last = m_minimapFrame.load();
    // If another thread takes frame 7 first, the failed exchange loads 7 into last, the loop ends
    // and this caller gets false. The starting value -1 equals no unsigned frame number, so frame
    // 0 can be taken too.
    while (last != int64_t(frame)) {
        if (m_minimapFrame.compare_exchange_weak(last, int64_t(frame)))
            return true;
    }
    return false;
}

bool Ground::HasFileStream()
{
    std::lock_guard<std::mutex> hold(m_fileLock);
    return m_stream != nullptr;
}

void Ground::NoteSectionLoaded(GSECTION* section)
{
    std::lock_guard<std::mutex> hold(m_loadedLock);
    m_loaded.insert(section);
}

void Ground::NoteSectionUnloaded(GSECTION* section)
{
    std::lock_guard<std::mutex> hold(m_loadedLock);
    m_loaded.erase(section);
}

size_t Ground::LoadedSetSize()
{
    std::lock_guard<std::mutex> hold(m_loadedLock);
    return m_loaded.size();
}

bool Ground::IsLoaded(const GridRect& rect)
{
    auto corner = [](int32_t gx, int32_t gy) {
        // A cell is 36 grid steps of 20 m. The floor keeps negative steps in the right cell: -1
        // gives cell -1 and 700 m, where truncation would give cell 0.
        const int32_t cx = int32_t(std::floor(float(gx) / 36.0f));
        const int32_t cy = int32_t(std::floor(float(gy) / 36.0f));
        WorldCoordinate p(int16_t(cx), int16_t(cy), float(gx - 36 * cx) * 20.0f, float(gy - 36 * cy) * 20.0f, 0.0f);
        p.Normalise();
        return p;
    };
    const WorldCoordinate lo = corner(rect.minX, rect.minY);
    const WorldCoordinate hi = corner(rect.maxX, rect.maxY);
    if (std::abs(int(hi.cellX) - int(lo.cellX)) > 8 || std::abs(int(hi.cellY) - int(lo.cellY)) > 8) {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            Zel::LogWarning("Ground::IsLoaded> request has excessive dimensions. not loading.");
        return false;
    }
    GSECTION* last = nullptr;
    for (int cy = lo.cellY; cy <= hi.cellY; ++cy) {
        for (int cx = lo.cellX; cx <= hi.cellX; ++cx) {
            const uint32_t cell = PackedCellKey(int16_t(cx), int16_t(cy));
            GSECTION* s = nullptr;
            if (last != nullptr && last->Cell() == cell) {
                s = last;
            } else {
                std::shared_lock<std::shared_mutex> list(m_listLock);
                s = FindByCellListLocked(cell);
            }
            // A cell without a section has nothing to load, so it does not make the answer false.
            if (s == nullptr)
                continue;
            last = s;
            // Being asked for counts as use and restarts the wait before an idle unload.
            s->SetIdleTime(0.0f);
            if (!s->IsLoaded()) {
                // Only one load is requested per call, so the caller asks again until the answer
                // is true.
                s->RequestLoad();
                return false;
            }
        }
    }
    return true;
}

void Ground::UpdateLoadedSections(float elapsed)
{
    // The clock advances before the suspension test, so frame time goes on while loading is
    // suspended.
    if (elapsed > 0.0f)
        m_frameSeconds.store(m_frameSeconds.load() + double(elapsed));
    if (m_host.LoadingSuspended())
        return;
    std::vector<GSECTION*> loaded;
    {
        std::lock_guard<std::mutex> hold(m_loadedLock);
        // Copied so that the mutex is free during the updates; NoteSectionLoaded and
        // NoteSectionUnloaded take the same one.
        loaded.assign(m_loaded.begin(), m_loaded.end());
    }
    m_loadedCount.store(uint32_t(loaded.size()));
    if (m_host.DisplayFlag()) {
        for (GSECTION* s : loaded)
            s->Update(elapsed);
    }
    m_render->Update(double(CXClock::MonotonicMillis()) / 1000.0);
    GSECTION* idlest = nullptr;
    for (GSECTION* s : loaded) {
        // Sections shown or queued must stay, and a modified one holds edits that an unload could
        // drop.
        if (s->IsShownOrQueued() || s->IsModified())
            continue;
        if (idlest == nullptr || s->IdleTime() > idlest->IdleTime())
            idlest = s;
    }
    // With idle times of 70 and 90 seconds only the 90 is queued. While the idlest is still
    // pending, no other section is queued in its place.
    if (idlest != nullptr && idlest->IdleTime() > kIdleUnloadSeconds && !idlest->IsUnloadPending())
        idlest->QueueUnload();
}

void Ground::SetLegacyTextures(std::vector<KUID> kuids)
{
    std::lock_guard<std::mutex> hold(m_legacyLock);
    m_legacy = std::move(kuids);
}

uint8_t Ground::TranslateLegacySlot(GSECTION& section, uint8_t legacySlot)
{
    KUID kuid;
    {
        std::lock_guard<std::mutex> hold(m_legacyLock);
        if (legacySlot >= m_legacy.size())
            return 255;
        // Copied out so that the table's lock is released before the section is called.
        kuid = m_legacy[legacySlot];
    }
    return section.FindOrAddTextureSlot(kuid, 255);
}
