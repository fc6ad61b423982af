/*
 * Keeps one record per effect in arrays that run parallel to the effect tables of the spec, and
 * connects those records to a mesh while that mesh is built. The table entry of a mesh gives a
 * range of effect indexes for each kind; the set-up methods walk these ranges to create or bind
 * the live objects, and TearDownEffects walks them again to release those objects while the
 * records stay. The setters store the wanted value in the record first and then update the live
 * object if there is one, so a value set before the mesh exists is picked up when its effects are
 * set up. DestroyEffects releases the live objects of the whole object and then drops the records.
 */
#include "MeshObject.h"

#include <algorithm>

#include "animation/AnimationCache.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"

// The effects of a mesh object's meshes: FX attachments (child mesh objects),
// coronas, name texts, effect animations and texture replacements.

namespace MeshObjectEffectsLocal
{
// These pick the slot in effectFirst and effectEnd of a mesh table entry. The range is half open:
// first 2 and end 5 cover effects 2, 3 and 4, and equal values mean the mesh has no effect of that
// kind.
constexpr int kAttach = MeshTableEntry::kEffectAttachment;
constexpr int kCorona = MeshTableEntry::kEffectCorona;
constexpr int kName = MeshTableEntry::kEffectName;
constexpr int kAnimation = MeshTableEntry::kEffectAnimation;
constexpr int kTexture = MeshTableEntry::kEffectTextureReplacement;
} // namespace MeshObjectEffectsLocal

using namespace MeshObjectEffectsLocal;

// Builds a child that takes over the stitching, frozen, interior and owner settings of this
// object, but does not place it; AttachFXChild does that later. The caller owns the result, which
// is null when the spec has no mesh object part.
std::unique_ptr<MeshObject> MeshObject::MakeFXChild(const SpecReference& spec)
{
    MeshObjectSpecMixin* childSpec = MeshObjectSpecMixin::Of(spec);
    if (!childSpec)
        return nullptr;
    // This changes the child's spec itself, and is done before the child is constructed from it.
    // It also applies when just our own spec disables stitching; the child's own stitched flag,
    // further down, follows our flag alone.
    if (!IsStitched() || (m_spec && m_spec->IsStitchingDisabled()))
        childSpec->DisableStitching();
    auto child = std::make_unique<MeshObject>(spec, m_world, true);
    child->ShowAutoCreateMeshes();
    child->SetAnimationsFrozen((m_state & kAnimationsFrozen) != 0);
    if (!IsStitched())
        child->SetStitched(false);
    child->SetInteriorMode((m_state & kInterior) != 0);
    child->SetOwner(m_owner);
    // No placed object is the child's script object: it is its own.
    child->JoinScripts();
    return child;
}

// Hangs the child in this slot on its attachment point and asks for its meshes. A child that
// already has a parent or is already created is left alone, so mesh set-up and the setters can
// both call this for the same slot.
void MeshObject::AttachFXChild(uint32_t effect)
{
    const MeshAttachmentEffect* entry = m_spec ? m_spec->GetAttachmentEffect(effect) : nullptr;
    MeshObject* child = GetFXAttachmentAt(effect);
    if (!entry || !child || child->GetParent() || (child->GetStateFlags() & kCreated))
        return;
    // Outside the editor a planner-only child may sit in its slot, but it is never hung on the
    // mesh here.
    if (entry->plannerOnly && !(m_world && m_world->editor))
        return;
    W2AttachmentPoint* point = FindAttachmentPointOnMesh(entry->attachmentPoint, entry->meshIndex);
    if (!point)
        return;
    point->AddChild(child);
    child->RequestMeshes();
    // The animation flags may have changed between the making of the child and this moment, so
    // they are copied now. MakeFXChild passes on the frozen flag but not the enabled one.
    child->SetAnimationsEnabled((m_state & kAnimationsEnabled) != 0);
    child->SetAnimationsFrozen((m_state & kAnimationsFrozen) != 0);
}

