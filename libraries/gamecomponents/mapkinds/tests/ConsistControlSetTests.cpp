/*
 * Checks two asset specs made from config text: a consist, which lists its vehicles, and a control
 * set, which joins its controls with the keys stored in the user settings. The control test is one
 * long sequence in which each step relies on the settings the step before has left. Whether a set
 * counts as base content comes from a static hook, which the test swaps halfway to compare both
 * cases.
 */
#include "KindsDatabaseFixture.h"

#include "index/AssetIndex.h"
#include "specs/ConsistAssetSpec.h"
#include "specs/ControlSetAssetSpec.h"

#include <map>

using namespace kindstest;

namespace {

class ConsistControlSetTest : public KindsDatabaseTest
{
protected:
    SpecMaker specs;
    // The hook is static and would otherwise carry over into later tests.
    void TearDown() override { ControlSetAssetSpec::SetBaseContentTest(nullptr); }
};

// Keeps the address of each set it is told about, so a test can check both how often and for which
// set it was called.
class RecordingListener : public ControlSetSpecListener
{
public:
    void OnControlSetChanged(const SpecReference& set) override { told.push_back(set.Get()); }
    std::vector<const MarrowinSpec*> told;
};

// Horn names both its texts and may be reassigned. Bell points to a token absent from the string
// table and may not be reassigned, so the pair covers both sides of each rule.
const char* kControls = "kind \"controlset\"\n"
                        "string-table {\nhorn-name \"Horn\"\nhorn-desc \"Sounds the horn\"\n}\n"
                        "controls {\n"
                        "horn {\nname-token \"horn-name\"\ndesc-token \"horn-desc\"\ncontext \"Driver\"\n"
                        "event \"horn\"\ndefault-keys \"H\"\ntrigger-on-held 0\n}\n"
                        "bell {\nname-token \"missing\"\ncontext \"driver\"\nevent \"bell\"\ndefault-keys \"B\"\n"
                        "reassignable 0\n}\n}\n";

} // namespace

TEST_F(ConsistControlSetTest, AConsistListsItsVehiclesInOrder)
{
    std::string config = "kind \"consist\"\nconsist-list {\n"
                         "0 {\ncar-kuid <kuid:400:1>\ncar-num 1042\ncar-dir 1\n}\n"
                         "1 {\ncar-num 5\n}\n"
                         "2 {\ncar-kuid <kuid:400:2>\ncar-num -7\n}\n"
                         "3 {\ncar-kuid <kuid:400:3>\ncar-num 0\n}\n";
    // Running past 9 shows that the order is numeric; sorted as text, 10 would come before 2.
    for (int i = 4; i < 37; ++i)
        config += std::to_string(i) + " {\ncar-kuid <kuid:400:" + std::to_string(100 + i) + ">\n}\n";
    config += "}\n";
    SpecReference spec = specs.Make(config);
    const auto* consist = dynamic_cast<const ConsistAssetSpec*>(spec.Get());
    ASSERT_NE(consist, nullptr);
    const std::vector<ConsistAssetSpec::Vehicle>& v = consist->GetVehicles();
    // Of the 37 entries, 0 to 36, entry 1 has no car-kuid and drops out, which leaves 36.
    ASSERT_EQ(v.size(), 36u) << "the entry without a vehicle is left out";
    EXPECT_EQ(v[0].vehicle, KUID(400, 1, 0));
    EXPECT_EQ(v[0].runningNumber, "1042");
    EXPECT_TRUE(v[0].reversed);
    EXPECT_EQ(v[1].runningNumber, "-7");
    EXPECT_FALSE(v[1].reversed);
    EXPECT_EQ(v[2].runningNumber, "") << "0 is no number";
    // From here each vehicle sits one place below its entry number: v[3] is entry 4, whose kuid
    // ends in 100 + 4, the same as 101 + 3.
    for (size_t i = 3; i < v.size(); ++i)
        EXPECT_EQ(v[i].vehicle, KUID(400, int32_t(101 + i), 0)) << i;
}

