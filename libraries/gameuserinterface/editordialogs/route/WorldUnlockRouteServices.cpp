/*
 * Carries out the unlock dialog's cloning and spec changes on a real world. An edit starts in
 * OpenForEdit, which files the handle and its accessor in m_open under the KUID, and ends in
 * CommitEdits, which finds them there and drops the entry on success. Whatever is left in m_open
 * at destruction is reverted.
 */
#include "route/WorldUnlockRouteServices.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUIDGenerator.h"
#include "persistence/SessionData.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "state/W2WorldState.h"
#include "files/HolvarAssetAccessor.h"

WorldUnlockRouteServices::WorldUnlockRouteServices(W2WorldState& world, UnlockRouteWindow& window)
    : m_world(world), m_window(window)
{
}

WorldUnlockRouteServices::~WorldUnlockRouteServices()
{
    for (auto& [key, open] : m_open)
    {
        // The accessor is let go before the handle's edits are discarded, the same order as in
        // CommitEdits.
        open.files = {};
        if (open.handle && open.handle->IsValid())
            open.handle->Revert(nullptr, kKOBRevertDiscardEdits | kKOBRevertQuiet);
    }
}

std::string WorldUnlockRouteServices::Key(const KUID& kuid)
{
    // The colons keep the numbers apart: without them user 1 with content 23 and user 12 with
    // content 3 would share a key.
    return std::to_string(kuid.userId) + ":" + std::to_string(kuid.contentId) + ":" + std::to_string(kuid.version);
}

KUID WorldUnlockRouteServices::GetRouteKUID() const
{
    return m_world.GetLoadSave()->GetRouteKUID();
}

KUID WorldUnlockRouteServices::GetSessionKUID() const
{
    const SpecReference& spec = m_world.GetLoadSave()->GetSessionSpec();
    return spec ? spec.Get()->GetKUID() : KUID::Null();
}

int32_t WorldUnlockRouteServices::GetUserId() const
{
    return KUIDGenerator::GetUserId();
}

KUID WorldUnlockRouteServices::CloneAsset(const KUID& source, ResultsLog& log)
{
    return KOBCloneAsset(source, kKOBCloneNewAsset, &log);
}

HolvarAssetAccessor* WorldUnlockRouteServices::OpenForEdit(const KUID& kuid, ResultsLog& log)
{
    // Kept local until the checks have passed, so a failed open leaves m_open unchanged.
    Open open;
    open.handle = std::make_unique<KOBAssetHandle>();
    if (!KOBAssetHandle::Open(*open.handle, kuid, kKOBOpenForEdit, &log) || !open.handle->IsOpenForEdit())
        return nullptr;
    open.files = open.handle->GetAccessor();
    if (!open.files)
        return nullptr;
    // The caller gets a plain pointer, while the reference held for it moves into m_open.
    // CommitEdits drops that reference even when the commit then fails, so the pointer must not be
    // used after it.
    HolvarAssetAccessor* files = open.files.Get();
    m_open[Key(kuid)] = std::move(open);
    return files;
}

bool WorldUnlockRouteServices::CommitEdits(const KUID& kuid, ResultsLog& log)
{
    const auto it = m_open.find(Key(kuid));
    if (it == m_open.end())
    {
        log.AddMessage(ResultsLevelError, "WorldUnlockRouteServices::CommitEdits> the asset is not open for editing");
        return false;
    }
    // The accessor goes first: the commit replaces the folder it reads.
    it->second.files = {};
    // On failure the entry stays, with its handle but without an accessor, so the destructor can
    // still revert the edits.
    if (!KOBCommitAssetEdits(*it->second.handle, 0, &log, nullptr))
        return false;
    m_open.erase(it);
    return true;
}

bool WorldUnlockRouteServices::SetRouteSpec(const KUID& kuid)
{
    // The type test asks for a map spec; when none is found, the world keeps its present route.
    const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<MapSpec>);
    if (!spec)
        return false;
    m_world.GetLoadSave()->ApplyRouteSpec(spec);
    return true;
}

bool WorldUnlockRouteServices::SetSessionSpec(const KUID& kuid)
{
    const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<ProfileSpec>);
    if (!spec)
        return false;
    m_world.GetLoadSave()->SetSessionSpec(spec);
    return true;
}

KUID WorldUnlockRouteServices::GetSessionRouteKUID() const
{
    // Asks without creating, so reading does not add session data to a world that has none; the
    // setter below does create it.
    const SessionData* data = m_world.GetLoadSave()->GetSessionData(false);
    return data ? data->mapKUID : KUID::Null();
}

void WorldUnlockRouteServices::SetSessionRouteKUID(const KUID& kuid)
{
    m_world.GetLoadSave()->GetSessionData(true)->mapKUID = kuid;
}
