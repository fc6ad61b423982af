/*
 * Keeps the built levels of one ground area and decides which one draws. Update picks a level, has
 * it built on a worker if its slot is not ready, and switches to it in a later frame through
 * SetLevel, which hides the old passes and shows the new ones. The build gate admits one build or
 * rebuild of the area at a time, while the slot mutexes guard the passes of each level. Edits
 * arrive as dirty flags: a height edit rebuilds within the Update call, and a level edit discards
 * the built levels while a retired set of passes covers the gap.
 */
#include "render/GroundAreaDraw.h"

#include "ground/Ground.h"
#include "sections/GroundGridSection.h"

#include <algorithm>

GroundAreaDraw::GroundAreaDraw(GroundGridSection& section, GroundRenderClassic& render, int index)
    : m_section(section), m_render(render), m_index(index)
{
}

GroundAreaDraw::~GroundAreaDraw()
{
    // Queued builds capture this object, so they are cancelled before its levels are released.
    m_render.Host().CancelBackground(this, true);
    // A cancelled build leaves its gate taken; nothing runs for it any more.
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        m_gateHeld = false;
    }
    ReleaseAllLevels();
}

GroundArea& GroundAreaDraw::Area()
{
    return m_section.Area(m_index);
}

bool GroundAreaDraw::TakeBuildGate(bool wait)
{
    std::unique_lock<std::mutex> hold(m_gateLock);
    if (m_gateHeld && !wait)
        return false;
    // With the gate free this returns at once; the predicate also covers spurious wakeups.
    m_gateFreed.wait(hold, [this] { return !m_gateHeld; });
    m_gateHeld = true;
    return true;
}

void GroundAreaDraw::GiveBuildGate()
{
    {
        std::lock_guard<std::mutex> hold(m_gateLock);
        m_gateHeld = false;
    }
    // Notified after the mutex is released, so a woken waiter does not block on it straight away.
    m_gateFreed.notify_all();
}

bool GroundAreaDraw::IsBuilding()
{
    std::lock_guard<std::mutex> hold(m_gateLock);
    return m_gateHeld;
}

bool GroundAreaDraw::IsLevelInUse(int level, double now)
{
    // The gate belongs to the whole area, so a build of one level keeps the others in use too.
    if (IsBuilding())
        return true;
    if (level < 0 || level >= kLevels)
        return false;
    std::lock_guard<std::mutex> hold(m_slotLocks[level]);
    // Last used at 5.0, a level is still in use at 14.9 and free to go at 15.0.
    return now - m_slots[level].lastUse < kLevelKeepSeconds;
}

bool GroundAreaDraw::IsBuilt(int level)
{
    if (level < 0 || level >= kLevels)
        return false;
    std::lock_guard<std::mutex> hold(m_slotLocks[level]);
    return m_slots[level].built;
}

size_t GroundAreaDraw::PassCount(int level)
{
    if (level < 0 || level >= kLevels)
        return 0;
    std::lock_guard<std::mutex> hold(m_slotLocks[level]);
    return m_slots[level].passes.size() + (m_slots[level].grid ? 1u : 0u);
}

// The caller holds the lock that guards the slot. Passes are hidden before they are dropped
// because a shown pass is kept alive by its request and would go on drawing. lastUse is left as it
// was.
void GroundAreaDraw::ReleaseSlot(Slot& slot)
{
    for (const std::shared_ptr<DisplayPass>& pass : slot.passes)
        pass->Hide();
    if (slot.grid)
        slot.grid->Hide();
    slot.passes.clear();
    slot.grid.reset();
    slot.built = false;
    slot.shown = false;
}

