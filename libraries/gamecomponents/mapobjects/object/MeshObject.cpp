/*
 * Turns a spec's mesh table into live instances and keeps them in step with visibility, detail
 * level, season, night, fades, animation and placement. Meshes are first marked as wanted and are
 * made only while a lock bit is held; later changes go through CreateMeshInstance and
 * ReleaseMeshInstance, which take attached meshes along. RunLODUpdate and UpdateTime are the
 * recurring entries, for which the object puts itself on the cull's updater lists. In a stitched
 * world, showing and destroying can wait for a completion, so flags on each instance record what
 * is still to come and are checked again when it arrives.
 */
#include "MeshObject.h"

#include "DefaultLODTable.h"
#include "MeshObjectScript.h"
#include "context/HolvarScriptContext.h"
#include "HolvarMeshCollisionData.h"
#include "animation/AnimationCache.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "renderables/W2AttachmentPointAnimated.h"
#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"
#include "results/VoskLogContext.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitched/StitchedMeshSink.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>
#include <algorithm>
#include <cstring>
#include <string>

namespace MeshObjectLocal
{

// Actor identifiers are unique in the process and never 0.
std::atomic<uint64_t> g_nextActorId{0};

// The id is the counter's value after the increment, so the first one is 1. The loop draws again
// if the counter ever wraps to 0, because m_actorId uses 0 for "no actor".
uint64_t NextActorId()
{
    uint64_t id = 0;
    while (id == 0)
        id = g_nextActorId.fetch_add(1) + 1;
    return id;
}

// Guards SetMeshVisible against loops between meshes (world thread only).
thread_local int g_visibleNesting = 0;

Zel::Vector3 Add(const Zel::Vector3& a, const Zel::Vector3& b) { return Zel::Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }

std::string Description(const MeshObjectSpecMixin* spec)
{
    if (!spec)
        return "<null-spec>";
    const CXString text = spec->GetOwnerSpec().GetDescription();
    return std::string(text.View());
}

void LogToCurrent(int32_t level, const std::string& text)
{
    VoskLogContext::LogToCurrent(level, text.c_str(), KUID::Null());
}

// The stitched-mesh world deletes a completion once the changes queued
// before it are visible; the deletion shows or destroys the instance.
class MeshObjectCompletion final : public StitchedMeshCompletionRequest
{
public:
    MeshObjectCompletion(MeshObject* object, uint32_t index, MeshObject::CompletionAction action)
        : m_object(object), m_index(index), m_action(action)
    {
        owner = object;
    }
    // The object is reached through a safe pointer, so a completion that is deleted after its mesh
    // object does nothing.
    ~MeshObjectCompletion() override
    {
        if (MeshObject* object = m_object.Get())
            object->RunCompletion(m_index, m_action);
    }

private:
    CXSafePointer<MeshObject> m_object;
    uint32_t m_index;
    MeshObject::CompletionAction m_action;
};

// The multiplicative congruential step 16807 s mod (2^32 - 1), exact.
uint32_t NextLehmer(uint32_t s) { return uint32_t((uint64_t(s) * 16807u) % 4294967295u); }

// The scale of assets up to build 3.3: a shift-register value seeded by the placement.
uint32_t LegacyScaleValue(int32_t seed)
{
    // The result decides how large a placed mesh is drawn. The order and number of the draws below
    // are part of it: one draw more or less would resize what already stands in a world.
    uint32_t s = uint32_t(seed);
    uint32_t first[100];
    for (uint32_t& word : first) {
        s = NextLehmer(s);
        word = s;
    }
    s = NextLehmer(s);
    uint32_t second[110];
    for (uint32_t& word : second) {
        // s / 2^32 * 99 gives an index from 0 to 98: s = 2^31 gives 49.5 and picks word 49. The
        // word taken is replaced by a fresh draw, which shuffles the sequence.
        const uint32_t at = uint32_t(double(s) * (1.0 / 4294967296.0) * 99.0);
        word = first[at];
        s = NextLehmer(s);
        first[at] = s;
    }
    for (uint32_t& word : second) {
        s = NextLehmer(s);
        // About three draws in four exceed 2^30, so about that share of the words gets its top bit
        // set.
        if (s > (1u << 30))
            word |= 0x80000000u;
    }
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t bit = 0x80000000u;
    // Fifteen words, at 3, 10 and so on up to 101, get a staircase of bits: the first has bit 31
    // set, the second has bit 31 cleared and bit 30 set, and so on. Their leading bits differ, so
    // these words are linearly independent.
    for (int k = 0; k < 15; ++k) {
        uint32_t& word = second[7 * k + 3];
        word = (word & mask) | bit;
        mask >>= 1;
        bit >>= 1;
    }
    // This is a single output of the register, from words 0 and 103, which is why 110 words are
    // enough.
    return second[103] ^ second[0];
}

} // namespace MeshObjectLocal

using namespace MeshObjectLocal;

// Copies the table's defaults into one instance for each entry and sizes the effect records; no
// mesh is created yet. Without a usable spec the instance list stays empty, Entry returns null for
// any index, and the methods that go through it do nothing.
MeshObject::MeshObject(SpecReference spec, MeshObjectWorld* world, bool stitched)
    : m_specRef(std::move(spec)), m_world(world)
{
    m_spec = MeshObjectSpecMixin::Of(m_specRef);
    if (stitched)
        m_state |= kStitched;
    if (!m_spec)
        return;
    m_spec->LinkMeshes();
    m_instances.resize(m_spec->GetMeshCount());
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const MeshTableEntry& e = *m_spec->GetEntry(i);
        MeshInstance& m = m_instances[i];
        m.defaultOpacity = e.opacity;
        m.position = Zel::Vector3{e.position[0], e.position[1], e.position[2]};
        m.orientation = Zel::Quaternion{e.orientation[0], e.orientation[1], e.orientation[2], e.orientation[3]};
        // Just these two table flags carry over. The flags for wanted, shown and created start
        // clear and are set by the methods below.
        m.flags = uint8_t((e.HasFlag(MeshTableEntry::kAutoCreate) ? MeshInstance::kAutoCreate : 0) |
                          (e.HasFlag(MeshTableEntry::kHasEffects) ? MeshInstance::kHasEffects : 0));
        m.animationFlags = e.HasFlag(MeshTableEntry::kCriticalAnimation) ? MeshInstance::kCriticalAnimation : 0;
        if (e.animationFile.Length()) {
            m.animation = std::make_unique<MeshInstance::MeshAnimation>();
            m.animation->loopSpeed = e.animationLoopSpeed;
        }
    }
    // The records of each effect kind are indexed as the spec numbers that kind, so record i here
    // belongs to effect i there.
    m_coronas.resize(m_spec->GetEffectCount(MeshTableEntry::kEffectCorona));
    for (uint32_t i = 0; i < m_coronas.size(); ++i)
        if (const MeshCoronaEffect* corona = m_spec->GetCoronaEffect(i))
            m_coronas[i].texture = corona->texture;
    m_nameTexts.resize(m_spec->GetEffectCount(MeshTableEntry::kEffectName));
    for (uint32_t i = 0; i < m_nameTexts.size(); ++i)
        if (const MeshNameEffect* name = m_spec->GetNameEffect(i))
            m_nameTexts[i].value = name->text;
    for (uint32_t i = 0; i < m_spec->GetEffectCount(MeshTableEntry::kEffectAnimation); ++i)
        m_effectAnimations.push_back(std::make_unique<EffectAnimationRecord>());
    m_textureReplacements.resize(m_spec->GetEffectCount(MeshTableEntry::kEffectTextureReplacement));
    m_fxAttachments.resize(m_spec->GetEffectCount(MeshTableEntry::kEffectAttachment));
    for (uint32_t i = 0; i < m_fxAttachments.size(); ++i) {
        const MeshAttachmentEffect* entry = m_spec->GetAttachmentEffect(i);
        // An attachment marked plannerOnly gets its child only in a world whose editor flag is
        // set.
        if (!entry || !entry->attachedSpec || (entry->plannerOnly && !(m_world && m_world->editor)))
            continue;
        m_fxAttachments[i] = MakeFXChild(entry->attachedSpec);
    }
    const Zel::PString datum("datum");
    for (uint32_t i = 0; i < m_spec->GetEffectCount(MeshTableEntry::kEffectName); ++i)
        if (const MeshNameEffect* name = m_spec->GetNameEffect(i); name && name->name == datum)
            m_state |= kDatumNameText;
}

namespace MeshObjectLocal
{
std::atomic<MeshObject::DestroyHook> g_destroyHook{nullptr};
} // namespace MeshObjectLocal

// One hook serves the whole process: a second call replaces the first, and null switches it off.
void MeshObject::SetDestroyHook(DestroyHook hook) { MeshObjectLocal::g_destroyHook.store(hook); }

// The order matters. The script, the hook and the owner are dealt with while the instances are
// still whole. The safe pointers are cleared next, so that a completion deleted during the
// teardown no longer reaches this object, and only then do the meshes go.
MeshObject::~MeshObject()
{
    // Its script goes first: no script call reaches an object half gone.
    m_script.reset();
    if (DestroyHook hook = MeshObjectLocal::g_destroyHook.load())
        hook(this);
    // Going with its meshes made: the owner lets go of what followed them.
    if (m_owner && (m_state & kCreated))
        m_owner->OnMeshesDestroyed(*this);
    ClearSafePointers();
    DestroyMeshInstances();
    RemoveFromCull();
    // RemoveFromCull leaves the time updater alone; if it stayed registered, the cull would go on
    // to update a destroyed object.
    if (m_world && m_world->cull)
        m_world->cull->RemoveTimeUpdater(this);
}

// Makes the script object at most once. The result is false without a script context or a spec,
// when a script exists already, and for an embedded object.
bool MeshObject::JoinScripts(SpecReference scriptSpec)
{
    HolvarScriptContext* context = m_world ? m_world->scripts : nullptr;
    if (!context || !m_spec || m_script || (m_ownerFlags & kEmbedded))
        return false;
    m_script = std::make_unique<MeshObjectScript>(*this, context, std::move(scriptSpec));
    return true;
}

void MeshObject::CompleteScriptInit()
{
    if (m_script)
        m_script->GetScriptContext()->FinishClient(m_script.get());
}

