/*
 * Works out which KUIDs a session may use and then answers questions about that set. Build closes
 * the set over the dependencies, adds the base content and only then puts the list in effect. The
 * three Contains checks keep no results: each asks the current KOBAssetInfoSource again about the
 * members.
 */
#include "restrictions/AssetRestrictionList.h"

#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "index/AssetIndex.h"
#include "restrictions/KOBAssetInfo.h"

namespace {

// Every option bit but bit 1.
constexpr int32_t kFullStatus = -3;
constexpr int32_t kBasicStatus = 0;

} // namespace

void AssetRestrictionList::Build(const KUID& session)
{
    Build(session, AssetIndex::Global());
}

void AssetRestrictionList::Build(const KUID& session, AssetIndex& index)
{
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    m_allowed.Clear();
    m_allowed.Insert(source.ResolveObsoletion(session));

    // Follow the recorded dependencies, always through the newest versions,
    // until a pass adds nothing. A dependency already held as itself is not
    // followed again.
    for (;;) {
        // The set only grows, so an unchanged size means that the pass found nothing new. If S
        // needs A and A needs B, the first pass adds A, the second B, and the third ends the loop.
        const size_t before = m_allowed.Size();
        const KUIDSet pass = m_allowed;
        KUIDSet dependencies;
        source.GetDependenciesOfSet(pass, dependencies);
        for (const KUID& dependency : dependencies) {
            // A replaced dependency is never held under its own KUID, so it is resolved again in
            // each pass; inserting the same replacement twice does not grow the set.
            if (!m_allowed.Contains(dependency))
                m_allowed.Insert(source.ResolveObsoletion(dependency));
        }
        if (m_allowed.Size() <= before)
            break;
    }

    // Runs after the loop, so the dependencies of base content are not followed.
    KOBFilterElementGroup base(new KOBFilterElementBool(KOBFilterElementBool::kInBaseContentSet));
    base.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocal));
    base.FindMatchingAssets(index, m_allowed);
    m_inEffect = true;
}

void AssetRestrictionList::Clear()
{
    m_allowed = KUIDSet();
}

bool AssetRestrictionList::IsAllowed(const KUID& kuid) const
{
    return !m_inEffect || m_allowed.Contains(kuid);
}

bool AssetRestrictionList::ContainsMissingAssets() const
{
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    for (const KUID& kuid : m_allowed) {
        KOBAssetInfo info;
        if (source.GetAssetInfo(kuid, info, kFullStatus) && !info.IsLocal())
            return true;
    }
    return false;
}

bool AssetRestrictionList::ContainsModifiedAssets() const
{
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    for (const KUID& kuid : m_allowed) {
        KOBAssetInfo info;
        if (source.GetAssetInfo(kuid, info, kBasicStatus) && info.IsLocal() &&
            (info.IsLocallyModified() || !info.IsPristine()))
            return true;
    }
    return false;
}

bool AssetRestrictionList::ContainsUnofficialAssets() const
{
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    for (const KUID& kuid : m_allowed) {
        KOBAssetInfo info;
        // IsUnofficial can overwrite info, which is new for each KUID.
        if (!source.GetAssetInfo(kuid, info, kFullStatus) || info.IsUnofficial())
            return true;
    }
    return false;
}