TEST_F(ConsistControlSetTest, ControlsTakeTheUsersKeysOrTheDefaultsOfBaseContent)
{
    SpecReference spec = specs.Make(kControls);
    auto* set = dynamic_cast<ControlSetAssetSpec*>(spec.Get());
    ASSERT_NE(set, nullptr);
    const std::string section = set->GetSectionName();
    EXPECT_EQ(section, "controlset-" + std::string(set->GetKUID().ToString().TextOrEmpty()));
    // Clears keys an earlier run may have left in the user section, since the steps below depend
    // on starting without any.
    set->ResetToDefaults();

    // Not base content: no keys until the user assigns some.
    ControlSetAssetSpec::SetBaseContentTest([](const KUID&) { return false; });
    TagContainer out = TagContainer::MakeNew();
    set->GetControls(out);
    TagContainer horn = out.GetSoup(TagContainer::MakeTagName("horn"));
    ASSERT_FALSE(horn.IsNull());
    EXPECT_STREQ(horn.GetString(TagContainer::MakeTagName("keys")).TextOrEmpty(), "");
    EXPECT_STREQ(horn.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "Horn");
    EXPECT_STREQ(horn.GetString(TagContainer::MakeTagName("desc")).TextOrEmpty(), "Sounds the horn");
    EXPECT_STREQ(horn.GetString(TagContainer::MakeTagName("context")).TextOrEmpty(), "driver");
    // The fallback of -1 tells a missing tag from a stored 0. Only trigger-on-held is in the
    // config; down is 1 and up is 0 by default.
    EXPECT_EQ(horn.GetInt(TagContainer::MakeTagName("trigger-on-held"), -1), 0);
    EXPECT_EQ(horn.GetInt(TagContainer::MakeTagName("trigger-on-down"), -1), 1);
    EXPECT_EQ(horn.GetInt(TagContainer::MakeTagName("trigger-on-up"), -1), 0);
    TagContainer bell = out.GetSoup(TagContainer::MakeTagName("bell"));
    EXPECT_STREQ(bell.GetString(TagContainer::MakeTagName("name")).TextOrEmpty(), "") << "a missing token";
    EXPECT_TRUE(KOBGetSettingsSection(section.c_str()).IsNull() ||
                KOBGetSettingsSection(section.c_str()).GetTagCount() == 0)
        << "nothing stored";

    // Base content: the defaults, stored in the user section.
    ControlSetAssetSpec::SetBaseContentTest([](const KUID&) { return true; });
    TagContainer base = TagContainer::MakeNew();
    // Reading the controls also writes here: it stores the default keys in the section, which the
    // later check on bell's "B" relies on.
    set->GetControls(base);
    EXPECT_STREQ(base.GetSoup(TagContainer::MakeTagName("horn")).GetString(TagContainer::MakeTagName("keys")).TextOrEmpty(),
                 "h");
    // The setting keeps the case as written, "H", while GetControls hands the keys out in lower
    // case.
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "horn").TextOrEmpty(), "H");

    // The user's keys, reassignable controls and known names only; listeners told once each, in order.
    RecordingListener a, b;
    set->AddListener(&a);
    // Adding the same listener twice registers it once, so one change gives it one call.
    set->AddListener(&a);
    set->AddListener(&b);
    // One call mixes a valid change, a fixed control and an unknown name; the last two are skipped
    // and do not hold up the first.
    set->SetKeys({{"horn", "Shift+H,Ctrl+J"}, {"bell", "X"}, {"nonsense", "Y"}});
    EXPECT_EQ(a.told.size(), 1u);
    EXPECT_EQ(b.told.size(), 1u);
    EXPECT_EQ(a.told[0], set);
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "horn").TextOrEmpty(), "Shift+H,Ctrl+J");
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "bell").TextOrEmpty(), "B") << "not reassignable";
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "nonsense").TextOrEmpty(), "");
    TagContainer after = TagContainer::MakeNew();
    set->GetControls(after);
    EXPECT_STREQ(
        after.GetSoup(TagContainer::MakeTagName("horn")).GetString(TagContainer::MakeTagName("keys")).TextOrEmpty(),
        "shift+h,ctrl+j");

    set->RemoveListener(&a);
    // Removing a listener that is already gone does no harm.
    set->RemoveListener(&a);
    set->ResetToDefaults();
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "horn").TextOrEmpty(), "") << "the section is gone";
    TagContainer again = TagContainer::MakeNew();
    set->GetControls(again);
    EXPECT_STREQ(KOBGetSettingString(section.c_str(), "horn").TextOrEmpty(), "H") << "defaults stored again";
    // Still the single call from SetKeys: the reset came after the removal.
    EXPECT_EQ(a.told.size(), 1u);
    // The read above stored the defaults again, so this takes the section out of the settings once
    // more.
    set->ResetToDefaults();
}
