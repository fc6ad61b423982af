/*
 * Checks the link between a world and its rules without session files: the service is attached to
 * both, installed in the W2SessionRules slot, and then called through that slot. One rule with a
 * "speed" property goes through rule data, save, reset and load on a memory stream. The slot is
 * emptied before the service is detached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "persistence/W2SessionRules.h"
#include "rules/BehaviorList.h"
#include "rules/BehaviorSessionRules.h"
#include "rules/ScenarioBehavior.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace rule_session_test {

struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        out = properties.IsNull() ? TagContainer::MakeNew() : properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
    bool GetSessionProperties(TagContainer& out) override
    {
        // The properties given at AddBehavior come back unchanged, which is how speed 30 reaches
        // the rule data.
        out = properties;
        return true;
    }
    TagContainer properties;
};

struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

// Installed in the world's slot, the rules give the session writer its
// "rule-data" and read and write their list with the session.
TEST(BehaviorSessionRules, TheWorldsSessionFilesReachItsRules)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("Rules"));
    Host host;
    BehaviorList rules(host);
    TagContainer props = TagContainer::MakeNew();
    props.SetInt(Zel::PString("speed"), 30);
    rules.AddBehavior(KUID(700011, 4, 0), &props);
    BehaviorSessionRules service;
    service.Attach(world, rules);
    W2SessionRules::Install(&service);
    const TagContainer table = W2SessionRules::Get().GenerateRuleDataTableForSave(world);
    EXPECT_EQ(table.GetSoup(Zel::PString("<kuid:700011:4>")).GetInt(Zel::PString("speed"), 0), 30);
    CXStreamDynamicBuffer stream;
    W2SessionRules::Get().Save(world, stream);
    // Emptying the list here proves that the rule counted after Load came from the stream.
    W2SessionRules::Get().Reset(world);
    EXPECT_EQ(rules.CountItems(), 0u);
    // Writing left the position at the end, so the stream is rewound before it is read.
    stream.Seek(0, 0);
    W2SessionRules::Get().Load(world, stream);
    ASSERT_EQ(rules.CountItems(), 1u);
    EXPECT_EQ(rules.GetFirstRule()->GetAssetKUID(), KUID(700011, 4, 0));
    W2SessionRules::Install(nullptr);
    service.Detach(world);
    // The list still holds its rule, so the empty table shows that a detached service no longer
    // reaches it.
    EXPECT_TRUE(service.GenerateRuleDataTableForSave(world).GetTagCount() == 0);
}

} // namespace rule_session_test