void GroundAreaDraw::Update(double now)
{
    GroundArea& area = Area();
    if (area.DirtyFlags() & GroundArea::kDirtyNormals)
        m_section.RefreshAreaNormals(m_index);
    const int shown = m_shownLevel.load();
    const int level = m_section.ChooseAreaLevel(m_index, shown);
    // Read again, after the normals refresh and the level choice above.
    const uint32_t dirty = area.DirtyFlags();
    if (shown >= 0) {
        if (dirty & GroundArea::kDirtyHeights) {
            // Wait for what the stitched-mesh world still holds of this area.
            if (m_pending->load() < 1)
                RebuildNow(level);
        } else if ((dirty & GroundArea::kDirtyLevels) && m_render.Host().WaitingBackgroundTasks() == 0) {
            // The order matters: retiring moves the shown passes out of their slot and leaves no
            // level shown, so the reset that follows finds nothing of them to hide. Reset first,
            // and the area would vanish until its rebuild is done.
            RetireShownLevel(level, now);
            ResetLevels();
        }
    } else if (dirty != 0) {
        ResetLevels();
    }
    // Loaded again because the branches above may have changed the shown level or left none.
    const int nowShown = m_shownLevel.load();
    if (nowShown >= 0) {
        std::lock_guard<std::mutex> hold(m_slotLocks[nowShown]);
        m_slots[nowShown].lastUse = now;
    }
    if (level == nowShown || level < 0 || level >= kLevels)
        return;
    {
        // The wanted level is stamped before it is built, so IsLevelInUse does not report it idle
        // while it waits its turn.
        std::lock_guard<std::mutex> hold(m_slotLocks[level]);
        m_slots[level].lastUse = now;
    }
    if (!RequestBuild(level))
        return;
    // A throttled change is not lost: the level stays built and a later Update asks again.
    if (m_section.ThrottleAreaLevelChange(level))
        return;
    SetLevel(level);
}

// True means the level can be shown now. False covers a busy queue, a taken gate and a build that
// has just been queued; the caller simply asks again next frame. Level -1 needs no build.
bool GroundAreaDraw::RequestBuild(int level)
{
    if (level < 0)
        return true;
    // Ten waiting tasks still let a build in; eleven do not.
    if (m_render.Host().WaitingBackgroundTasks() > 10)
        return false;
    // Update must not stall the frame, so a gate already taken ends the request instead of being
    // waited for.
    if (!TakeBuildGate(false))
        return false;
    bool built = false;
    {
        std::lock_guard<std::mutex> hold(m_slotLocks[level]);
        built = m_slots[level].built;
    }
    // Any dirty flag makes even a built level stale, so it is queued again.
    if (built && Area().DirtyFlags() == 0) {
        GiveBuildGate();
        return true;
    }
    // The ticket gives the gate back when the build is dropped unrun.
    struct Ticket
    {
        GroundAreaDraw* draw;
        std::atomic<bool> ran{false};
        ~Ticket()
        {
            if (!ran.load())
                draw->GiveBuildGate();
        }
    };
    auto ticket = std::make_shared<Ticket>();
    ticket->draw = this;
    // The flag is set before the build starts, because from then on BuildTask gives the gate back.
    // The ticket is shared by the copies of the callable and acts when the last of them goes.
    if (!m_render.Host().RunInBackground(this, [this, level, ticket] {
            ticket->ran.store(true);
            BuildTask(level);
        }))
        GiveBuildGate();
    return false;
}

void GroundAreaDraw::CancelQueuedBuilds()
{
    m_render.Host().CancelBackground(this, false);
}

void GroundAreaDraw::BuildTask(int level)
{
    {
        std::lock_guard<std::mutex> hold(m_slotLocks[level]);
        BuildLevelLocked(level);
    }
    // Given back only after the slot mutex is released, so a rebuild waiting on the gate can lock
    // the slot at once.
    GiveBuildGate();
}

