#include "world/GSOWorldAssetServices.h"

#include "exceptions/GSOWorldScriptMembers.h"
#include "world/GSOWorldStateHost.h"

void GSOWorldAssetServices::BeginAssetRestriction(W2WorldState& world, const KUID& session)
{
    m_inner.BeginAssetRestriction(world, session);
    if (GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world))
        host->BeginAssetRestriction(session);
}