// At most one receiver gets the event: the object's own script, else the owner if this object is
// embedded in it, else the lender. An owner that does not embed the object is passed over in
// favour of the lender.
void MeshObject::PostAnimationEvent(uint32_t kind, const Zel::PString& name)
{
    if (m_script)
        m_script->PostAnimationEvent(name);
    else if (m_owner && (m_ownerFlags & kEmbedded))
        m_owner->OnOwnerAnimationEvent(*this, kind, name);
    else if (m_lender)
        m_lender->OnOwnerAnimationEvent(*this, kind, name);
}

// This is the bounds check the index methods rely on: null without a spec and for an index past
// the instances, which includes any index once DestroyMeshInstances has cleared the list.
const MeshTableEntry* MeshObject::Entry(uint32_t index) const
{
    return m_spec && index < m_instances.size() ? m_spec->GetEntry(index) : nullptr;
}

void MeshObject::BeginChange()
{
    // m_changing is a flag and not a counter. Repeated calls give one OnMeshesChanging, and the
    // first EndChange closes the change however many times it was begun.
    if (!m_changing) {
        m_changing = 1;
        OnMeshesChanging();
    }
}

void MeshObject::EndChange()
{
    if (m_changing) {
        m_changing = 0;
        OnMeshesChanged();
    }
}

// ---- Locks and creation ---------------------------------------------------

void MeshObject::LockMeshes(uint32_t bits)
{
    // Each bit is a separate reason to keep the meshes. After LockMeshes(1) and LockMeshes(2) they
    // are created once, and they stay until UnlockMeshes has cleared both bits.
    const uint32_t before = m_lockMask;
    m_lockMask |= bits;
    if ((before == 0 && m_lockMask == 0) || (m_state & kCreated))
        return;
    if (m_lockMask == 0)
        return;
    // The scope names the asset for anything logged while its meshes are being made.
    const std::string title = "MeshObject::LockMeshes> " + Description(m_spec);
    VoskLogContext scope(CXString(title.c_str()), m_spec ? m_spec->GetKUID() : KUID::Null());
    CreateMeshes();
}

void MeshObject::UnlockMeshes(uint32_t bits)
{
    m_lockMask &= ~bits;
    if (m_lockMask == 0 && (m_state & kCreated))
        DestroyMeshes();
}

// Locks at once when the meshes are loaded. Otherwise the wish is kept in kLockPending and the
// object joins the LOD updaters, so that RunLODUpdate takes the lock when loading is done. Without
// a spec there is nothing to wait for.
void MeshObject::RequestMeshes()
{
    if (!m_spec) {
        LockMeshes(1);
        return;
    }
    if (m_world && m_world->Now() >= m_nextRefreshTime)
        RefreshEnvironment();
    if (!AreMeshesLoaded()) {
        m_ownerFlags |= kLockPending;
        if (m_world && m_world->cull)
            m_world->cull->AddLODUpdater(this);
        return;
    }
    LockMeshes(1);
}

bool MeshObject::AreMeshesLoaded()
{
    if (!m_spec)
        return true;
    if (m_world && m_world->Now() >= m_nextRefreshTime)
        RefreshEnvironment();
    bool loaded = true;
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const MeshTableEntry& e = *m_spec->GetEntry(i);
        // A mesh of another season does not hold the object back; the value for all seasons, on
        // either side, matches any season.
        if (e.season != kAllSeasons && m_season != kAllSeasons && e.season != m_season)
            continue;
        // Every missing load is requested: a plug-in's mesh for this object.
        const bool ready = m_spec->IsMeshReady(i);
        if (!ready && !e.renderPlugin.IsNull())
            RequestRenderPluginMesh(i);
        loaded = ready && loaded;
    }
    return loaded;
}

void MeshObject::CreateMeshes()
{
    // Set before the loops, because CreateMeshInstance does no more than mark a mesh as wanted
    // while this bit is clear.
    m_state |= kCreated;
    if (!m_spec)
        return;
    // Each entry's resource is counted as used, whether its mesh is wanted or not. DestroyMeshes
    // takes the same count back, so the two loops have to cover the same entries.
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        m_spec->GetEntry(i)->resource.AddUse(1);
    // Only meshes without a parent are started here. CreateMeshInstance goes on to the wanted
    // meshes attached to each, when the parent they hang from is there.
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        if (m_instances[i].Has(MeshInstance::kWanted) && m_spec->GetEntry(i)->attachmentParent < 0)
            CreateMeshInstance(i);
    // The actor is made once for the whole object and only for a spec with particle collisions.
    // The pose it was made with is kept so that UpdatePlacement can tell whether it has to move.
    if (m_actorId == 0 && m_spec->HasParticleCollisions() && m_world && m_world->physics) {
        m_actorId = NextActorId();
        m_actorPosition = GetWorldPosition();
        m_actorOrientation = GetWorldOrientation();
        const std::string description = Description(m_spec);
        m_world->physics->CreateActor(m_actorId, m_spec->GetCollisionData(), m_actorPosition, m_actorOrientation,
                                      Zel::Vector3{1, 1, 1}, IsDynamic(), description.c_str(), -1);
    }
    if (m_owner)
        m_owner->OnMeshesCreated(*this);
}

void MeshObject::DestroyMeshes()
{
    if (m_owner && (m_state & kCreated))
        m_owner->OnMeshesDestroyed(*this);
    // Cleared before the releases below: DestroyMeshInstance spares a mesh that is still wanted as
    // long as this bit is set, and these meshes do stay wanted.
    m_state &= uint8_t(~kCreated);
    if (m_actorId != 0) {
        if (m_world && m_world->physics)
            m_world->physics->ReleaseActor(m_actorId);
        m_actorId = 0;
    }
    if (m_spec)
        for (uint32_t i = 0; i < m_instances.size(); ++i)
            m_spec->GetEntry(i)->resource.AddUse(-1);
    // keepWanted is true, so the next lock makes the same meshes again.
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        ReleaseMeshInstance(i, true, false);
    EndChange();
}

// Ends the instances for good. The calls are forced, so nothing waits for a completion, and the
// wish for each mesh is dropped as well. The effects, the players and the cull entries go before
// the list is cleared, since Entry finds nothing afterwards.
void MeshObject::DestroyMeshInstances()
{
    for (uint32_t i = uint32_t(m_instances.size()); i-- > 0;) {
        MeshInstance& m = m_instances[i];
        m.Set(MeshInstance::kWanted, false);
        m.Set(MeshInstance::kDestroyPending, true);
        ReleaseStitchedHandle(m);
        for (uint32_t c = 0; c < m_instances.size(); ++c)
            if (c != i && Entry(c)->attachmentParent == int32_t(i))
                ReleaseMeshInstance(c, false, true);
        DestroyMeshInstance(i, true);
    }
    DestroyEffects();
    for (MeshInstance& m : m_instances)
        m.animation.reset();
    if (m_world && m_world->cull) {
        m_world->cull->RemoveLODUpdater(this);
        m_world->cull->RemoveVisibleMeshObject(this);
    }
    m_instances.clear();
    DeleteNamedChildren();
}

// Attached meshes are left out because SetMeshVisible shows the auto-created meshes that hang from
// the one it shows.
void MeshObject::ShowAutoCreateMeshes()
{
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const MeshInstance& m = m_instances[i];
        if (m.Has(MeshInstance::kAutoCreate) && !m.renderable && Entry(i)->attachmentParent < 0)
            SetMeshVisible(i, true, 0.0f);
    }
}

// Hands the question to the nearest mesh object above, which does the same in turn; with none
// above, the answer is false.
bool MeshObject::IsDynamic() const
{
    for (W2AttachmentPoint* p = GetParent(); p; p = p->GetParent())
        if (const auto* object = dynamic_cast<const MeshObject*>(p))
            return object->IsDynamic();
    return false;
}

// ---- Cull updates ---------------------------------------------------------

bool MeshObject::RunLODUpdate()
{
    if (!m_spec)
        return true;
    if (m_world && m_world->Now() >= m_nextRefreshTime)
        RefreshEnvironment();
    // While meshes are loading the update stops here with false, and nothing below has run, so the
    // next call starts over.
    if (!AreMeshesLoaded())
        return false;
    if (m_ownerFlags & kLockPending) {
        m_ownerFlags &= uint8_t(~kLockPending);
        LockMeshes(1);
    }
    // An object with kKeepLocked gets lock bit 1 back at each update if something has cleared it.
    if ((m_ownerFlags & kKeepLocked) && !(m_lockMask & 1u))
        LockMeshes(1);
    // The level stays as it is while a stitched request is under way, since a new level would
    // release the copies being built.
    if (!(m_ownerFlags & kNoDistanceLOD) && AreStitchedRequestsDone())
        DistanceLODSelection();
    if (IsStitched() && m_world && m_world->stitched) {
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            const MeshInstance& m = m_instances[i];
            // CreateMeshInstance only flags a stitched mesh as created. Its request goes out here,
            // when the meshes are loaded, for each instance that has no handle yet.
            if (Entry(i)->HasFlag(MeshTableEntry::kStitchable) && m.stitchedHandle == 0 && m.Has(MeshInstance::kCreated) &&
                IsMeshWanted(i))
                SendStitchedRequest(i);
        }
    }
    if (m_world && m_world->cull) {
        // Walks the attached points with its own stack. A mesh object new to the cull is
        // registered and updated at once; its own update looks after what hangs below it, so the
        // walk does not descend there.
        std::vector<W2AttachmentPoint*> pending(GetChildren().begin(), GetChildren().end());
        while (!pending.empty()) {
            W2AttachmentPoint* child = pending.back();
            pending.pop_back();
            auto* object = dynamic_cast<MeshObject*>(child);
            if (object && !m_world->cull->HasLODUpdater(object)) {
                m_world->cull->AddLODUpdater(object);
                m_world->cull->AddVisibleMeshObject(object);
                object->RunLODUpdate();
                continue;
            }
            pending.insert(pending.end(), child->GetChildren().begin(), child->GetChildren().end());
        }
    }
    EndChange();
    return true;
}

bool MeshObject::AreStitchedRequestsDone() const
{
    // Without a world, or without its query, the requests count as done, so placement and level
    // changes are not held up.
    if (!m_world || !m_world->isStitchedRequestDone)
        return true;
    for (const MeshInstance& m : m_instances)
        if (m.stitchedHandle != 0 && !m_world->isStitchedRequestDone(m.stitchedHandle))
            return false;
    return true;
}