// Takes the child off its attachment point and gives up its meshes without destroying it; the slot
// still owns it, and a caller that wants it gone resets the slot afterwards. A child that was
// never attached has no parent, and that step is skipped.
void MeshObject::DetachFXChild(MeshObject& child)
{
    if (W2AttachmentPoint* parent = child.GetParent())
        parent->RemoveChild(&child);
    child.SetOwnerFlag(kLockPending, false);
    child.UnlockMeshes(1);
    if (m_world && m_world->cull)
        m_world->cull->RemoveLODUpdater(&child);
}

// Pushes the stored replacement to the bound renderable. A resource wins over a texture name, and
// with neither set the texture of the mesh stays as it is. Without a bound renderable nothing
// happens, and SetUpRenderableEffects calls this again once there is one.
void MeshObject::ApplyReplacement(uint32_t index)
{
    const MeshTextureReplacementEffect* entry = m_spec ? m_spec->GetTextureReplacementEffect(index) : nullptr;
    if (!entry || index >= m_textureReplacements.size())
        return;
    const TextureReplacementRecord& r = m_textureReplacements[index];
    if (!r.bound || !entry->texture.Length() || !m_world || !m_world->renderer)
        return;
    if (r.resource.GetResource())
        m_world->renderer->ReplaceTextureFromResource(*r.bound, entry->texture, r.resource);
    else if (r.texture.Length())
        m_world->renderer->ReplaceTexture(*r.bound, entry->texture, *m_spec, r.texture);
}

void MeshObject::SetUpRenderableEffects(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    MeshInstance& m = m_instances[index];
    if (!e || !m.renderable)
        return;
    for (uint32_t t = e->effectFirst[kTexture]; t < e->effectEnd[kTexture] && t < m_textureReplacements.size(); ++t) {
        // The binding must come first, since ApplyReplacement returns early without it. It is a
        // plain pointer to a renderable owned by the mesh instance, which is why TearDownEffects
        // clears it.
        m_textureReplacements[t].bound = m.renderable.get();
        ApplyReplacement(t);
    }
    MeshObjectRenderer* renderer = m_world ? m_world->renderer : nullptr;
    AnimationTarget* target = renderer ? renderer->GetAnimationTarget(*m.renderable) : nullptr;
    for (uint32_t a = e->effectFirst[kAnimation]; a < e->effectEnd[kAnimation] && a < m_effectAnimations.size(); ++a) {
        const MeshAnimationEffect* entry = m_spec->GetAnimationEffect(a);
        EffectAnimationRecord& r = *m_effectAnimations[a];
        if (!entry || !target || entry->animationFile.IsEmpty())
            continue;
        const CXAutoReference<AnimationResource> resource =
            GetAnimationResource(m_spec->GetOwnerSpec().GetAccessor(), entry->animationFile);
        // True just when the resource was found and the player opened it. Teardown relies on this
        // flag to know that an observer was added and that the player has to be closed.
        r.bound = resource && r.player.Open(m_world->animations, resource.Get(), target);
        if (!r.bound)
            continue;
        r.player.AddObserver(this);
        r.player.SetPaused((m_state & kAnimationsFrozen) != 0);
        r.player.SetLooping(entry->looped);
        // An animation that is switched off is still opened, so that SetEffectAnimationStateAt can
        // start it later without loading anything.
        if (r.on) {
            r.player.SetTime(0.0f);
            r.player.SetSpeed(entry->speed);
            r.player.SetEnabled((m_state & kAnimationsEnabled) != 0);
        } else {
            r.player.SetEnabled(false);
        }
    }
}

