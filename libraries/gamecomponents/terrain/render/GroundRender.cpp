/*
 * Turns built ground batches into requests to the host and shares one material entry among the
 * passes that use the same texture. A pass submits itself when shown and withdraws when hidden,
 * under its material's lock or its own lock if it has none. The entry lists its linked passes, so
 * a change of texture variant can submit the shown ones again. GroundRenderClassic owns the
 * entries, checks their variants on Update and lends out a limited number of mesh builders. Locks
 * nest in one direction: the entry map, then an entry, then the active set.
 */
#include "render/GroundRender.h"

#include "kinds/SpecKinds.h"
#include "sections/GSECTION.h"
#include "specs/SpecOfType.h"
#include "system/CXRandomGenerator.h"

#include <algorithm>
#include <cstring>

const KUID DisplayPass::kPlainTexture(407571, 1003, 0);

// Only Texture passes can blend or take the material's texture; the other kinds use the plain
// texture and drop the blend flag.
DisplayPass::DisplayPass(GroundHost& host, GroundMaterialEntry* material, Kind kind, bool blend, int16_t cellX,
                         int16_t cellY, const void* area)
    : m_host(host), m_material(material), m_kind(kind), m_blend(kind == Kind::Texture && blend), m_cellX(cellX),
      m_cellY(cellY), m_area(area)
{
    if (kind == Kind::Texture && material)
        m_texture = material->Texture();
    else if (kind != Kind::Texture)
        m_texture = kPlainTexture;
}

DisplayPass::~DisplayPass()
{
    // A shown pass is kept alive by its request, so a pass normally gets
    // here hidden and unlinked, possibly on the stitched-mesh world's thread
    // after the ground (and its entries) are gone: then nothing else can
    // reach it and the entry is not touched.
    if (!m_linked && !m_submitted)
        return;
    if (m_material) {
        // RemovePass takes the material's lock itself, so it comes before the lock below.
        m_material->RemovePass(this);
        std::lock_guard<std::mutex> hold(m_material->m_lock);
        WithdrawLocked();
    } else {
        std::lock_guard<std::mutex> hold(m_ownLock);
        WithdrawLocked();
    }
}

void DisplayPass::SetData(const GroundAreaBatch& batch)
{
    m_vertices = batch.vertices;
    m_indices = batch.indices;
}

// The caller holds the material's lock, or m_ownLock for a pass without a material. A second call
// does nothing, so a pass has at most one request.
void DisplayPass::SubmitLocked()
{
    if (m_submitted)
        return;
    GroundPassRequest request;
    // The request holds a shared reference, so a pass must be owned by a shared_ptr before it is
    // shown.
    request.pass = shared_from_this();
    request.texture = m_texture;
    // The variant is fixed in the request, which is why SetVariant has to submit the pass again.
    request.variant = m_material ? m_material->m_variant : 0;
    request.blend = m_blend;
    request.grid = m_kind == Kind::Grid;
    request.wholeSection = m_kind == Kind::SectionTexture;
    request.cellX = m_cellX;
    request.cellY = m_cellY;
    request.area = m_area;
    m_request = m_host.SubmitGroundPass(request);
    m_submitted = true;
}

void DisplayPass::WithdrawLocked()
{
    if (!m_submitted)
        return;
    // The handle is copied out and the state cleared first, so the pass already counts as
    // withdrawn when the host is called. A zero handle has nothing to release.
    const uint64_t handle = m_request;
    m_request = 0;
    m_submitted = false;
    if (handle != 0)
        m_host.ReleaseStitchedMesh(handle);
}

void DisplayPass::Show()
{
    if (m_material) {
        {
            std::lock_guard<std::mutex> hold(m_material->m_lock);
            SubmitLocked();
        }
        // Called after the inner block has released m_lock, which AddPass takes again.
        m_material->AddPass(this);
        return;
    }
    std::lock_guard<std::mutex> hold(m_ownLock);
    SubmitLocked();
}