float MeshObject::GetCameraDistance() const
{
    if (!m_world)
        return 0.0f;
    const WorldCoordinate& c = m_world->camera;
    const float cx = c.x + float(int32_t(c.cellX) - m_world->renderOriginX) * WorldCoordinate::kCellSize;
    const float cy = c.y + float(int32_t(c.cellY) - m_world->renderOriginY) * WorldCoordinate::kCellSize;
    const Zel::Vector3& p = GetWorldPosition();
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    // Height counts for half: a camera 30 to the side and 80 above gives sqrt(30^2 + 40^2) = 50.
    // The camera's cell was brought into render space above, so both points share one origin.
    const float dz = (p.z - c.z) * 0.5f;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

uint32_t MeshObject::GetLODForDistance(float distance) const
{
    if (!m_spec)
        return 0;
    const float* h = m_spec->GetOrientedBox().halfExtents;
    // The size is the box's half diagonal: half extents of 2, 3 and 6 give 7.
    const float size = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const int32_t levels = m_spec->GetMeshDetailLevelCount();
    const int32_t detail = m_world ? m_world->sceneryDetail : 1;
    return ChooseDefaultLOD(uint32_t(levels < 1 ? 1 : levels), distance, size, detail);
}

void MeshObject::DistanceLODSelection()
{
    if (!m_spec || m_spec->GetMeshDetailLevelCount() <= 1)
        return;
    const uint32_t d = GetLODForDistance(GetCameraDistance());
    // m is the level chosen at distance 0. With m = 1, a d of 2 sets level 2; a d of 0 brings a
    // current level 3 down to 1 and leaves a current level 1 alone.
    const uint32_t m = GetLODForDistance(0.0f);
    if (d >= m)
        SetLODLevel(uint8_t(d));
    else if (m < m_lodLevel)
        SetLODLevel(uint8_t(m));
}

bool MeshObject::HasSeasonSelector() const
{
    return m_spec && m_spec->HasSeasonSelector();
}

int32_t MeshObject::GetLODCount() const
{
    // This is the highest level's index and not the number of levels: three levels give 2, and no
    // spec gives 0.
    return m_spec ? m_spec->GetMeshDetailLevelCount() - 1 : 0;
}

// For a season change only that season's entries are looked at and nothing is released, as
// SetSeason has already released the old ones. For a level change each entry is either created or
// released.
void MeshObject::ReevaluateInstances(bool onlySeason, uint8_t season)
{
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        if (onlySeason && Entry(i)->season != season)
            continue;
        if (IsMeshWanted(i))
            CreateMeshInstance(i);
        else if (!onlySeason)
            ReleaseMeshInstance(i, true, false);
    }
}

void MeshObject::SetLODLevel(uint8_t level)
{
    if (!m_spec)
        return;
    // A level past the end is cut to the last: 5 becomes 2 when there are three levels. The two
    // special values pass unchanged.
    const int32_t count = m_spec->GetMeshDetailLevelCount();
    if (level != kNoClamp && level != kAllLevels && int32_t(level) >= count)
        level = uint8_t(count > 0 ? count - 1 : 0);
    if (level == m_lodLevel)
        return;
    m_lodLevel = level;
    // Before the meshes exist the level is only stored; CreateMeshInstance checks it when they are
    // made.
    if (m_state & kCreated)
        ReevaluateInstances(false, 0);
    EndChange();
}

void MeshObject::SetSeason(uint8_t season)
{
    if (!m_spec || season == m_season)
        return;
    // The new season is in place before the old season's meshes go: a mesh
    // released at once must not find itself still wanted and stay.
    const uint8_t old = m_season;
    m_season = season;
    if (m_state & kCreated)
        for (uint32_t i = 0; i < m_instances.size(); ++i)
            if (Entry(i)->season == old)
                ReleaseMeshInstance(i, true, false);
    if (m_state & kCreated)
        ReevaluateInstances(true, season);
    EndChange();
}

// ---- Environment -----------------------------------------------------------

void MeshObject::RefreshEnvironment()
{
    const double now = m_world ? m_world->Now() : 0.0;
    // The random part spreads the refreshes, so objects that were refreshed together drift apart
    // instead of all doing the work in one step.
    m_nextRefreshTime = now + 10.0 + (m_world ? m_world->Random() : 0.5);
    if (!m_spec)
        return;
    if (m_owner && m_spec->HasSeasonSelector()) {
        WorldCoordinate at = m_owner->GetOwnerPlacement();
        const float base = m_world ? m_world->baseAltitude : 0.0f;
        SetSeason(m_spec->GetSeasonSelector().Evaluate(m_world ? m_world->season : 0.0f,
                                                       m_world ? m_world->snowLine : 3.4e38f, at.z + base));
    }
    // The choice follows from the placement, so repeating it at each refresh gives the same mesh
    // until the place, the season or the level changes.
    if (m_spec->IsRandomMesh())
        SetMesh(RandomMeshIndex(), 0.0f);
    const uint8_t mode = m_spec->GetNightMode();
    // With the top bit set in the mode, the time of day is not looked at and the night state stays
    // as it is.
    if (mode & 0x80)
        return;
    float lower = 0.0f;
    float upper = 0.0f;
    const Zel::Vector3& p = GetLocalPosition();
    switch (mode) {
    case 0:
        lower = 0.2f;
        upper = 0.75f;
        break;
    case MeshObjectSpecMixin::kNightHome: {
        // Each home gets bounds of its own from its local position, the lower from 0.15 to 0.30
        // and the upper from 0.40 to 0.65. At x = 1, y = 0, a is (510 & 255) / 255 = 0.996 and b
        // is 1, so night lies between 0.30 and 0.649.
        const float a = float(uint32_t(int32_t((2.0f * p.x + p.y) * 255.0f)) & 0xFFu) / 255.0f;
        const float b = float(uint32_t(int32_t((0.5f * p.y + p.x) * 255.0f)) & 0xFFu) / 255.0f;
        upper = 0.4f + 0.25f * a;
        lower = 0.15f + 0.15f * b;
        break;
    }
    case MeshObjectSpecMixin::kNightConstant:
        // Any time of day from 0 to 1 lies within these bounds, so it counts as night at each
        // hour.
        lower = -1.0f;
        upper = 2.0f;
        break;
    case MeshObjectSpecMixin::kNightCar:
        lower = 0.25f;
        upper = 0.75f;
        break;
    // Both bounds stay 0 for any other mode, and no time lies strictly between them, so it is
    // never night.
    default:
        break;
    }
    const float t = m_world ? m_world->timeOfDay : 0.5f;
    const bool night = lower < t && t < upper;
    // The meshes are touched only when night begins or ends, and not at each refresh.
    if (night != IsNight()) {
        m_state = night ? uint8_t(m_state | kNight) : uint8_t(m_state & ~kNight);
        UpdateNightMeshes();
    }
}

// A night mesh is shown while it is night and its base mesh is shown, and hidden as soon as either
// fails. A mesh whose base index is negative or past the table is no night mesh and is left alone.
void MeshObject::UpdateNightMeshes()
{
    const bool night = IsNight();
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const int32_t base = Entry(i)->nightMeshBase;
        if (base < 0 || size_t(base) >= m_instances.size())
            continue;
        const bool shown = m_instances[i].Has(MeshInstance::kShown);
        const bool baseShown = m_instances[size_t(base)].Has(MeshInstance::kShown);
        if (shown && (!night || !baseShown))
            SetMeshVisible(i, false, 0.5f);
        else if (night && !shown && baseShown)
            SetMeshVisible(i, true, 0.5f);
    }
}

uint32_t MeshObject::RandomMeshIndex() const
{
    if (!m_owner || !m_spec || m_instances.empty())
        return 0;
    WorldCoordinate at = m_owner->GetOwnerPlacement();
    at.NormaliseIfNeeded();
    // p and q each lie below 0.5, so their sum stays below 1 and n runs from 1 to the number of
    // entries. For x = 4, y = 0 and four entries, p is 0, q is 0.4 and n is 2.
    const float p = std::fmod(std::fabs(23.5f * at.x + 314.15f * at.y), 0.5f);
    const float q = std::fmod(std::fabs(0.1f * at.x + 0.1f * at.y), 0.5f);
    int64_t n = int64_t((p + q) * float(m_instances.size())) + 1;
    const auto candidate = [this](uint32_t i) {
        const MeshTableEntry& e = *m_spec->GetEntry(i);
        const bool level = e.detailLevel == kAllLevels || m_lodLevel == kAllLevels || e.detailLevel == m_lodLevel;
        const bool season = e.season == kAllSeasons || m_season == kAllSeasons || e.season == m_season;
        return level && season && e.attachmentParent < 0 && e.nightMeshBase < 0;
    };
    int64_t counted = 0;
    // n was drawn over all entries but counts only candidates, so it can run past the last one.
    // With two candidates and n = 4, the first pass leaves n at 2; 2 modulo 2 is 0, and the second
    // pass returns the first candidate.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            if (!candidate(i))
                continue;
            if (n <= 1)
                return i;
            --n;
            if (pass == 0)
                ++counted;
        }
        if (counted == 0)
            return 0;
        n %= counted;
    }
    return 0;
}