// The builder makes the mesh batches, the materials their slots name are looked up, and each pass
// the builder then forms becomes a DisplayPass in the slot. On failure the slot stays empty and
// not built, so a later request tries again.
bool GroundAreaDraw::BuildLevelLocked(int level)
{
    Slot& slot = m_slots[level];
    if (slot.built)
        ReleaseSlot(slot);
    const int mode = m_section.GetGround().AreaDisplayMode();
    std::unique_ptr<GroundAreaMeshBuilder> builder = m_render.AcquireBuilder();
    const bool ok = m_section.BuildAreaLevel(m_index, level, mode != 0, m_render.Transforms(), *builder);
    if (ok) {
        std::set<int32_t> used;
        // Batch keys carry the material slot: below kBlendBase the key is the slot, and from there
        // up to kGridBatch it is the slot plus kBlendBase. Both forms of one slot collapse into
        // one entry of the set; keys from kGridBatch on name no material.
        for (const auto& [batch, data] : builder->GetBatches()) {
            if (batch < GroundAreaMeshBuilder::kBlendBase)
                used.insert(batch);
            else if (batch < GroundAreaMeshBuilder::kGridBatch)
                used.insert(batch - GroundAreaMeshBuilder::kBlendBase);
        }
        std::map<int32_t, GroundMaterialEntry*> materials;
        // Remembers null results as well, so GetMaterial is asked once per slot in a build.
        const auto material = [&](int32_t s) {
            auto it = materials.find(s);
            if (it == materials.end())
                it = materials.emplace(s, m_render.GetMaterial(m_section, uint8_t(s))).first;
            return it->second;
        };
        const std::vector<GroundAreaMeshBuilder::Pass> passes =
            builder->MakePasses(used, [&](int32_t s) { return material(s) != nullptr; });
        for (const GroundAreaMeshBuilder::Pass& p : passes) {
            const DisplayPass::Kind kind = p.kind == GroundAreaMeshBuilder::Pass::kGrid ? DisplayPass::Kind::Grid
                                           : p.kind == GroundAreaMeshBuilder::Pass::kSectionTexture
                                               ? DisplayPass::Kind::SectionTexture
                                               : DisplayPass::Kind::Texture;
            auto pass = std::make_shared<DisplayPass>(m_render.Host(), material(p.slot), kind, p.blend,
                                                      m_section.CellX(), m_section.CellY(), this);
            // The data goes in before the pass is added, since adding it to a shown level submits
            // it at once.
            pass->SetData(*p.batch);
            AddPassLocked(pass, level);
        }
        slot.built = true;
    }
    // Reached on failure too; a builder that was kept would use up a place in the pool for good.
    m_render.ReleaseBuilder(std::move(builder));
    return ok;
}

// The caller holds the level's slot mutex. A pass is shown here only if its level is already the
// shown one and its kind fits the display mode; otherwise it is just stored until SetLevel shows
// it.
void GroundAreaDraw::AddPassLocked(const std::shared_ptr<DisplayPass>& pass, int level)
{
    Slot& slot = m_slots[level];
    const bool shown = m_shownLevel.load() == level;
    if (pass->GetKind() == DisplayPass::Kind::Grid) {
        if (slot.grid)
            slot.grid->Hide();
        slot.grid = pass;
        if (shown && m_displayMode.load() == 1) {
            pass->Show();
            QueueCompletion();
        }
        return;
    }
    // Each pass goes to the front, so the stored order is the reverse of the order they were
    // added.
    slot.passes.insert(slot.passes.begin(), pass);
    if (shown && m_displayMode.load() != 1) {
        pass->Show();
        QueueCompletion();
    }
}

void GroundAreaDraw::QueueCompletion()
{
    std::shared_ptr<std::atomic<int>> pending = m_pending;
    std::shared_ptr<std::atomic<int>> sectionPending = m_section.CompletionCounter();
    // Both counters rise before the completion is queued, so one that runs at once cannot take
    // them below zero.
    pending->fetch_add(1);
    sectionPending->fetch_add(1);
    m_render.Host().QueueGroundCompletion(this, [pending, sectionPending] {
        pending->fetch_sub(1);
        sectionPending->fetch_sub(1);
    });
}

void GroundAreaDraw::RebuildNow(int level)
{
    // Blocks the world thread until a build that holds the gate gives it back.
    TakeBuildGate(true);
    ResetLevels();
    if (level >= 0 && level < kLevels) {
        bool show = false;
        {
            std::lock_guard<std::mutex> hold(m_slotLocks[level]);
            if (!m_slots[level].built || Area().DirtyFlags() != 0)
                show = BuildLevelLocked(level) && m_shownLevel.load() < 0;
        }
        // SetLevel locks the slot mutex itself, so it runs outside the block above; std::mutex
        // cannot be locked twice by one thread.
        if (show)
            SetLevel(level);
    }
    GiveBuildGate();
}

void GroundAreaDraw::ResetLevels()
{
    // Nothing may be shown when the slots are emptied, or m_shownLevel would name a level without
    // passes.
    SetLevel(-1);
    Area().ClearDirty(GroundArea::kDirtyHeights | GroundArea::kDirtyNormals | GroundArea::kDirtyLevels);
    for (int k = 0; k < kLevels; ++k) {
        std::lock_guard<std::mutex> hold(m_slotLocks[k]);
        ReleaseSlot(m_slots[k]);
    }
}