// Sets up the effects that hang on attachment points of this mesh. FX children come first because
// they do not need the effects interface of the world; coronas and name texts do, and are skipped
// without it.
void MeshObject::SetUpPointEffects(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    for (uint32_t f = e->effectFirst[kAttach]; f < e->effectEnd[kAttach]; ++f)
        AttachFXChild(f);
    MeshObjectEffects* effects = m_world ? m_world->effects : nullptr;
    if (!effects)
        return;
    for (uint32_t c = e->effectFirst[kCorona]; c < e->effectEnd[kCorona] && c < m_coronas.size(); ++c)
        MakeCorona(c, index);
    for (uint32_t n = e->effectFirst[kName]; n < e->effectEnd[kName] && n < m_nameTexts.size(); ++n) {
        const MeshNameEffect* entry = m_spec->GetNameEffect(n);
        NameTextRecord& r = m_nameTexts[n];
        if (!entry)
            continue;
        W2AttachmentPoint* point = FindAttachmentPointOnMesh(entry->attachmentPoint, index);
        if (!point)
            continue;
        // A text left from an earlier set-up is deleted before its handle is overwritten, so
        // running this twice does not leave two texts on the point.
        if (r.text)
            effects->DeleteNameText(r.text);
        r.text = effects->CreateNameText(*point, *entry, r.value);
    }
}

// Creates the corona on the given mesh, replacing a live one. A null texture means no corona, and
// a missing attachment point leaves the record as it was.
void MeshObject::MakeCorona(uint32_t corona, uint32_t index)
{
    MeshObjectEffects* effects = m_world ? m_world->effects : nullptr;
    const MeshCoronaEffect* entry = m_spec ? m_spec->GetCoronaEffect(corona) : nullptr;
    if (!effects || !entry || corona >= m_coronas.size())
        return;
    CoronaRecord& r = m_coronas[corona];
    if (r.texture.IsNull())
        return;
    W2AttachmentPoint* point = FindAttachmentPointOnMesh(entry->attachmentPoint, index);
    if (!point)
        return;
    if (r.corona)
        effects->RemoveCorona(r.corona);
    r.corona = effects->CreateCorona(*point, *entry, r.texture);
}

// Undoes both set-up methods for one mesh. Textures, text values, on flags and the FX children in
// their slots are kept, so building the mesh again can restore the same effects.
void MeshObject::TearDownEffects(uint32_t index)
{
    const MeshTableEntry* e = Entry(index);
    if (!e)
        return;
    for (uint32_t f = e->effectFirst[kAttach]; f < e->effectEnd[kAttach]; ++f)
        if (MeshObject* child = GetFXAttachmentAt(f))
            DetachFXChild(*child);
    MeshObjectEffects* effects = m_world ? m_world->effects : nullptr;
    for (uint32_t c = e->effectFirst[kCorona]; c < e->effectEnd[kCorona] && c < m_coronas.size(); ++c) {
        if (m_coronas[c].corona && effects)
            effects->RemoveCorona(m_coronas[c].corona);
        // Zero stands for no live corona. The setters and MakeCorona test for it, so a stale
        // handle here would be used again.
        m_coronas[c].corona = 0;
    }
    for (uint32_t n = e->effectFirst[kName]; n < e->effectEnd[kName] && n < m_nameTexts.size(); ++n) {
        if (m_nameTexts[n].text && effects)
            effects->DeleteNameText(m_nameTexts[n].text);
        m_nameTexts[n].text = 0;
    }
    for (uint32_t a = e->effectFirst[kAnimation]; a < e->effectEnd[kAnimation] && a < m_effectAnimations.size(); ++a) {
        EffectAnimationRecord& r = *m_effectAnimations[a];
        if (r.bound) {
            r.player.RemoveObserver(this);
            r.player.Close();
            r.bound = false;
        }
    }
    for (uint32_t t = e->effectFirst[kTexture]; t < e->effectEnd[kTexture] && t < m_textureReplacements.size(); ++t)
        m_textureReplacements[t].bound = nullptr;
}