// distance is both limit and result. A hit counts only when it is nearer than the value passed in,
// so a caller can try several objects with one variable and keep the nearest; on a miss it is
// unchanged.
bool MeshObject::IntersectRay(const Zel::Ray& ray, float& distance, const MeshObject* excluded, int32_t meshIndex)
{
    if (excluded == this || !m_spec)
        return false;
    Zel::Vector3 origin;
    Zel::Vector3 direction;
    const MeshInstance* instance = meshIndex >= 0 ? GetInstance(uint32_t(meshIndex)) : nullptr;
    // A given mesh that has a renderable is tested where it stands now; otherwise the ray is taken
    // into the object's own frame.
    if (instance && instance->renderable) {
        const W2Renderable& r = *instance->renderable;
        const Zel::Quaternion inverse = Inverse(r.GetWorldOrientation());
        const Zel::Vector3& at = r.GetWorldPosition();
        origin = inverse.RotateVector(Zel::Vector3{ray.origin.x - at.x, ray.origin.y - at.y, ray.origin.z - at.z});
        direction = inverse.RotateVector(ray.direction);
    } else {
        origin = WorldToLocalPoint(ray.origin);
        direction = Inverse(GetWorldOrientation()).RotateVector(ray.direction);
    }
    // The oriented box first: a slab test along each of its axes.
    const MeshObjectBox& box = m_spec->GetOrientedBox();
    // A box without any size gives the slab test nothing to go by, so the triangles of the visible
    // meshes are tested instead.
    if (box.halfExtents[0] == 0.0f && box.halfExtents[1] == 0.0f && box.halfExtents[2] == 0.0f)
        return IntersectShownMeshes(ray, distance, meshIndex);
    const float o[3] = {origin.x - box.centre[0], origin.y - box.centre[1], origin.z - box.centre[2]};
    const float d[3] = {direction.x, direction.y, direction.z};
    float enter = -1e30f;
    float leave = 1e30f;
    for (int a = 0; a < 3; ++a) {
        const float* axis = box.rotation[a];
        const float p = o[0] * axis[0] + o[1] * axis[1] + o[2] * axis[2];
        const float v = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
        const float h = box.halfExtents[a];
        // A ray parallel to this pair of faces never crosses them: it runs between them all the
        // way or misses the box. Leaving here also avoids dividing by almost 0.
        if (std::fabs(v) < 1e-12f) {
            if (p < -h || p > h)
                return false;
            continue;
        }
        // With h = 2, p = -5 and v = 1 the ray enters at 3 and leaves at 7. Over the three axes
        // the latest entry and the earliest exit count.
        float t0 = (-h - p) / v;
        float t1 = (h - p) / v;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // An exit below 0 puts the whole box behind the ray; a negative entry alone means that the ray
    // starts inside.
    if (enter > leave || leave < 0.0f)
        return false;
    const HolvarMeshCollisionData* collision = m_spec->GetCollisionData();
    float hit = 0.0f;
    // This Ray constructor takes the direction first and the origin second.
    if (!collision || !collision->IntersectRay(Zel::Ray(direction, origin), hit, meshIndex))
        return false;
    if (hit >= distance)
        return false;
    distance = hit;
    return true;
}

// Tests the triangles of level 0 of each visible mesh in that mesh's frame. Turning and shifting
// the ray does not change lengths along it, so hits on different meshes compare directly.
bool MeshObject::IntersectShownMeshes(const Zel::Ray& ray, float& distance, int32_t meshIndex)
{
    bool found = false;
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const MeshInstance& m = m_instances[i];
        MeshTableEntry* e = m_spec ? m_spec->GetEntry(i) : nullptr;
        if ((meshIndex >= 0 && uint32_t(meshIndex) != i) || !m.renderable || !m.renderable->IsVisible() || !e)
            continue;
        const CXAutoReference<HolvarIndexedMeshDefinition> level = e->resource.GetLOD(0);
        if (!level)
            continue;
        const Zel::Quaternion inverse = Inverse(m.renderable->GetWorldOrientation());
        const Zel::Vector3& at = m.renderable->GetWorldPosition();
        const Zel::Vector3 o = inverse.RotateVector(Zel::Vector3{ray.origin.x - at.x, ray.origin.y - at.y, ray.origin.z - at.z});
        const Zel::Vector3 d = inverse.RotateVector(ray.direction);
        for (uint32_t c = 0; c < level->GetChunkCount(); ++c) {
            const MeshChunkData* chunk = level->GetChunk(c);
            const E2::ElementCursor p = chunk ? chunk->GetVertexElement(VIT_Position) : E2::ElementCursor{};
            if (!p.pointer || !chunk->GetIndices())
                continue;
            auto vertex = [&](uint16_t index) {
                float v[3];
                // The position is copied byte by byte because the element's stride, not the size
                // of a vector, sets where the next vertex begins.
                std::memcpy(v, p.pointer + size_t(index) * size_t(p.stride), sizeof v);
                return Zel::Vector3{v[0], v[1], v[2]};
            };
            const uint16_t* indices = chunk->GetIndices();
            // The bound drops an incomplete triple at the end, and a triangle whose index lies
            // past the vertices is skipped before anything is read.
            for (uint32_t t = 0; t + 2 < chunk->GetIndexCount(); t += 3) {
                if (indices[t] >= chunk->GetVertexCount() || indices[t + 1] >= chunk->GetVertexCount() ||
                    indices[t + 2] >= chunk->GetVertexCount())
                    continue;
                // Moller and Trumbore: both faces count.
                const Zel::Vector3 a = vertex(indices[t]), b = vertex(indices[t + 1]), k = vertex(indices[t + 2]);
                const Zel::Vector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{k.x - a.x, k.y - a.y, k.z - a.z};
                const Zel::Vector3 q{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
                const float det = e1.x * q.x + e1.y * q.y + e1.z * q.z;
                // Near 0 the ray runs along the triangle's plane, and the divisions below would
                // give meaningless weights.
                if (std::fabs(det) < 1e-12f)
                    continue;
                const Zel::Vector3 s{o.x - a.x, o.y - a.y, o.z - a.z};
                // u and v are the hit point's weights along the edges e1 and e2: the point is
                // inside when neither is negative and their sum is at most 1.
                const float u = (s.x * q.x + s.y * q.y + s.z * q.z) / det;
                if (u < 0.0f || u > 1.0f)
                    continue;
                const Zel::Vector3 r{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
                const float v = (d.x * r.x + d.y * r.y + d.z * r.z) / det;
                if (v < 0.0f || u + v > 1.0f)
                    continue;
                const float hit = (e2.x * r.x + e2.y * r.y + e2.z * r.z) / det;
                if (hit >= 0.0f && hit < distance) {
                    distance = hit;
                    found = true;
                }
            }
        }
    }
    return found;
}

void MeshObject::SetMeshResourceWeight(float weight)
{
    // The factor has to be set before the meshes are created; afterwards the call does nothing. It
    // goes to the spec's entries and not to this object's instances.
    if (!m_spec || (m_state & kCreated))
        return;
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        m_spec->GetEntry(i)->resource.SetFactor(weight);
}

// ---- Placement and modes ---------------------------------------------------

void MeshObject::UpdatePlacement()
{
    // While a stitched request is under way the move is only noted in m_pendingPlacement; no copy
    // is withdrawn or sent, and the physics actor stays where it is.
    if (!AreStitchedRequestsDone()) {
        m_pendingPlacement = true;
        return;
    }
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        MeshInstance& m = m_instances[i];
        const MeshTableEntry* e = Entry(i);
        if (m.Has(MeshInstance::kCreated) && e && !e->renderPlugin.IsNull() && m_world && m_world->renderer)
            m_world->renderer->PluginMeshChanged(e->renderPlugin, *this, i);
        // A stitched copy was requested for a fixed place in the world and cannot follow, so the
        // old one is withdrawn and a new one asked for.
        if (m.stitchedHandle != 0) {
            ReleaseStitchedHandle(m);
            if (IsMeshWanted(i))
                SendStitchedRequest(i);
        }
    }
    for (auto& child : m_fxAttachments)
        if (child)
            child->UpdatePlacement();
    OnPlacementUpdated();
    m_pendingPlacement = false;
    // The actor is moved only when the pose differs from the one it was last given.
    if (m_actorId != 0 && (!SameQuaternion(GetWorldOrientation(), m_actorOrientation) ||
                           !SameVector(GetWorldPosition(), m_actorPosition))) {
        m_actorOrientation = GetWorldOrientation();
        m_actorPosition = GetWorldPosition();
        if (m_world && m_world->physics)
            m_world->physics->MoveActor(m_actorId, m_actorPosition, m_actorOrientation);
    }
}

void MeshObject::SetStitched(bool stitched)
{
    if (stitched == IsStitched())
        return;
    m_state = stitched ? uint8_t(m_state | kStitched) : uint8_t(m_state & ~kStitched);
    // Switching on needs no more than the bit, which is read when meshes are created and updated.
    // Switching off withdraws the copies, leaves the cull's lists and passes on to the attached
    // children.
    if (stitched)
        return;
    RemoveFromCull();
    for (auto& child : m_fxAttachments)
        if (child)
            child->SetStitched(false);
    if (m_spec)
        m_spec->DisableStitching();
}

// One entry without kStitchable is enough for false; an object in stitched mode with an empty
// table counts as fully stitched.
bool MeshObject::IsFullyStitched() const
{
    if (!IsStitched())
        return false;
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        if (!Entry(i)->HasFlag(MeshTableEntry::kStitchable))
            return false;
    return true;
}

void MeshObject::RemoveFromCull()
{
    for (MeshInstance& m : m_instances)
        ReleaseStitchedHandle(m);
    // RunLODUpdate is what renews this lock, and it is no longer called after the object leaves
    // the cull's list, so the bit is given back here.
    if (m_ownerFlags & kKeepLocked)
        UnlockMeshes(1);
    if (m_world && m_world->cull) {
        m_world->cull->RemoveLODUpdater(this);
        m_world->cull->RemoveVisibleMeshObject(this);
    }
}

void MeshObject::SetAnimationsEnabled(bool on)
{
    if (on == ((m_state & kAnimationsEnabled) != 0))
        return;
    m_state = on ? uint8_t(m_state | kAnimationsEnabled) : uint8_t(m_state & ~kAnimationsEnabled);
    // Critical animations keep running either way, and an effect's player comes on only if its own
    // switch is on too. Without created meshes just the bit is stored, for CreateMeshInstance to
    // read.
    if (m_state & kCreated) {
        for (MeshInstance& m : m_instances)
            if (m.animation && !(m.animationFlags & MeshInstance::kCriticalAnimation))
                m.animation->player.SetEnabled(on);
        for (auto& r : m_effectAnimations)
            if (r->bound)
                r->player.SetEnabled(on && r->on);
    }
    for (auto& child : m_fxAttachments)
        if (child)
            child->SetAnimationsEnabled(on);
}

void MeshObject::SetAnimationsFrozen(bool on)
{
    if (on == ((m_state & kAnimationsFrozen) != 0))
        return;
    m_state = on ? uint8_t(m_state | kAnimationsFrozen) : uint8_t(m_state & ~kAnimationsFrozen);
    // Freezing pauses the critical animations as well, unlike SetAnimationsEnabled. A mesh made
    // later starts paused, since CreateMeshInstance reads the bit.
    if (m_state & kCreated) {
        for (MeshInstance& m : m_instances)
            if (m.animation)
                m.animation->player.SetPaused(on);
        for (auto& r : m_effectAnimations)
            if (r->bound)
                r->player.SetPaused(on);
    }
    for (auto& child : m_fxAttachments)
        if (child)
            child->SetAnimationsFrozen(on);
}

void MeshObject::SetInteriorMode(bool on)
{
    const bool was = (m_state & kInterior) != 0;
    m_state = on ? uint8_t(m_state | kInterior) : uint8_t(m_state & ~kInterior);
    // Renderables that exist when the mode goes on are told here; those made later learn it from
    // the state bit.
    if (on && !was && m_world && m_world->renderer)
        for (MeshInstance& m : m_instances)
            if (m.renderable)
                m_world->renderer->SetInteriorDrawing(*m.renderable, KeepsInteriorNodeFlags());
    for (auto& child : m_fxAttachments)
        if (child)
            child->SetInteriorMode(on);
}

// Does nothing for a handle of 0, so callers need no check, and zeroes the handle so that one
// request is withdrawn only once.
void MeshObject::ReleaseStitchedHandle(MeshInstance& instance)
{
    if (instance.stitchedHandle == 0)
        return;
    if (m_world && m_world->stitched)
        m_world->stitched->RemoveRequest(instance.stitchedHandle);
    instance.stitchedHandle = 0;
}

// ---- Instances ---------------------------------------------------------------

bool MeshObject::IsMeshWanted(uint32_t index) const
{
    // Takes more than the kWanted flag: the detail level and the season have to match as well,
    // where the value for "all" on either side matches anything.
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return false;
    const MeshInstance& m = m_instances[index];
    if (!m.Has(MeshInstance::kWanted))
        return false;
    if (e->detailLevel != kAllLevels && m_lodLevel != kAllLevels && e->detailLevel != m_lodLevel)
        return false;
    if (e->season != kAllSeasons && m_season != kAllSeasons && e->season != m_season)
        return false;
    // A mesh faded out counts as unwanted, by its own fade or the object's. One whose default
    // opacity is itself no higher than kVisibleOpacity is exempt, because it is there without
    // being seen.
    return !(m_objectFade * m.opacity < kVisibleOpacity && m.defaultOpacity > kVisibleOpacity);
}

HolvarScriptLibrary* MeshObject::GetRenderPlugin(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e || e->renderPlugin.IsNull() || !m_world || !m_world->renderer)
        return nullptr;
    return m_world->renderer->FindPluginLibrary(e->renderPlugin);
}

