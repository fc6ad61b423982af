#include "origin/WorldOriginServices.h"

#include "ground/GroundWorldMember.h"
#include "persistence/W2EnvironmentFiles.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "spec/SpecReference.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include <cmath>

WorldOriginServices::WorldOriginServices(W2WorldState& world, Localiser localise)
    : m_world(world), m_localise(std::move(localise))
{
}

GlobalCoordinates& WorldOriginServices::GetWorldOrigin()
{
    GroundWorldMember* ground = GroundWorldMember::Find(m_world);
    return ground ? ground->WorldOrigin() : m_spare;
}

const GlobalCoordinates* WorldOriginServices::GetRegionOrigin() const
{
    W2WorldStateLoadSave* files = m_world.GetLoadSave();
    const SpecReference region = files ? files->GetRegionSpec() : SpecReference();
    if (!region)
        return nullptr;
    // The region's "latitude", "longitude" and "altitude", read as the ground reads them.
    m_region.Load(region->GetConfig());
    return &m_region;
}

void WorldOriginServices::SetWorldAltitude(float metres)
{
    GlobalCoordinates& origin = GetWorldOrigin();
    // Only the height moves: a zero horizontal offset keeps the angles, but
    // for the offset's wrap of 180 degrees west into east, which is put back.
    const double longitude = origin.Longitude();
    const float delta[3] = {0.0f, 0.0f, metres - origin.Altitude()};
    origin.Offset(delta, origin.Latitude());
    if (origin.Longitude() != longitude) {
        const double a = std::fabs(longitude);
        origin.SetLongitude(int(a), float((a - std::floor(a)) * 60.0), longitude > 0.0);
    }
}

void WorldOriginServices::OnOriginApplied()
{
    W2EnvironmentFiles::Get().UpdateSeason(m_world, GetWorldOrigin().Latitude());
    if (UndoHistory* history = m_world.GetUndoHistory())
        history->SetRouteModified(true);
}

std::string WorldOriginServices::Localise(const std::string& key) const
{
    return m_localise ? m_localise(key) : key;
}
