/*
 * Replaces, refreshes and collects the textures of the whole ground, section by section, over a
 * copied list of pointers. Replacing and refreshing load a section that is not in memory and
 * unload it afterwards unless it was modified.
 */
#include "ground/Ground.h"

#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"

#include <vector>

// Copies the pointers so that callers can load, edit and unload sections without holding
// m_listLock. Empty list entries are dropped.
std::vector<GSECTION*> Ground::ListedSections()
{
    std::shared_lock<std::shared_mutex> list(m_listLock);
    std::vector<GSECTION*> out;
    out.reserve(m_sections.size());
    for (GSECTION* s : m_sections) {
        if (s != nullptr)
            out.push_back(s);
    }
    return out;
}

void Ground::ReplaceTextures(const KUIDSet& kuids, const KUID& newKuid, const WorldBox* box, GroundUndoHistory* undo,
                             uint8_t keepPlacement, int32_t rotation, int32_t scale)
{
    if (newKuid.IsNull() || !m_host.GroundTextureExists(newKuid)) {
        Zel::LogWarning("Ground::ReplaceTextures> <kuid:%d:%d> is not an installed ground texture; nothing replaced",
                        int(newKuid.userId), int(newKuid.contentId));
        return;
    }
    if (undo != nullptr)
        undo->BeginStepIfNone();
    for (GSECTION* s : ListedSections()) {
        if (box != nullptr && !s->GetSectionWorldBox().IntersectsXY(*box))
            continue;
        const bool loadedHere = !s->IsLoaded();
        if (loadedHere)
            s->LoadNow();
        // The first old texture found in use triggers the replacement of the whole set, then the
        // loop ends. Each affected section is thus recorded for undo once and takes one slot for
        // the new texture.
        for (const KUID& used : kuids) {
            if (!s->UsesTexture(used))
                continue;
            if (undo != nullptr)
                undo->RecordModifySection(*s);
            const uint8_t slot = s->FindOrAddTextureSlot(newKuid, 255);
            // 255 means that no slot was obtained, and the section keeps its textures.
            if (slot != 255) {
                // Only the low four bits of rotation and scale count: a rotation of 4 is passed as
                // 0.25, and 20 gives the same.
                for (const KUID& old : kuids)
                    s->ReplaceTexture(old, slot, box, undo, keepPlacement != 0, float(rotation & 15) / 16.0f,
                                      float(scale & 15));
            }
            break;
        }
        // A section loaded just for this pass goes again, but an edited one stays in memory.
        if (loadedHere && !s->IsModified())
            s->Unload();
    }
    if (undo != nullptr)
        undo->SetRouteModified();
}

void Ground::ReplaceTexture(const KUID& kuid, const KUID& newKuid, const WorldBox* box, GroundUndoHistory* undo,
                            uint8_t keepPlacement, int32_t rotation, int32_t scale)
{
    KUIDSet one;
    one.Insert(kuid);
    ReplaceTextures(one, newKuid, box, undo, keepPlacement, rotation, scale);
}

void Ground::RefreshAllTextureSlots()
{
    for (GSECTION* s : ListedSections()) {
        const bool loadedHere = !s->IsLoaded();
        if (loadedHere)
            s->LoadNow();
        // Checked again because the load may have failed.
        if (s->IsLoaded())
            s->RefreshTextureSlots();
        if (loadedHere && !s->IsModified())
            s->Unload();
    }
}

void Ground::CollectDependencies(KUIDSet& set)
{
    for (GSECTION* s : ListedSections())
        s->CollectTextureDependencies(set);
    const KUID environment = m_host.EnvironmentAssetKUID();
    // An environment asset whose user id is -2 is left out of the dependencies.
    if (!environment.IsNull() && environment.userId != -2)
        set.Insert(environment);
}