void MeshObject::RequestRenderPluginMesh(uint32_t index)
{
    if (!m_spec)
        return;
    // The renderer is asked through a callback, so the spec decides whether a preload is needed;
    // without a renderer the answer is false.
    MeshObjectRenderer* renderer = m_world ? m_world->renderer : nullptr;
    m_spec->RequestRenderPluginMesh(index, [&](const KUID& plugin) {
        return renderer && renderer->PreloadPluginMesh(plugin, *this, index);
    });
}

// Makes a mesh in one of three ways: a stitched one is only flagged, a plug-in's is made by the
// renderer for that plug-in, and any other gets a renderable set up here. A mesh that exists
// already returns early, so callers may repeat the call. A failure on the way leaves kCreated
// clear, and a later call tries again.
void MeshObject::CreateMeshInstance(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    // A destruction still waiting is settled first: it is called off if the mesh is wanted after
    // all, else carried out now so that the mesh can be made anew.
    if (m.Has(MeshInstance::kDestroyPending))
        DestroyMeshInstance(index, false);
    if (m.Has(MeshInstance::kCreated))
        return;
    m.Set(MeshInstance::kWanted, true);
    // Without a lock the wish alone is recorded, and CreateMeshes acts on it later.
    if (!(m_state & kCreated))
        return;
    BeginChange();
    if (IsStitched() && e->HasFlag(MeshTableEntry::kStitchable) && m_world && m_world->stitched) {
        m.Set(MeshInstance::kCreated, true);
    } else {
        ReleaseStitchedHandle(m);
        if (!IsMeshWanted(index))
            return;
        W2AttachmentPoint* parent = GetMeshParentParticle(index);
        if (!parent)
            return;
        MeshObjectRenderer* renderer = m_world ? m_world->renderer : nullptr;
        if (!e->renderPlugin.IsNull()) {
            if (!renderer || !renderer->CreatePluginMesh(e->renderPlugin, *this, index))
                return;
            m.Set(MeshInstance::kCreated, true);
        } else {
            W2Renderable* made = renderer ? renderer->CreateRenderable(*m_spec, index) : nullptr;
            if (!made)
                return;
            // The instance owns the renderable. The parent point is handed the bare pointer, so
            // DestroyMeshInstance has to take it off that point before the reset.
            m.renderable.reset(made);
            // Set before SetMeshOpacity, which calls CreateMeshInstance again for a visible mesh:
            // with the flag in place, that inner call returns at once instead of making a second
            // renderable.
            m.Set(MeshInstance::kCreated, true);
            made->SetLocalTransform(m.position, m.orientation);
            SetMeshOpacity(index, m.opacity);
            if (e->collate)
                ApplyCollateColour(index);
            if (e->HasFlag(MeshTableEntry::kUseParentBounds))
                renderer->SetMeshBounds(*made, m_spec->GetMinExtent3(), m_spec->GetMaxExtent3());
            if (m_state & kInterior)
                renderer->SetInteriorDrawing(*made, KeepsInteriorNodeFlags());
            // Hidden after its opacity is applied, which would show it: the
            // completion shows it once the stitched copies have changed.
            if (IsStitched() && m_world->stitched) {
                made->SetVisible(false);
                m_world->stitched->AddCompletion(new MeshObjectCompletion(this, index, CompletionAction::Show));
            }
            parent->AddRenderable(made);
            if (m.animation) {
                MeshInstance::MeshAnimation& a = *m.animation;
                AnimationTarget* target = renderer->GetAnimationTarget(*made);
                AnimationResource* resource = nullptr;
                CXAutoReference<AnimationResource> loaded;
                if (target) {
                    loaded = GetAnimationResource(m_spec->GetOwnerSpec().GetAccessor(),
                                                  CXString(e->animationFile.TextOrEmpty()));
                    resource = loaded.Get();
                }
                // Open is tried only with both a target and a resource. bound then tells the other
                // methods whether the player may be driven.
                a.bound = target && resource && a.player.Open(m_world->animations, resource, target);
                if (a.bound) {
                    a.player.SetTime(0.0f);
                    a.player.AddObserver(this);
                    a.player.SetEnabled((m_state & kAnimationsEnabled) ||
                                        (m.animationFlags & MeshInstance::kCriticalAnimation));
                    a.player.SetPaused((m_state & kAnimationsFrozen) != 0);
                    // A pending frame of -1 means that none is set, and the loop runs. A frame
                    // asked for before the mesh existed, say 12, is applied here and held at speed
                    // 0.
                    if (a.loopSpeed == 0.0f || a.pendingFrame != -1.0f) {
                        a.player.SetSpeed(0.0f);
                        if (a.pendingFrame >= 0.0f)
                            a.player.SetTime(a.pendingFrame);
                    } else {
                        a.player.SetSpeed(a.loopSpeed);
                        a.player.SetLooping(true);
                        a.pendingFrame = -1.0f;
                    }
                }
            }
            if (m.Has(MeshInstance::kHasEffects))
                SetUpRenderableEffects(index);
            // Textures replaced earlier were set on renderables that may be gone, so they are
            // applied again to the new one.
            for (const ReplacedTexture& replaced : m_replacedTextures)
                ApplyReplacedTexture(replaced, index);
        }
    }
    if (m.Has(MeshInstance::kHasEffects) && e->renderPlugin.IsNull())
        SetUpPointEffects(index);
    // Attached meshes come last, because GetMeshParentParticle looks for their point on this mesh.
    for (uint32_t c = 0; c < m_instances.size(); ++c)
        if (c != index && Entry(c)->attachmentParent == int32_t(index) && m_instances[c].Has(MeshInstance::kWanted))
            CreateMeshInstance(c);
}

// keepWanted leaves the wish standing, so that the mesh can return after a change of level, season
// or lock; false ends it. force destroys at once, even when the mesh was never marked as created.
void MeshObject::ReleaseMeshInstance(uint32_t index, bool keepWanted, bool force)
{
    if (!Entry(index))
        return;
    MeshInstance& m = m_instances[index];
    if (!keepWanted)
        m.Set(MeshInstance::kWanted, false);
    if (!m.Has(MeshInstance::kCreated) && !force)
        return;
    m.Set(MeshInstance::kDestroyPending, true);
    ReleaseStitchedHandle(m);
    // In a stitched world the mesh stays until the changes queued before it are visible, so that
    // it does not vanish ahead of them. RunCompletion finishes the work.
    if (!force && m_world && m_world->stitched) {
        m_world->stitched->AddCompletion(new MeshObjectCompletion(this, index, CompletionAction::Destroy));
        return;
    }
    // Attached meshes go first and at once, since they hang from points of this mesh.
    for (uint32_t c = 0; c < m_instances.size(); ++c)
        if (c != index && Entry(c)->attachmentParent == int32_t(index))
            ReleaseMeshInstance(c, keepWanted, true);
    DestroyMeshInstance(index, force);
}

void MeshObject::DestroyMeshInstance(uint32_t index, bool force)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    m.Set(MeshInstance::kDestroyPending, false);
    // A mesh that has become wanted again while its destruction was queued is spared; the pending
    // flag is already cleared.
    if (!force && (m_state & kCreated) && IsMeshWanted(index))
        return;
    // The attached meshes lose their instances but stay wanted, so they come back with their
    // parent.
    for (uint32_t c = 0; c < m_instances.size(); ++c)
        if (c != index && Entry(c)->attachmentParent == int32_t(index))
            ReleaseMeshInstance(c, true, true);
    BeginChange();
    // Read before the flag is cleared: only a plug-in mesh that was really made is given back to
    // its plug-in at the end.
    const bool wasCreated = m.Has(MeshInstance::kCreated);
    m.Set(MeshInstance::kCreated, false);
    if (m.Has(MeshInstance::kHasEffects))
        TearDownEffects(index);
    if (m.animation && m.animation->bound) {
        m.animation->player.RemoveObserver(this);
        m.animation->player.Close();
        m.animation->bound = false;
    }
    if (m.renderable) {
        // Taken off the parent before the reset frees it, or the parent would keep a pointer to a
        // renderable that is gone.
        if (W2AttachmentPoint* parent = m.renderable->GetParent())
            parent->RemoveRenderable(m.renderable.get());
        m.renderable.reset();
    }
    if (wasCreated && !e->renderPlugin.IsNull() && m_world && m_world->renderer)
        m_world->renderer->DestroyPluginMesh(e->renderPlugin, *this, index);
}