void DisplayPass::Hide()
{
    if (m_material) {
        {
            std::lock_guard<std::mutex> hold(m_material->m_lock);
            WithdrawLocked();
        }
        // Also outside the lock. Hiding a pass that is already hidden does nothing in either step.
        m_material->RemovePass(this);
        return;
    }
    std::lock_guard<std::mutex> hold(m_ownLock);
    WithdrawLocked();
}

bool DisplayPass::IsShown() const
{
    if (m_material) {
        std::lock_guard<std::mutex> hold(m_material->m_lock);
        return m_submitted;
    }
    std::lock_guard<std::mutex> hold(m_ownLock);
    return m_submitted;
}

uint8_t GroundMaterialEntry::Variant()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_variant;
}

void GroundMaterialEntry::AddPass(DisplayPass* pass)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The first pass makes the entry active. This calls into the renderer with the entry's lock
    // held, so SetActive must not need m_lock of the renderer, which Update holds while it locks
    // entries.
    if (m_opaque.empty() && m_blend.empty())
        m_render.SetActive(this, true);
    if (pass->m_linked)
        return;
    (pass->m_blend ? m_blend : m_opaque).push_front(pass);
    pass->m_linked = true;
}

void GroundMaterialEntry::RemovePass(DisplayPass* pass)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // An unlinked pass is ignored, so the entry is not reported inactive twice.
    if (!pass->m_linked)
        return;
    std::list<DisplayPass*>& list = pass->m_blend ? m_blend : m_opaque;
    list.remove(pass);
    pass->m_linked = false;
    if (m_opaque.empty() && m_blend.empty())
        m_render.SetActive(this, false);
}

size_t GroundMaterialEntry::PassCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_opaque.size() + m_blend.size();
}

bool GroundMaterialEntry::CheckDue(double now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nextCheck < now;
}

void GroundMaterialEntry::CheckVariant(double now, int16_t originCellX, int16_t originCellY)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Spread over time so that the entries do not all change in one frame.
        m_nextCheck = now + double(CXRandomFloat(10.0f, 11.0f));
    }
    // Outside the block above because SetVariant locks the entry again.
    SetVariant(m_render.Host().GroundTextureSeason(m_texture, originCellX, originCellY));
}

void GroundMaterialEntry::SetVariant(uint8_t variant)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // An unchanged variant costs no new requests.
    if (variant == m_variant)
        return;
    m_variant = variant;
    for (std::list<DisplayPass*>* list : {&m_opaque, &m_blend}) {
        for (DisplayPass* pass : *list) {
            // A linked pass may be withdrawn already, as Hide withdraws before it unlinks;
            // submitting it here would bring it back.
            if (!pass->m_submitted)
                continue;
            pass->WithdrawLocked();
            pass->SubmitLocked();
        }
    }
}

GroundRenderClassic::GroundRenderClassic(GroundHost& host,
                                         const std::function<const float*(uint8_t placement)>& placement)
    : m_host(host)
{
    // Without a placement source the transform table stays empty.
    if (!placement)
        return;
    // Each placement's 16 floats, rows first, copied whole (a Transform is
    // four rows of four floats, laid out as the source).
    static_assert(sizeof(GroundAreaMeshBuilder::Transform) == 16 * sizeof(float));
    static constexpr GroundAreaMeshBuilder::Transform kIdentity{
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    // Placements for which the source answers null keep the identity.
    m_transforms.assign(256, kIdentity);
    GroundAreaMeshBuilder::Transform* const transforms = m_transforms.data();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int p = 0; p < 256; ++p) {
        if (const float* m = placement(uint8_t(p)))
            std::memcpy(&transforms[p], m, sizeof(GroundAreaMeshBuilder::Transform));
    }
}

GroundRenderClassic::~GroundRenderClassic()
{
    // Entries refer back to this renderer, so they go while its members still exist.
    ClearEntries();
    m_builtIn = SpecReference();
}