// Unlike TearDownEffects this ignores the mesh ranges and goes through the records directly. Live
// handles, parents and observers are released before the arrays are cleared, because clearing
// destroys the children and the players. Afterwards the arrays are empty, so the index checks in
// the setters turn later calls into no-ops.
void MeshObject::DestroyEffects()
{
    MeshObjectEffects* effects = m_world ? m_world->effects : nullptr;
    for (CoronaRecord& r : m_coronas)
        if (r.corona && effects)
            effects->RemoveCorona(r.corona);
    for (NameTextRecord& r : m_nameTexts)
        if (r.text && effects)
            effects->DeleteNameText(r.text);
    for (auto& child : m_fxAttachments)
        if (child)
            DetachFXChild(*child);
    for (auto& r : m_effectAnimations)
        if (r->bound) {
            r->player.RemoveObserver(this);
            r->player.Close();
        }
    m_fxAttachments.clear();
    m_coronas.clear();
    m_nameTexts.clear();
    m_effectAnimations.clear();
    m_textureReplacements.clear();
}

// ---- Setters -------------------------------------------------------------------

void MeshObject::SetFXAttachmentAt(uint32_t index, const SpecReference& spec)
{
    const MeshAttachmentEffect* entry = m_spec ? m_spec->GetAttachmentEffect(index) : nullptr;
    if (!entry || index >= m_fxAttachments.size())
        return;
    std::unique_ptr<MeshObject>& slot = m_fxAttachments[index];
    // The same asset again keeps the present child and its state instead of rebuilding it. An
    // empty spec gets past this test and empties the slot.
    if (slot && spec && slot->GetSpec() && slot->GetSpec()->GetKUID() == spec->GetKUID())
        return;
    if (slot) {
        DetachFXChild(*slot);
        slot.reset();
    }
    if (!spec)
        return;
    slot = MakeFXChild(spec);
    // Attached while the world runs: its script starts now, not at the next
    // delayed initialisation.
    if (slot)
        slot->CompleteScriptInit();
    // If the mesh is not up yet, the child waits in its slot until SetUpPointEffects attaches it.
    if (slot && (m_state & kCreated) && entry->meshIndex < m_instances.size() && IsMeshWanted(entry->meshIndex))
        AttachFXChild(index);
}

// Names need not be unique: each attachment with this name gets the spec.
void MeshObject::SetFXAttachment(const Zel::PString& name, const SpecReference& spec)
{
    for (uint32_t i = 0; i < m_fxAttachments.size(); ++i)
        if (m_spec->GetAttachmentEffect(i)->name == name)
            SetFXAttachmentAt(i, spec);
}

// Returns the slot of the first attachment with this name, even if that slot is empty; later ones
// with the same name are not tried. The slot keeps ownership, so the pointer is good until the
// child is replaced or removed.
MeshObject* MeshObject::GetFXAttachment(const Zel::PString& name) const
{
    for (uint32_t i = 0; i < m_fxAttachments.size(); ++i)
        if (m_spec->GetAttachmentEffect(i)->name == name)
            return m_fxAttachments[i].get();
    return nullptr;
}

void MeshObject::SetCoronaTextureAt(uint32_t index, const KUID& texture)
{
    if (index >= m_coronas.size())
        return;
    CoronaRecord& r = m_coronas[index];
    if (r.texture == texture)
        return;
    // Stored before the effects interface is checked, so that a later mesh set-up uses the new
    // texture.
    r.texture = texture;
    MeshObjectEffects* effects = m_world ? m_world->effects : nullptr;
    if (!effects)
        return;
    if (!r.corona) {
        // Its mesh's effects are up (a corona that had no texture): made now,
        // not only when the mesh is built again.
        for (uint32_t i = 0; i < m_instances.size(); ++i) {
            // Looks for the mesh whose corona range holds this index. With a range from 2 up to 5,
            // index 4 matches and index 5 does not.
            const MeshTableEntry* e = Entry(i);
            const MeshInstance& m = m_instances[i];
            if (e && e->effectFirst[kCorona] <= index && index < e->effectEnd[kCorona] &&
                m.Has(MeshInstance::kCreated) && m.Has(MeshInstance::kHasEffects) && e->renderPlugin.IsNull())
                MakeCorona(index, i);
        }
        return;
    }
    if (texture.IsNull()) {
        // No texture, no corona.
        effects->RemoveCorona(r.corona);
        r.corona = 0;
        return;
    }
    // A live corona keeps its handle and just changes its texture.
    effects->SetCoronaTexture(r.corona, texture);
}

