#pragma once

#include "persistence/W2AssetServices.h"

class AssetRestrictionList;

// The asset services of worlds with a script host: the loader's note that a
// session restricts its assets reaches the world's host (GSOWorldStateHost),
// which builds the session's list, and while that list is in effect a spec
// asked for on the world's thread loads only for an asset in it (others are
// refused with the spec lookup's "not in the Session Asset List" line);
// everything else is the services' that were installed before. Any thread
// the inner services allow; the note comes on the world's thread.
// CallingWorldRestriction is the same list for the spec lookup's session
// hook, so look-ups that go straight to the database obey it too.
class GSOWorldAssetServices final : public W2AssetServices
{
public:
    explicit GSOWorldAssetServices(W2AssetServices& inner) : m_inner(inner) {}

    void BeginAssetRestriction(W2WorldState& world, const KUID& session) override;
    // The list in effect for the world whose thread calls; null on any other
    // thread or while its held session restricts nothing.
    static const AssetRestrictionList* CallingWorldRestriction();

    SpecReference GetSpec(const KUID& kuid, SpecTypeTest test) override;
    TagContainer GetAssetConfig(const KUID& kuid) override { return m_inner.GetAssetConfig(kuid); }
    CXString GetAssetName(const KUID& kuid) override { return m_inner.GetAssetName(kuid); }
    CXString GetAssetDescription(const KUID& kuid) override { return m_inner.GetAssetDescription(kuid); }
    bool AddDirectDependencies(KUIDSet& set) override { return m_inner.AddDirectDependencies(set); }
    void ResolveLocalObsoletions(KUIDSet& set) override { m_inner.ResolveLocalObsoletions(set); }
    bool DescribeLocalAsset(const KUID& kuid, LocalAsset& out) override { return m_inner.DescribeLocalAsset(kuid, out); }

private:
    W2AssetServices& m_inner;
};