void MeshObject::RunCompletion(uint32_t index, CompletionAction action)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    // Much may have changed since the completion was queued, so each action checks again. A
    // destruction needs kDestroyPending to be still set.
    if (action == CompletionAction::Destroy) {
        if (!m.Has(MeshInstance::kDestroyPending))
            return;
        for (uint32_t c = 0; c < m_instances.size(); ++c)
            if (c != index && Entry(c)->attachmentParent == int32_t(index))
                ReleaseMeshInstance(c, true, true);
        DestroyMeshInstance(index, false);
        return;
    }
    // Showing needs a renderable that is still opaque enough, and a hidden collision proxy stays
    // unseen.
    if (m.renderable && m.opacity * m_objectFade >= kVisibleOpacity &&
        !e->HasMoreFlag(MeshTableEntry::kHiddenCollisionProxy))
        m.renderable->SetVisible(true);
}

// kShown takes the requested state at once, while the opacity may follow over the fade time. The
// full opacity of a mesh is its table default, not necessarily 1.
void MeshObject::SetMeshVisible(uint32_t index, bool show, float fadeTime)
{
    const MeshTableEntry* e = Entry(index);
    if (!e || g_visibleNesting > 10)
        return;
    ++g_visibleNesting;
    MeshInstance& m = m_instances[index];
    const float target = show ? m.defaultOpacity : 0.0f;
    if (!show) {
        for (uint32_t c = 0; c < m_instances.size(); ++c) {
            if (c == index || Entry(c)->attachmentParent != int32_t(index))
                continue;
            // Attached meshes get no fade of their own: whatever fadeTime says, their opacity and
            // rate go to 0 here.
            ReleaseMeshInstance(c, false, false);
            m_instances[c].Set(MeshInstance::kShown, false);
            m_instances[c].opacity = 0.0f;
            m_instances[c].opacityRate = 0.0f;
        }
    }
    m.Set(MeshInstance::kShown, show);
    if (fadeTime > 0.0f) {
        // Going from opacity 1 to 0 in 0.5 seconds gives a rate of -2 a second, which UpdateTime
        // applies step by step. A rate of 0 means that the target is already reached and no
        // updater is needed.
        m.opacityRate = (target - m.opacity) / fadeTime;
        if (m.opacityRate != 0.0f)
            RegisterTimeUpdater();
    } else {
        m.opacityRate = 0.0f;
        SetMeshOpacity(index, target);
    }
    if (show)
        for (uint32_t c = 0; c < m_instances.size(); ++c)
            if (c != index && Entry(c)->attachmentParent == int32_t(index) && !m_instances[c].renderable &&
                m_instances[c].Has(MeshInstance::kAutoCreate))
                SetMeshVisible(c, true, fadeTime);
    // Skipped for a night mesh, because UpdateNightMeshes itself calls this method for those.
    if (e->nightMeshBase < 0)
        UpdateNightMeshes();
    EndChange();
    --g_visibleNesting;
}

void MeshObject::SetMesh(uint32_t index, float fadeTime)
{
    if (!Entry(index))
        return;
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        // Night meshes follow their base mesh through UpdateNightMeshes and are not switched here.
        // Attached meshes are switched off like any other, which is where SelectMesh differs.
        if (Entry(i)->nightMeshBase >= 0)
            continue;
        const bool want = i == index;
        if (m_instances[i].Has(MeshInstance::kShown) != want)
            SetMeshVisible(i, want, fadeTime);
    }
}

void MeshObject::SelectMesh(uint32_t index, float fadeTime)
{
    if (!Entry(index))
        return;
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const bool want = i == index;
        // Attached meshes keep their state unless the index names one. Calls that would change
        // nothing are left out, so a fade already running is not started again.
        if ((want || Entry(i)->attachmentParent < 0) && m_instances[i].Has(MeshInstance::kShown) != want)
            SetMeshVisible(i, want, fadeTime);
    }
}

void MeshObject::ApplyCollateColour(uint32_t index)
{
    MeshObjectRenderer* renderer = m_world ? m_world->renderer : nullptr;
    uint32_t packed = 0;
    if (!renderer || index >= m_instances.size() || !m_instances[index].renderable || !m_owner ||
        !m_owner->GetOwnerCollateColour(packed))
        return;
    // Red sits in the lowest byte and alpha in the highest: 0xFF0000FF gives 1, 0, 0, 1.
    const float rgba[4] = {float(packed & 0xFFu) / 255.0f, float((packed >> 8) & 0xFFu) / 255.0f,
                           float((packed >> 16) & 0xFFu) / 255.0f, float(packed >> 24) / 255.0f};
    renderer->SetColour(*m_instances[index].renderable, rgba);
}

void MeshObject::RefreshCollateColour()
{
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        if (const MeshTableEntry* e = Entry(i); e && e->collate)
            ApplyCollateColour(i);
}

// Stores the opacity and brings the mesh in line with it. A visible value creates a mesh that is
// missing, and an invisible one without a renderable is released. An existing renderable is only
// hidden, so showing it again is cheap.
void MeshObject::SetMeshOpacity(uint32_t index, float value)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    m.opacity = value;
    // A default opacity of 0 also creates the mesh: it is meant to exist without being seen.
    if (value > kVisibleOpacity || m.defaultOpacity == 0.0f)
        CreateMeshInstance(index);
    RefreshAttachmentPoints(index);
    RefreshStitched(index);
    if (!m.renderable) {
        if (value < kVisibleOpacity)
            ReleaseMeshInstance(index, false, false);
        return;
    }
    MeshObjectRenderer* renderer = m_world ? m_world->renderer : nullptr;
    // The mesh's own opacity and the object's fade multiply: 0.8 on an object faded to a half is
    // drawn at 0.4.
    const float a = value * m_objectFade;
    if (a <= kVisibleOpacity) {
        m.renderable->SetVisible(false);
    } else if (a >= 0.99f) {
        if (!e->HasMoreFlag(MeshTableEntry::kHiddenCollisionProxy))
            m.renderable->SetVisible(true);
        // From 0.99 up the mesh counts as opaque and gets an alpha of exactly 1. appliedAlpha
        // keeps that from being sent again at each call.
        if (m.appliedAlpha != 1.0f) {
            if (renderer)
                renderer->SetAlpha(*m.renderable, 1.0f);
            m.appliedAlpha = 1.0f;
        }
    } else {
        m.renderable->SetVisible(true);
        if (renderer)
            renderer->SetAlpha(*m.renderable, a);
        m.appliedAlpha = a;
    }
}

// Needed after each change of m_objectFade: the meshes' own opacities stay the same, but the
// product that is drawn does not.
void MeshObject::ApplyOpacities()
{
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        SetMeshOpacity(i, m_instances[i].opacity);
}

void MeshObject::FadeObject(bool show, float fadeTime)
{
    const float target = show ? 1.0f : 0.0f;
    if (fadeTime > 0.0f) {
        // An object at 0.5 shown within 2 seconds gets a rate of 0.25 a second, and UpdateTime
        // carries it on.
        m_objectFadeRate = (target - m_objectFade) / fadeTime;
        if (m_objectFadeRate != 0.0f)
            RegisterTimeUpdater();
        return;
    }
    m_objectFade = target;
    m_objectFadeRate = 0.0f;
    ApplyOpacities();
}

void MeshObject::SetMeshOrientation(uint32_t index, const Zel::Quaternion& orientation)
{
    if (!Entry(index))
        return;
    SetMeshTransform(index, m_instances[index].position, orientation);
}

void MeshObject::SetMeshTransform(uint32_t index, const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    if (!Entry(index))
        return;
    MeshInstance& m = m_instances[index];
    // An unchanged transform stops here, because the steps below would withdraw a stitched copy
    // and request it again for nothing.
    if (SameVector(m.position, position) && SameQuaternion(m.orientation, orientation))
        return;
    m.position = position;
    m.orientation = orientation;
    if (m.renderable)
        m.renderable->SetLocalTransform(position, orientation);
    RefreshAttachmentPoints(index);
    RefreshStitched(index);
}

Zel::Vector3 MeshObject::GetMeshPosition(uint32_t index) const
{
    return Entry(index) ? m_instances[index].position : Zel::Vector3{};
}

Zel::Quaternion MeshObject::GetMeshOrientation(uint32_t index) const
{
    // Four zeros form no valid rotation, so the answer for an unknown index differs from that of
    // an unturned mesh.
    return Entry(index) ? m_instances[index].orientation : Zel::Quaternion{0, 0, 0, 0};
}

void MeshObject::RegisterTimeUpdater()
{
    if (m_world && m_world->cull)
        m_world->cull->AddTimeUpdater(this);
}

// ---- Attachment points -------------------------------------------------------

namespace {

// The bone a point of a mesh file hangs from: its path's parent part keeps
// the bone's "b." (any case), which bone names, and the names an animation
// poses, have not.
Zel::PString PointBone(const Zel::PString& parent)
{
    const char* text = parent.TextOrEmpty();
    // "B.door" gives "door", and a name without the prefix comes back as it is. The second
    // character is read only when the first has matched, so an empty name is not read past its
    // end.
    if ((text[0] == 'b' || text[0] == 'B') && text[1] == '.')
        return Zel::PString(text + 2);
    return parent;
}

} // namespace

// A point that cannot be found is logged, and the object itself becomes the parent, so the mesh is
// still drawn instead of being lost. Null comes back only for an index without an entry.
W2AttachmentPoint* MeshObject::GetMeshParentParticle(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return nullptr;
    if (e->attachmentPoint.Length()) {
        char text[768];
        if (e->attachmentParent == -1) {
            std::snprintf(text, sizeof text,
                          "MeshObject::GetMeshParentParticle> parent mesh (%d) was not created for attachment point '%s' "
                          "on asset '%s'",
                          -1, e->attachmentPoint.TextOrEmpty(), Description(m_spec).c_str());
            LogToCurrent(3, text);
        } else if (size_t(e->attachmentParent) < m_instances.size()) {
            if (W2AttachmentPoint* point = FindAttachmentPointOnMesh(e->attachmentPoint, uint32_t(e->attachmentParent)))
                return point;
            std::snprintf(text, sizeof text,
                          "MeshObject::GetMeshParentParticle> couldnt find attachment point '%s' on mesh '%s' of asset '%s'",
                          e->attachmentPoint.TextOrEmpty(), Entry(uint32_t(e->attachmentParent))->name.TextOrEmpty(),
                          Description(m_spec).c_str());
            LogToCurrent(3, text);
        }
    }
    return this;
}