void MeshObject::SetFXCoronaTexture(const Zel::PString& name, const KUID& texture)
{
    for (uint32_t i = 0; i < m_coronas.size(); ++i)
        if (m_spec->GetCoronaEffect(i)->name == name)
            SetCoronaTextureAt(i, texture);
}

// The value is kept even when no text is live, and SetUpPointEffects passes it on when it creates
// one.
void MeshObject::SetNameTextAt(uint32_t index, const Zel::PString& text)
{
    if (index >= m_nameTexts.size())
        return;
    NameTextRecord& r = m_nameTexts[index];
    r.value = text;
    if (r.text && m_world && m_world->effects)
        m_world->effects->SetNameText(r.text, text);
}

void MeshObject::SetFXNameText(const Zel::PString& name, const Zel::PString& text)
{
    for (uint32_t i = 0; i < m_nameTexts.size(); ++i)
        if (m_spec->GetNameEffect(i)->name == name)
            SetNameTextAt(i, text);
}

void MeshObject::SetEffectAnimationStateAt(uint32_t index, bool on)
{
    if (index >= m_effectAnimations.size())
        return;
    EffectAnimationRecord& r = *m_effectAnimations[index];
    // Switching on an animation that is already on does not rewind it.
    if (r.on == on)
        return;
    // Remembered even while no player is bound; SetUpRenderableEffects reads it when the mesh is
    // built.
    r.on = on;
    if (!r.bound)
        return;
    if (on) {
        // Each start plays from the beginning at the speed given in the spec, since switching off
        // sets the speed to zero.
        r.player.SetTime(0.0f);
        r.player.SetSpeed(m_spec->GetAnimationEffect(index)->speed);
        r.player.SetEnabled(true);
    } else {
        r.player.SetEnabled(false);
        r.player.SetSpeed(0.0f);
    }
}

void MeshObject::SetFXAnimationState(const Zel::PString& name, bool on)
{
    for (uint32_t i = 0; i < m_effectAnimations.size(); ++i)
        if (m_spec->GetAnimationEffect(i)->name == name)
            SetEffectAnimationStateAt(i, on);
}

// An empty name is ignored and the previous replacement stays.
void MeshObject::SetReplacementTextureAt(uint32_t index, const Zel::PString& texture)
{
    if (index >= m_textureReplacements.size() || !texture.Length())
        return;
    m_textureReplacements[index].texture = texture;
    // The resource has to be cleared, because ApplyReplacement would prefer it to the new name.
    m_textureReplacements[index].resource = ResourceHandle();
    ApplyReplacement(index);
}

// Stops at the first effect with this name, whereas SetFXTextureReplacementTexture goes on to
// later matches. An empty resource is ignored.
void MeshObject::SetTextureReplacementByName(const Zel::PString& name, const ResourceHandle& texture)
{
    if (!texture.GetResource())
        return;
    for (uint32_t i = 0; i < m_textureReplacements.size(); ++i) {
        if (m_spec->GetTextureReplacementEffect(i)->name != name)
            continue;
        m_textureReplacements[i].texture = Zel::PString("");
        m_textureReplacements[i].resource = texture;
        ApplyReplacement(i);
        return;
    }
}

// Applies one stored replacement to one mesh, if it is meant for that mesh or for all of them. A
// mesh that has no renderable yet is passed over.
void MeshObject::ApplyReplacedTexture(const ReplacedTexture& replaced, uint32_t index)
{
    if (replaced.mesh != kAllMeshes && replaced.mesh != int32_t(index))
        return;
    MeshInstance* m = index < m_instances.size() ? &m_instances[index] : nullptr;
    if (m && m->renderable && m_world && m_world->renderer)
        m_world->renderer->ReplaceTextureFromResource(*m->renderable, replaced.name, replaced.texture);
}

