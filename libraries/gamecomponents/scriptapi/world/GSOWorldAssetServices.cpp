/*
 * Puts a session's asset list in front of the spec lookup: the restriction is passed to the
 * world's host, found again through the calling thread, and tested before the wrapped services are
 * asked for a spec.
 */
#include "world/GSOWorldAssetServices.h"

#include "exceptions/GSOWorldScriptMembers.h"
#include "restrictions/AssetRestrictionList.h"
#include "results/VoskLogContext.h"
#include "state/W2WorldState.h"
#include "threads/CXThread.h"
#include "world/GSOWorldStateHost.h"

void GSOWorldAssetServices::BeginAssetRestriction(W2WorldState& world, const KUID& session)
{
    m_inner.BeginAssetRestriction(world, session);
    if (GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world))
        host->BeginAssetRestriction(session);
}

const AssetRestrictionList* GSOWorldAssetServices::CallingWorldRestriction()
{
    // The session held by the world whose thread asks restricts what it loads.
    auto* world = dynamic_cast<W2WorldState*>(CXThreadCurrent());
    // The cast gives null off a world's thread, and a null list means no restriction.
    GSOWorldStateHost* host = world ? GSOWorldScriptMembers::GetWorldHost(*world) : nullptr;
    return host ? host->GetAssetRestriction() : nullptr;
}

SpecReference GSOWorldAssetServices::GetSpec(const KUID& kuid, SpecTypeTest test)
{
    const AssetRestrictionList* list = CallingWorldRestriction();
    // A null KUID skips the list and is left to the inner services; a refused one yields a default
    // SpecReference.
    if (list && !kuid.IsNull() && !list->IsAllowed(kuid)) {
        VoskLogContext::LogToCurrent(3, "KOBGetSpecFromAsset> not in the Session Asset List", kuid);
        return SpecReference();
    }
    return m_inner.GetSpec(kuid, test);
}