W2AttachmentPoint* MeshObject::FindAttachmentPointOnMesh(const Zel::PString& name, uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e || !name.Length())
        return nullptr;
    // Points are made on first demand and kept as children under this key: "a.top" on mesh 2
    // becomes "att:2:a.top", which the next call finds.
    const std::string key = "att:" + std::to_string(index) + ":" + name.TextOrEmpty();
    const Zel::PString keyName(key.c_str());
    if (W2AttachmentPoint* found = FindChild(keyName))
        return found;
    MeshTableEntry* entry = m_spec->GetEntry(index);
    if (!entry->resource.IsOpened())
        return nullptr;
    const CXAutoReference<HolvarIndexedMeshDefinition> lod = entry->resource.GetLOD(0);
    if (!lod)
        return nullptr;
    const auto at = lod->attachmentPoints.find(name);
    if (at == lod->attachmentPoints.end())
        return nullptr;
    // A plain point is enough when no mesh in the chain is skinned. It has to be named and added
    // before RefreshAttachmentPoints, which finds its points among the children by that name.
    if (!IsOnAnimatedMesh(index)) {
        auto* point = new W2AttachmentPoint();
        point->SetName(keyName);
        AddChild(point);
        RefreshAttachmentPoints(index);
        return point;
    }
    MeshInstance& m = m_instances[index];
    // An animated point reads its bone from the renderable, so there is none to give before the
    // mesh is made.
    if (!m.renderable)
        return nullptr;
    // An update by 0 seconds applies the player's current frame, so that the new point starts from
    // the present pose.
    if (m.animation && m.animation->bound)
        m.animation->player.Update(0.0f);
    W2AttachmentPointAnimated::Binding binding;
    binding.position = Zel::Vector3{at->second.position[0], at->second.position[1], at->second.position[2]};
    binding.orientation = Zel::Quaternion{at->second.orientation[0], at->second.orientation[1], at->second.orientation[2],
                                          at->second.orientation[3]};
    binding.bone = PointBone(at->second.parent);
    auto* point = new W2AttachmentPointAnimated(m.renderable.get(), binding);
    point->SetName(keyName);
    AddChild(point);
    // A world without a render world runs no updater of the point's own.
    RegisterTimeUpdater();
    return point;
}

bool MeshObject::IsOnAnimatedMesh(uint32_t index)
{
    // Climbs through the attachment parents, and one skinned mesh on the way is enough. The limit
    // of 256 steps ends the climb if the table's parents form a loop.
    for (int32_t i = int32_t(index), steps = 0; m_spec && i >= 0 && size_t(i) < m_instances.size() && steps < 256;
         ++steps) {
        MeshTableEntry* chain = m_spec->GetEntry(uint32_t(i));
        const CXAutoReference<HolvarIndexedMeshDefinition> level = chain->resource.IsOpened() ? chain->resource.GetLOD(0)
                                                                                              : CXAutoReference<HolvarIndexedMeshDefinition>();
        if (level && level->skinned)
            return true;
        i = chain->attachmentParent;
    }
    return false;
}

bool MeshObject::FollowAnimatedPoints()
{
    // any says whether there are animated points and moved whether one changed place. The result
    // is any, so UpdateTime stays busy as long as such a point exists.
    bool any = false;
    bool moved = false;
    // Copied: an update may not change the children, but the list is the point's own.
    const std::vector<W2AttachmentPoint*> children = GetChildren();
    for (W2AttachmentPoint* child : children)
        any = any || dynamic_cast<W2AttachmentPointAnimated*>(child) != nullptr;
    if (!any)
        return false;
    // The pose the points read is the one the meshes are drawn with after
    // this step: a timed move or a script's frame is applied first.
    for (MeshInstance& m : m_instances)
        if (m.animation && m.animation->bound)
            m.animation->player.Update(0.0f);
    for (W2AttachmentPoint* child : children) {
        auto* point = dynamic_cast<W2AttachmentPointAnimated*>(child);
        if (!point)
            continue;
        const Zel::Vector3 p = point->GetLocalPosition();
        const Zel::Quaternion q = point->GetLocalOrientation();
        point->Update(0.0f);
        const Zel::Vector3& np = point->GetLocalPosition();
        const Zel::Quaternion& nq = point->GetLocalOrientation();
        moved = moved || np.x != p.x || np.y != p.y || np.z != p.z || nq.x != q.x || nq.y != q.y || nq.z != q.z ||
                nq.w != q.w;
    }
    if (!moved || !m_world || !m_world->renderer)
        return any;
    // Plug-in meshes that hang from a point of an animated mesh are told of the move, and only in
    // a step where a point really moved.
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        const MeshTableEntry* e = Entry(i);
        if (e && !e->renderPlugin.IsNull() && m_instances[i].Has(MeshInstance::kCreated) && e->attachmentPoint.Length() &&
            e->attachmentParent >= 0 && IsOnAnimatedMesh(uint32_t(e->attachmentParent)))
            m_world->renderer->PluginMeshChanged(e->renderPlugin, *this, i);
    }
    return any;
}

// When several meshes have a point of this name, the first in table order wins.
W2AttachmentPoint* MeshObject::FindAttachmentPoint(const Zel::PString& name)
{
    for (uint32_t i = 0; i < m_instances.size(); ++i)
        if (W2AttachmentPoint* point = FindAttachmentPointOnMesh(name, i))
            return point;
    return nullptr;
}

void MeshObject::RefreshAttachmentPoints(uint32_t index)
{
    MeshTableEntry* e = m_spec && index < m_instances.size() ? m_spec->GetEntry(index) : nullptr;
    if (!e)
        return;
    // The closing colon keeps mesh 1 from taking the points of mesh 12, whose names begin with
    // "att:12:".
    const std::string prefix = "att:" + std::to_string(index) + ":";
    for (W2AttachmentPoint* child : GetChildren()) {
        const char* text = child->GetName().TextOrEmpty();
        const size_t length = std::strlen(text);
        if (length >= 256 || length <= prefix.size() || std::strncmp(text, prefix.c_str(), prefix.size()) != 0)
            continue;
        // Animated points are skipped because FollowAnimatedPoints places them from their bones.
        if (dynamic_cast<W2AttachmentPointAnimated*>(child) || !e->resource.IsOpened())
            continue;
        const CXAutoReference<HolvarIndexedMeshDefinition> lod = e->resource.GetLOD(0);
        if (!lod)
            continue;
        const auto at = lod->attachmentPoints.find(Zel::PString(text + prefix.size()));
        if (at == lod->attachmentPoints.end())
            continue;
        Zel::Vector3 meshPosition;
        Zel::Quaternion meshOrientation;
        GetMeshTransformInObject(index, meshPosition, meshOrientation);
        const MeshInstance& m = m_instances[index];
        const Zel::Vector3 local{at->second.position[0], at->second.position[1], at->second.position[2]};
        const Zel::Quaternion q{at->second.orientation[0], at->second.orientation[1], at->second.orientation[2],
                                at->second.orientation[3]};
        // The point's place in the mesh file is turned by the mesh and then shifted: a mesh at (0,
        // 0, 2) without rotation puts a point at (1, 0, 0) on (1, 0, 2).
        child->SetLocalTransform(Add(meshPosition, meshOrientation.RotateVector(local)), Zel::Multiply(meshOrientation, q));
        child->SetVisible(m.opacity > 0.001f);
    }
    // Meshes attached to this one have moved with it, so their points are refreshed as well, down
    // the chain.
    for (uint32_t c = 0; c < m_instances.size(); ++c)
        if (c != index && Entry(c)->attachmentParent == int32_t(index))
            RefreshAttachmentPoints(c);
}

void MeshObject::GetMeshTransformInObject(uint32_t index, Zel::Vector3& position, Zel::Quaternion& orientation)
{
    position = Zel::Vector3{};
    orientation = Zel::Quaternion{};
    if (!Entry(index))
        return;
    Zel::Vector3 chainPosition;
    Zel::Quaternion chainOrientation;
    // Climbs from the parent point to this object, applying each point's transform on the outside
    // of what was gathered so far. The mesh's own transform comes last, on the inside.
    for (W2AttachmentPoint* p = GetMeshParentParticle(index); p && p != this; p = p->GetParent()) {
        chainPosition = Add(p->GetLocalPosition(), p->GetLocalOrientation().RotateVector(chainPosition));
        chainOrientation = Zel::Multiply(p->GetLocalOrientation(), chainOrientation);
    }
    const MeshInstance& m = m_instances[index];
    position = Add(chainPosition, chainOrientation.RotateVector(m.position));
    orientation = Zel::Multiply(chainOrientation, m.orientation);
}

// ---- Stitching and scale -----------------------------------------------------

float MeshObject::GetMeshScale(uint32_t index)
{
    if (!Entry(index))
        return 1.0f;
    const float* range = m_spec->GetMeshScaleRange(index);
    // With equal bounds, or without an owner to give a placement, there is nothing to vary and the
    // lower bound is the scale.
    if (range[0] == range[1] || !m_owner)
        return range[0];
    const WorldCoordinate placed = m_owner->GetOwnerPlacement();
    return MeshScaleAt(*m_spec, index, &placed);
}

// The scale follows from the spec and the placement alone, so an object keeps its size each time
// its meshes are made. Without a placement it is the lower bound.
float MeshObject::MeshScaleAt(const MeshObjectSpecMixin& spec, uint32_t index, const WorldCoordinate* placed)
{
    const float* range = spec.GetMeshScaleRange(index);
    const float lo = range[0];
    const float hi = range[1];
    if (lo == hi || !placed)
        return lo;
    WorldCoordinate at = *placed;
    at.NormaliseIfNeeded();
    const int32_t cx = at.cellX;
    const int32_t cy = at.cellY;
    // The small margin keeps a build number of 3.3 from counting as newer through rounding.
    if (spec.GetOwnerSpec().GetBuild() > 3.3f + 0.005f) {
        const uint32_t h = uint32_t(cy * 8 + 1 + cx);
        const uint32_t k = uint32_t(int32_t(at.x * at.x + at.y));
        // The unsigned arithmetic wraps at 2^32, and that is part of the formula: a wider type
        // would give other sizes.
        const uint32_t v = ((h * 18000u + (h >> 16)) & 0xFFFFu) - k * 28567u * 65536u + (k & 0xFFFF0000u) + 1u;
        // The factor is about 1 / 2^32 and turns v into a fraction between the bounds: with 0.8
        // and 1.2, a fraction of 0.5 gives 1.0.
        return lo + float(double(v) * 2.328306e-10) * (hi - lo);
    }
    const uint32_t value = LegacyScaleValue(int32_t(at.x * at.x + at.y) + cy + cx + 1);
    if (value == 0)
        return 0.0f;
    return lo + (hi - lo) / 4294967295.0f * float(value);
}