void MeshObject::ReplaceTexture(const Zel::PString& name, const ResourceHandle& texture, int32_t meshIndex)
{
    // With three meshes, kAllMeshes and 0 to 2 are accepted and 3 is refused. The test for zero or
    // more comes before the cast, which would turn a negative index into a huge one.
    if (!texture.GetResource() || meshIndex < kAllMeshes || (meshIndex >= 0 && uint32_t(meshIndex) >= GetMeshCount()))
        return;
    // A record is identified by texture name and mesh together. Replacing the same pair again
    // updates its record, while the same name for one mesh and for all meshes gives two records.
    auto same = [&](const ReplacedTexture& r) { return r.name == name && r.mesh == meshIndex; };
    auto it = std::find_if(m_replacedTextures.begin(), m_replacedTextures.end(), same);
    if (it == m_replacedTextures.end())
        it = m_replacedTextures.insert(m_replacedTextures.end(), ReplacedTexture{name, texture, meshIndex});
    else
        it->texture = texture;
    for (uint32_t i = 0; i < GetMeshCount(); ++i)
        ApplyReplacedTexture(*it, i);
}

void MeshObject::SetFXTextureReplacementTexture(const Zel::PString& name, const Zel::PString& texture)
{
    for (uint32_t i = 0; i < m_textureReplacements.size(); ++i)
        if (m_spec->GetTextureReplacementEffect(i)->name == name)
            SetReplacementTextureAt(i, texture);
}

// Routes an override to the setter for its kind, with the effect index used as it stands; unknown
// kinds are ignored.
void MeshObject::ApplyEffectOverride(const EffectOverride& effect, bool on)
{
    if (!m_spec)
        return;
    switch (effect.kind) {
    case 1: {
        if (effect.index >= m_fxAttachments.size())
            return;
        // Stays empty when the override is off, has no asset, or the lookup finds nothing, and
        // SetFXAttachmentAt then removes the present child.
        SpecReference spec;
        if (on && !effect.asset.IsNull()) {
            KUID wanted = effect.asset;
            KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        }
        SetFXAttachmentAt(effect.index, spec);
        return;
    }
    case 2:
        // Switching the override off passes a null texture, which removes a live corona.
        SetCoronaTextureAt(effect.index, on ? effect.asset : KUID::Null());
        return;
    case 3:
        SetNameTextAt(effect.index, on ? effect.text : Zel::PString(""));
        return;
    case 4:
        SetEffectAnimationStateAt(effect.index, on);
        return;
    case 5:
        SetReplacementTextureAt(effect.index, on ? effect.text : Zel::PString(""));
        return;
    default:
        return;
    }
}

// Brings the slots in line with the editor state of the world. Outside the editor planner-only
// children are destroyed; otherwise an empty slot is filled with the spec's own attachment. That
// includes slots that are not planner-only and were emptied through SetFXAttachmentAt, while a
// slot that holds another child keeps it.
void MeshObject::UpdateEditorOnlyAttachments()
{
    if (!m_spec)
        return;
    const bool editor = m_world && m_world->editor;
    for (uint32_t i = 0; i < m_fxAttachments.size(); ++i) {
        const MeshAttachmentEffect* entry = m_spec->GetAttachmentEffect(i);
        if (!entry->attachedSpec)
            continue;
        if (!editor && entry->plannerOnly) {
            if (m_fxAttachments[i]) {
                DetachFXChild(*m_fxAttachments[i]);
                m_fxAttachments[i].reset();
            }
            continue;
        }
        if (!m_fxAttachments[i]) {
            m_fxAttachments[i] = MakeFXChild(entry->attachedSpec);
            if ((m_state & kCreated) && entry->meshIndex < m_instances.size() && IsMeshWanted(entry->meshIndex))
                AttachFXChild(i);
        }
    }
}
