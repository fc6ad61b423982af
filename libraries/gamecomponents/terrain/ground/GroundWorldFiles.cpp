/*
 * Passes a world's requests about ground files, water, dependencies and world origin on to its
 * Ground or its GroundWorldMember. Both are looked up anew on each call and nothing is kept here.
 * A world without them is allowed: calls without a result do nothing, and the others return a
 * neutral value.
 */
#include "ground/GroundWorldFiles.h"

#include "files/HolvarAssetAccessor.h"
#include "ground/GroundWorldMember.h"

void GroundWorldFiles::OpenForLoad(W2WorldState& world, HolvarAssetAccessor& accessor, const CXString& name)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->OpenForLoad(accessor, name);
}

bool GroundWorldFiles::SaveToAsset(W2WorldState& world, HolvarAssetAccessor& accessor, const CXString& name)
{
    Ground* ground = GroundWorldMember::FindGround(world);
    // A world without ground has nothing to write, which counts as success and does not fail the
    // caller's save.
    return !ground || ground->SaveToFile(accessor, name);
}

CXAutoReference<HolvarAssetAccessor> GroundWorldFiles::GetFileAccessor(W2WorldState& world)
{
    Ground* ground = GroundWorldMember::FindGround(world);
    return ground ? ground->GetAssetAccessor() : CXAutoReference<HolvarAssetAccessor>();
}

void GroundWorldFiles::CloseFile(W2WorldState& world)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->SuspendGroundFile();
}

void GroundWorldFiles::ResumeGroundFile(W2WorldState& world, HolvarAssetAccessor* accessor)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->ResumeGroundFile(accessor);
}

void GroundWorldFiles::UnloadAllSections(W2WorldState& world)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->UnloadAllSections();
}

void GroundWorldFiles::Clear(W2WorldState& world)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->Clear();
}

KUID GroundWorldFiles::GetWaterKUID(W2WorldState& world)
{
    Ground* ground = GroundWorldMember::FindGround(world);
    if (!ground)
        return KUID::Null();
    // The route's "water" names what its ground file records: the water in
    // use, so that a route saved again after a load says the same.
    const KUID active = ground->ActiveWaterKUID();
    // The stored water serves only while no water is active, as before the first SetWaterAsset.
    return active.IsNull() ? ground->StoredWaterKUID() : active;
}

void GroundWorldFiles::CollectDependencies(W2WorldState& world, KUIDSet& set)
{
    if (Ground* ground = GroundWorldMember::FindGround(world))
        ground->CollectDependencies(set);
}

void GroundWorldFiles::LoadWorldOrigin(W2WorldState& world, const TagContainer& config)
{
    if (GroundWorldMember* member = GroundWorldMember::Find(world))
        member->WorldOrigin().Load(config);
}

TagContainer GroundWorldFiles::SaveWorldOrigin(W2WorldState& world)
{
    GroundWorldMember* member = GroundWorldMember::Find(world);
    // Without a member a default origin is saved, so the caller still gets a container in the
    // usual form.
    return member ? member->WorldOrigin().Save() : GlobalCoordinates().Save();
}

void GroundWorldFiles::ResetWorldOrigin(W2WorldState& world)
{
    if (GroundWorldMember* member = GroundWorldMember::Find(world))
        member->WorldOrigin().Reset();
}

bool GroundWorldFiles::IsWorldOriginZero(W2WorldState& world)
{
    GroundWorldMember* member = GroundWorldMember::Find(world);
    if (!member)
        return true;
    const GlobalCoordinates& origin = member->WorldOrigin();
    // The comparison is exact and includes the altitude: latitude 0, longitude 0 and altitude 5 is
    // not a zero origin.
    return origin.Latitude() == 0.0 && origin.Longitude() == 0.0 && origin.Altitude() == 0.0f;
}

void GroundWorldFiles::SetWorldOriginFromRegion(W2WorldState& world, const TagContainer& region)
{
    if (GroundWorldMember* member = GroundWorldMember::Find(world))
        member->WorldOrigin().Load(region);
}

double GroundWorldFiles::GetWorldOriginLatitude(W2WorldState& world)
{
    GroundWorldMember* member = GroundWorldMember::Find(world);
    // A result of 0 can mean the equator or no member; the two cannot be told apart here.
    return member ? member->WorldOrigin().Latitude() : 0.0;
}