void GroundAreaDraw::RetireShownLevel(int level, double now)
{
    if (m_shownLevel.load() < 0 && IsBuilt(level))
        SetLevel(level);
    const int shown = m_shownLevel.load();
    if (shown < 0)
        return;
    std::lock_guard<std::mutex> hold(m_slotLocks[shown]);
    Slot& slot = m_slots[shown];
    if (!slot.built)
        return;
    // There is room for one retired set, so an older one goes first.
    DropRetiredLevel();
    // Only texture passes go on drawing after retirement; the grid does not.
    if (slot.grid)
        slot.grid->Hide();
    {
        std::lock_guard<std::mutex> retired(m_retiredLock);
        m_retired = std::move(slot);
        m_retired.lastUse = now;
    }
    // The moved-from slot still has its built flag set, so it is replaced by a fresh one.
    slot = Slot();
    // Stored directly, because SetLevel(-1) would drop the set that was just retired.
    m_shownLevel.store(-1);
}

void GroundAreaDraw::DropRetiredLevel()
{
    std::lock_guard<std::mutex> hold(m_retiredLock);
    ReleaseSlot(m_retired);
}

void GroundAreaDraw::SetLevel(int level)
{
    const int mode = m_section.GetGround().AreaDisplayMode() == 0 ? 0 : 1;
    const int shown = m_shownLevel.load();
    // With level and mode unchanged nothing is touched, not even the retired set. ResetLevels
    // depends on this after a retirement, when the shown level is already -1.
    if (level == shown && mode == m_displayMode.load())
        return;
    if (shown >= 0) {
        std::lock_guard<std::mutex> hold(m_slotLocks[shown]);
        m_slots[shown].shown = false;
    }
    bool changed = false;
    if (mode != m_displayMode.load()) {
        if (m_displayMode.load() != 1 && shown >= 0) {
            std::lock_guard<std::mutex> hold(m_slotLocks[shown]);
            for (const std::shared_ptr<DisplayPass>& pass : m_slots[shown].passes)
                pass->Hide();
        }
        m_displayMode.store(mode);
        if (mode == 0) {
            // Leaving grid mode drops the grids of all levels, not only the shown one.
            for (int k = 0; k < kLevels; ++k) {
                std::lock_guard<std::mutex> hold(m_slotLocks[k]);
                if (m_slots[k].grid) {
                    m_slots[k].grid->Hide();
                    m_slots[k].grid.reset();
                }
            }
        }
        changed = true;
    }
    if (level != shown || changed) {
        // The retired set goes in the same call that shows its replacement.
        DropRetiredLevel();
        if (mode == 1) {
            if (shown >= 0) {
                std::lock_guard<std::mutex> hold(m_slotLocks[shown]);
                if (m_slots[shown].grid)
                    m_slots[shown].grid->Hide();
            }
            m_shownLevel.store(level);
            if (level >= 0) {
                std::lock_guard<std::mutex> hold(m_slotLocks[level]);
                if (m_slots[level].grid) {
                    m_slots[level].grid->Show();
                    QueueCompletion();
                }
            }
        } else {
            if (shown >= 0) {
                std::lock_guard<std::mutex> hold(m_slotLocks[shown]);
                for (const std::shared_ptr<DisplayPass>& pass : m_slots[shown].passes)
                    pass->Hide();
            }
            // Stored before the slot is locked: a build in progress on that slot either reads the
            // new level and shows its passes itself, or has stored them by the time the loop below
            // gets the lock. Showing a pass twice is harmless.
            m_shownLevel.store(level);
            if (level >= 0) {
                std::lock_guard<std::mutex> hold(m_slotLocks[level]);
                for (const std::shared_ptr<DisplayPass>& pass : m_slots[level].passes)
                    pass->Show();
                // One completion stands for the whole level here, while AddPassLocked queues one
                // per pass.
                QueueCompletion();
            }
        }
    }
    const int now = m_shownLevel.load();
    if (now >= 0) {
        std::lock_guard<std::mutex> hold(m_slotLocks[now]);
        m_slots[now].shown = true;
    }
}

void GroundAreaDraw::ReleaseLevel(int level)
{
    if (level < 0 || level >= kLevels)
        return;
    // Switched off before the lock below is taken, as SetLevel locks this same slot.
    if (level == m_shownLevel.load())
        SetLevel(-1);
    std::lock_guard<std::mutex> hold(m_slotLocks[level]);
    ReleaseSlot(m_slots[level]);
}

void GroundAreaDraw::ReleaseAllLevels()
{
    SetLevel(-1);
    for (int k = 0; k < kLevels; ++k)
        ReleaseLevel(k);
    // SetLevel(-1) returns early when no level is shown, so the retired set is dropped here
    // explicitly.
    DropRetiredLevel();
}
