#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"

class AssetIndex;

// The assets a restricted session may use: the session, everything it
// depends on directly or indirectly (each through the newest asset that
// replaces it) and every installed asset of the base content set. Until
// Build has run every KUID is allowed. Built once, queried, destroyed; no
// lock of its own: the owner serialises its use.
class AssetRestrictionList
{
public:
    AssetRestrictionList() = default;

    // Fills the list for the session and puts it in effect. The overload
    // searches the given index for the base content.
    void Build(const KUID& session);
    void Build(const KUID& session, AssetIndex& index);
    // Releases the set; the owner deletes the list right after.
    void Clear();

    bool IsInEffect() const { return m_inEffect; }
    const KUIDSet& GetAllowed() const { return m_allowed; }
    // True while not in effect; otherwise whether the set holds the KUID.
    bool IsAllowed(const KUID& kuid) const;

    // The three checks walk the set in order and stop at the first KUID
    // that answers yes. Missing: known to the database but not installed.
    bool ContainsMissingAssets() const;
    // Installed and changed locally or not pristine.
    bool ContainsModifiedAssets() const;
    // Unknown to the database, or neither it nor a related version is
    // built in or offered by Tessary.
    bool ContainsUnofficialAssets() const;

private:
    bool m_inEffect = false;
    KUIDSet m_allowed;
};
