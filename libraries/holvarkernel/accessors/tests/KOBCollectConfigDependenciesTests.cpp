/*
 * Tests which KUIDs KOBCollectConfigDependencies finds in an asset's configuration. Each test
 * builds a TagContainer by hand, passes it through Deps with Self as the asset's own KUID, and
 * compares the resulting set with the expected one. The cases cover nested tables, exclusions, and
 * tags that depend on the asset's kind.
 */
#include "config/KOBCollectConfigDependencies.h"
#include "containers/TagContainer.h"
#include "kuid/KUIDSet.h"

#include <gtest/gtest.h>

namespace {

Zel::PString P(const char* text)
{
    return Zel::PString(text);
}

TagContainer List(std::initializer_list<const char*> texts)
{
    TagContainer list = TagContainer::MakeNew();
    // Entries are keyed by position, so three texts become tags "0", "1" and "2".
    int i = 0;
    for (const char* text : texts)
        list.SetString(P(std::to_string(i++).c_str()), P(text));
    return list;
}

KUIDSet Deps(const KUID& self, const TagContainer& config)
{
    KUIDSet out;
    KOBCollectConfigDependencies(self, config, out);
    return out;
}

const KUID Self(9, 9, 0);

} // namespace

TEST(KOBCollectConfigDependencies, TablesExclusionsAndSelf)
{
    TagContainer config = TagContainer::MakeNew();
    config.SetString(P("kind"), P("scenery"));
    config.SetString(P("named"), P("<kuid:1:1>"));
    config.SetString(P("plain"), P("kuid:5:5"));
    TagContainer table = List({"<kuid:2:2>", "3:3", "<kuid:9:9>"});
    config.SetSoup(P("kuid-table"), table);
    TagContainer obsolete = List({"<kuid:1:1>"});
    config.SetSoup(P("obsolete-table"), obsolete);
    TagContainer optional = List({"<kuid:3:3>"});
    config.SetSoup(P("optional-kuid-table"), optional);
    TagContainer nested = TagContainer::MakeNew();
    nested.SetString(P("deep"), P("<kuid2:4:4:2>"));
    config.SetSoup(P("mesh-table"), nested);
    config.SetString(P("bogey"), P("kuid:6:6"));
    // The unbracketed 6:6 under bogey counts, as does 4:4:2 from the nested table. Absent are 1:1,
    // listed as obsolete, 3:3, listed as optional, 9:9, which is Self, and 5:5, unbracketed under
    // a plain tag.
    EXPECT_EQ(Deps(Self, config), (KUIDSet{KUID(2, 2, 0), KUID(4, 4, 2), KUID(6, 6, 0)}));
    EXPECT_TRUE(Deps(Self, TagContainer()).IsEmpty());
}

TEST(KOBCollectConfigDependencies, DefaultsOfBridgesAndEngines)
{
    // Expected when a bridge names no bridgetrack, or a traincar with engine 1 names no interior;
    // an explicit value replaces the default instead of joining it.
    const KUID defaultTrack(-1, 15, 127), defaultInterior(-10, 172, 127);
    const struct
    {
        const char* kind;
        int engine;
        const char* bridgetrack;
        const char* interior;
        KUIDSet expected;
    } cases[] = {
        {"bridge", -1, nullptr, nullptr, {defaultTrack}},
        {"Bridge", -1, nullptr, nullptr, {defaultTrack}},
        {"bridge", -1, "<kuid:7:7>", nullptr, {KUID(7, 7, 0)}},
        {"traincar", 1, nullptr, nullptr, {defaultInterior}},
        {"traincar", 1, nullptr, "<kuid:8:8>", {KUID(8, 8, 0)}},
        {"traincar", 0, nullptr, nullptr, {}},
        {"scenery", 1, nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.engine));
        TagContainer config = TagContainer::MakeNew();
        config.SetString(P("kind"), P(c.kind));
        // -1 leaves the engine tag out altogether, which is not the same as storing 0; null texts
        // below likewise leave their tags out.
        if (c.engine >= 0)
            config.SetInt(P("engine"), c.engine);
        if (c.bridgetrack)
            config.SetString(P("bridgetrack"), P(c.bridgetrack));
        if (c.interior)
            config.SetString(P("interior"), P(c.interior));
        EXPECT_EQ(Deps(Self, config), c.expected);
    }
}

TEST(KOBCollectConfigDependencies, PantographOnlyForTraincars)
{
    TagContainer car = TagContainer::MakeNew();
    car.SetString(P("kind"), P("traincar"));
    car.SetString(P("pantograph"), P("12:34"));
    EXPECT_EQ(Deps(Self, car), (KUIDSet{KUID(12, 34, 0)}));
    // The same bare 12:34 under scenery must yield nothing, so the kind decides whether the tag is
    // read.
    TagContainer other = TagContainer::MakeNew();
    other.SetString(P("kind"), P("scenery"));
    other.SetString(P("pantograph"), P("12:34"));
    EXPECT_TRUE(Deps(Self, other).IsEmpty());
}