const KUID GroundRenderClassic::kBuiltInTexture = KUID(-1, 710, 0);

void GroundRenderClassic::Init()
{
    SpecReference spec;
    GetSpecOfType<TextureSpec>(spec, kBuiltInTexture, 0);
    m_builtIn = spec;
}

// Null means that the slot draws nothing: slot 255, a slot without a texture, or a texture the
// host does not have. Otherwise sections that name the same texture get the same entry. The
// pointer stays valid until ClearEntries.
GroundMaterialEntry* GroundRenderClassic::GetMaterial(GSECTION& section, uint8_t slot)
{
    if (slot == 255)
        return nullptr;
    KUID texture;
    // The section and the host are asked before m_lock is taken, which keeps the lock short.
    if (!section.GetSlotKUID(slot, texture) || texture.IsNull() || !m_host.GroundTextureExists(texture))
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    // The lookup inserts an empty pointer for a new texture, which is filled just below.
    std::unique_ptr<GroundMaterialEntry>& entry = m_entries[texture];
    if (!entry)
        entry = std::make_unique<GroundMaterialEntry>(*this, texture);
    return entry.get();
}

GroundMaterialEntry* GroundRenderClassic::FindEntry(const KUID& texture)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_entries.find(texture);
    return it == m_entries.end() ? nullptr : it->second.get();
}

size_t GroundRenderClassic::EntryCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

size_t GroundRenderClassic::ActiveEntryCount()
{
    std::lock_guard<std::mutex> hold(m_activeLock);
    return m_active.size();
}

void GroundRenderClassic::SetActive(GroundMaterialEntry* entry, bool active)
{
    // The active set has its own lock because callers already hold an entry's lock.
    std::lock_guard<std::mutex> hold(m_activeLock);
    if (active)
        m_active.insert(entry);
    else
        m_active.erase(entry);
}

void GroundRenderClassic::Update(double nowSeconds)
{
    // No checks run while loading is suspended; entries that fall due meanwhile are checked by the
    // first Update afterwards.
    if (m_host.LoadingSuspended())
        return;
    const GroundViewState view = m_host.ViewState();
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [texture, entry] : m_entries) {
        if (entry->CheckDue(nowSeconds))
            entry->CheckVariant(nowSeconds, view.originCellX, view.originCellY);
    }
}

// Pointers from GetMaterial and FindEntry are dead after this. Builders still lent out are not
// affected: m_out keeps counting them, and they join the pool when released.
void GroundRenderClassic::ClearEntries()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_activeLock);
        m_active.clear();
    }
    std::lock_guard<std::mutex> pool(m_poolLock);
    m_pool.clear();
}

std::unique_ptr<GroundAreaMeshBuilder> GroundRenderClassic::AcquireBuilder()
{
    std::unique_lock<std::mutex> hold(m_poolLock);
    // Blocks the building thread until fewer than kMaxBuilders are lent out, so each acquired
    // builder must be released.
    m_poolFreed.wait(hold, [this] { return m_out < kMaxBuilders; });
    ++m_out;
    if (!m_pool.empty()) {
        std::unique_ptr<GroundAreaMeshBuilder> builder = std::move(m_pool.back());
        m_pool.pop_back();
        return builder;
    }
    return std::make_unique<GroundAreaMeshBuilder>();
}

void GroundRenderClassic::ReleaseBuilder(std::unique_ptr<GroundAreaMeshBuilder> builder)
{
    {
        std::lock_guard<std::mutex> hold(m_poolLock);
        // The check keeps the unsigned-looking case of an extra release from taking the count
        // below zero.
        if (m_out > 0)
            --m_out;
        // A null builder adds nothing to the pool but still frees its place.
        if (builder)
            m_pool.push_back(std::move(builder));
    }
    // One release frees one place, so waking one waiter is enough.
    m_poolFreed.notify_one();
}