void MeshObject::SendStitchedRequest(uint32_t index)
{
    MeshTableEntry* e = m_spec && index < m_instances.size() ? m_spec->GetEntry(index) : nullptr;
    if (!e || !m_world || !m_world->stitched)
        return;
    MeshInstance& m = m_instances[index];
    // One request at a time for each mesh; a caller that wants a new one releases the old handle
    // first.
    if (m.stitchedHandle != 0)
        return;
    W2AttachmentPoint* parent = GetMeshParentParticle(index);
    if (!parent)
        return;
    const Zel::Vector3 position = parent->LocalToWorldPoint(m.position);
    // The render-space position is counted from the origin cell, and Normalise then moves whole
    // cells out of x and y into the cell numbers.
    WorldCoordinate placed(m_world->renderOriginX, m_world->renderOriginY, position.x, position.y, position.z);
    placed.Normalise();
    const Zel::Quaternion orientation = Zel::Multiply(parent->GetWorldOrientation(), m.orientation);
    const HolvarBaseSpec& base = m_spec->GetOwnerSpec();
    // Assets below build 3.8 are sent at scale 1, whatever range their table gives.
    const float s = base.IsBuildAtLeast(3.8f) ? GetMeshScale(index) : 1.0f;
    auto* request = new StitchedMeshRequestIndexedMeshDefinition(
        m_spec->GetKUID(), m_spec->GetMeshResourceHandle(index), placed.cellX, placed.cellY,
        Zel::Vector3{placed.x, placed.y, placed.z}, orientation, Zel::Vector3{s, s, s});
    request->owner = this;
    if (e->nightMeshBase >= 0)
        request->stitchClass = 7;
    else if (base.IsBuildBelow(2.9f))
        request->stitchClass = 5;
    m.stitchedHandle = m_world->stitched->AddRequest(request);
}

void MeshObject::RefreshStitched(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    if (m.Has(MeshInstance::kCreated) && !e->renderPlugin.IsNull() && m_world && m_world->renderer)
        m_world->renderer->PluginMeshChanged(e->renderPlugin, *this, index);
    // A request holds the place it was sent with, so a change means a new one. A mesh without a
    // request gets none here; RunLODUpdate sends the first.
    if (m.stitchedHandle != 0) {
        ReleaseStitchedHandle(m);
        if (IsMeshWanted(index))
            SendStitchedRequest(index);
    }
}

// ---- Animation -----------------------------------------------------------------

void MeshObject::AnimationStart(uint32_t index, float& start) const
{
    const MeshInstance::MeshAnimation& a = *m_instances[index].animation;
    // A pending frame goes before the player's time, since a mesh that is not made yet has no
    // running player to ask.
    start = a.pendingFrame >= 0.0f ? a.pendingFrame : a.player.GetTime();
}

void MeshObject::SetMeshAnimationFrame(uint32_t index, float frame, float time)
{
    if (!Entry(index) || !m_instances[index].animation)
        return;
    MeshInstance::MeshAnimation& a = *m_instances[index].animation;
    if (frame < 0.0f)
        frame = 0.0f;
    // A time of 0 or less jumps to the frame. The frame is stored even without a bound player, and
    // CreateMeshInstance applies it later.
    if (time <= 0.0f) {
        a.pendingFrame = frame;
        if (a.bound)
            a.player.SetTime(frame);
        return;
    }
    a.player.SetLooping(false);
    float start = 0.0f;
    AnimationStart(index, start);
    // With a frame pending, the loop no longer drives the mesh: SetMeshAnimationSpeed then leaves
    // the player's speed alone.
    a.pendingFrame = start;
    if (frame != start) {
        a.moveTime = time;
        // From frame 0 to 30 in one second the rate is 30 frames a second, and UpdateTime does the
        // moving.
        a.moveRate = (frame - start) / time;
        RegisterTimeUpdater();
    } else {
        a.moveTime = 0.0f;
    }
}

void MeshObject::SetMeshAnimationState(uint32_t index, bool on)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    MeshInstance& m = m_instances[index];
    char text[512];
    if (!m.animation) {
        std::snprintf(text, sizeof text, "MeshObject::SetMeshAnimationState> %s: mesh index (%d) has no animation",
                      Description(m_spec).c_str(), int32_t(index));
        LogToCurrent(2, text);
        return;
    }
    const int32_t n = e->animationFrameCount;
    if (n <= 0) {
        std::snprintf(text, sizeof text, "MeshObject::SetMeshAnimationState> %s: mesh index (%d) has no animation frames",
                      Description(m_spec).c_str(), int32_t(index));
        LogToCurrent(2, text);
        return;
    }
    float start = 0.0f;
    AnimationStart(index, start);
    const float target = on ? float(n - 1) : 0.0f;
    const AnimationResource* resource = m.animation->player.GetResource();
    const float duration = resource ? resource->GetDuration() : 0.0f;
    m.animation->player.SetLooping(false);
    // The time is in proportion to the frames still to go: with 31 frames and a duration of 1, the
    // way from 0 to 30 takes 30/31, and from 15 half of that. Without an opened resource the
    // duration is 0 and the mesh jumps.
    SetMeshAnimationFrame(index, target, std::fabs(target - start) * duration / float(n));
}

void MeshObject::StopMeshAnimation(uint32_t index)
{
    if (!Entry(index) || !m_instances[index].animation)
        return;
    MeshInstance::MeshAnimation& a = *m_instances[index].animation;
    a.player.SetSpeed(0.0f);
    a.moveTime = 0.0f;
    // A looping animation is held where it stands. Its time becomes the pending frame, so a mesh
    // made again later shows the same pose.
    if (a.pendingFrame == -1.0f)
        a.pendingFrame = a.player.GetTime();
}

void MeshObject::SetMeshAnimationSpeed(uint32_t index, float speed)
{
    if (!Entry(index) || !m_instances[index].animation)
        return;
    MeshInstance::MeshAnimation& a = *m_instances[index].animation;
    // One second left at speed 2 becomes 0.5 at speed 4. If either speed is 0, or their signs
    // differ, the move ends instead, which also avoids dividing by 0.
    if (a.moveTime > 0.0f)
        a.moveTime = a.loopSpeed * speed > 0.0f ? a.moveTime * a.loopSpeed / speed : 0.0f;
    a.loopSpeed = speed;
    if (a.pendingFrame == -1.0f)
        a.player.SetSpeed(speed);
}

void MeshObject::StartMeshAnimationLoop(uint32_t index)
{
    if (!Entry(index))
        return;
    MeshInstance& m = m_instances[index];
    if (!m.animation) {
        char text[512];
        std::snprintf(text, sizeof text, "MeshObject::SetMeshAnimationState> %s: mesh index (%d) has no animation",
                      Description(m_spec).c_str(), int32_t(index));
        LogToCurrent(2, text);
        return;
    }
    // Stopping first ends a timed move. The pending frame it leaves behind is cleared at the end,
    // which hands the mesh back to its loop.
    StopMeshAnimation(index);
    MeshInstance::MeshAnimation& a = *m.animation;
    if (a.loopSpeed != 0.0f) {
        a.player.SetSpeed(a.loopSpeed);
        a.player.SetLooping(true);
    }
    a.pendingFrame = -1.0f;
}

float MeshObject::GetMeshAnimationFrame(uint32_t index) const
{
    if (!Entry(index) || !m_instances[index].animation)
        return 0.0f;
    const MeshInstance::MeshAnimation& a = *m_instances[index].animation;
    return a.pendingFrame >= 0.0f ? a.pendingFrame : a.player.GetTime();
}

// Comes from the animation players, on which CreateMeshInstance registers this object as an
// observer.
void MeshObject::OnAnimationEvent(uint32_t value, const Zel::PString& name)
{
    PostAnimationEvent(value, name);
}

// ---- Time update ---------------------------------------------------------------

bool MeshObject::UpdateTime(float step)
{
    // busy gathers whether anything still needs time. The owner is updated first, so what it
    // changes on the meshes is already seen by the steps below.
    bool busy = m_owner != nullptr && m_owner->UpdateOwnerTime(*this, step);
    for (uint32_t i = 0; i < m_instances.size(); ++i) {
        MeshInstance& m = m_instances[i];
        if (m.opacityRate == 0.0f)
            continue;
        busy = true;
        if (m.opacity < kVisibleOpacity && m.opacityRate > 0.0f && m_spec && !m_spec->IsMeshReady(i))
            continue; // the fade-in starts once the mesh can be drawn
        // A rate of -2 with a step of 0.1 takes 0.2 off the opacity.
        float v = m.opacity + m.opacityRate * step;
        if (v <= kVisibleOpacity && m.opacityRate <= 0.0f) {
            m.opacityRate = 0.0f;
            // At the end of a fade-out the wish for the mesh is dropped too, so that the opacity
            // of 0 set below does not leave it waiting to return.
            ReleaseMeshInstance(i, false, false);
            v = 0.0f;
        } else if (v >= 0.99f && m.opacityRate >= 0.0f) {
            m.opacityRate = 0.0f;
            v = 1.0f;
        }
        SetMeshOpacity(i, v);
    }
    for (MeshInstance& m : m_instances) {
        // The time left of a move counts down only while the player is bound; for a mesh that is
        // not made, the move waits.
        if (!m.animation || m.animation->moveTime <= 0.0f || !m.animation->bound)
            continue;
        busy = true;
        MeshInstance::MeshAnimation& a = *m.animation;
        // The last step is cut to the time left, so a long frame does not carry the move past its
        // end: with 0.05 left and a step of 0.1, only 0.05 is used.
        const float s = std::min(step, a.moveTime);
        a.moveTime -= s;
        const float f = std::max(0.0f, a.pendingFrame + s * a.moveRate);
        a.pendingFrame = f;
        if (a.player.IsLooping())
            a.player.Seek(f);
        else
            a.player.MoveTo(f);
    }
    // After the moves: the points read the frames they reached.
    busy = FollowAnimatedPoints() || busy;
    if (m_objectFadeRate == 0.0f)
        return busy;
    // The object's fade runs apart from the fades of its meshes; ApplyOpacities then combines the
    // two for each mesh.
    float b = m_objectFade + m_objectFadeRate * step;
    if (b < kVisibleOpacity && m_objectFadeRate <= 0.0f) {
        m_objectFadeRate = 0.0f;
        b = 0.0f;
    } else if (b >= 0.99f && m_objectFadeRate >= 0.0f) {
        m_objectFadeRate = 0.0f;
        b = 1.0f;
    }
    m_objectFade = b;
    ApplyOpacities();
    return true;
}
