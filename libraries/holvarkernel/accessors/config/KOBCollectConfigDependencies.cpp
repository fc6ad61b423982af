#include "config/KOBCollectConfigDependencies.h"

#include "containers/TagContainer.h"
#include "helpers/KOBKUIDLists.h"
#include "kuid/KUIDSet.h"

#include <strings.h>

namespace {

const KUID kDefaultBridgeTrack(-1, 15, 127);
const KUID kDefaultInterior(-10, 172, 127);

struct Names
{
    Zel::PString kuidTable{"kuid-table"};
    Zel::PString obsoleteTable{"obsolete-table"};
    Zel::PString optionalTable{"optional-kuid-table"};
    Zel::PString alias{"alias"};
    Zel::PString bridgetrack{"bridgetrack"};
    Zel::PString kind{"kind"};
    Zel::PString engine{"engine"};
    Zel::PString interior{"interior"};
    Zel::PString pantograph{"pantograph"};
    const char* direct[9] = {"bogey",     "preview-mesh-kuid", "map-kuid",   "product-category", "bogey-1",
                             "bogey-1-r", "interior",          "enginespec", "enginesound"};
};

const Names& N()
{
    static const Names* names = new Names();
    return *names;
}

void AddIfSet(KUIDSet& set, const KUID& kuid)
{
    if (!kuid.IsNull())
        set.Insert(kuid);
}

bool KindIs(const TagContainer& config, const char* kind)
{
    return strcasecmp(config.GetString(N().kind).TextOrEmpty(), kind) == 0;
}

} // namespace

void KOBCollectConfigDependencies(const KUID& self, const TagContainer& config, KUIDSet& out)
{
    if (config.IsNull())
        return;
    const Names& n = N();
    KUIDSet found, excluded;
    CollectKUIDTagsRecursive(config, found);
    CollectKUIDTags(config.GetSoup(n.kuidTable), found);
    CollectKUIDTags(config.GetSoup(n.obsoleteTable), excluded);
    CollectKUIDTags(config.GetSoup(n.optionalTable), excluded);
    excluded.Insert(self);

    AddIfSet(found, config.GetAsKUID(n.alias, KUID::Null()));
    KUID bridgetrack = config.GetAsKUID(n.bridgetrack, KUID::Null());
    if (bridgetrack.IsNull() && KindIs(config, "bridge"))
        bridgetrack = kDefaultBridgeTrack;
    AddIfSet(found, bridgetrack);
    for (const char* name : n.direct)
        AddIfSet(found, config.GetAsKUID(Zel::PString(name), KUID::Null()));
    if (KindIs(config, "traincar")) {
        if (config.GetInt(n.engine, -1) == 1 && config.GetAsKUID(n.interior, KUID::Null()).IsNull())
            found.Insert(kDefaultInterior);
        AddIfSet(found, config.GetAsKUID(n.pantograph, KUID::Null()));
    }
    for (const KUID& kuid : excluded)
        found.Erase(kuid);
    for (const KUID& kuid : found)
        out.Insert(kuid);
}
