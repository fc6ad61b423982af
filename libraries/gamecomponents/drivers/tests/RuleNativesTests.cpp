/*
 * Calls the script natives of ScenarioBehavior on a small rule tree and checks their results. The
 * fixture registers the natives, adds a parent and two children to a list, makes a script object
 * for each and binds just the first two. Call looks a native up by signature and runs it on the
 * object bound to a rule, so registering and binding must come before it. Results come back as raw
 * words whose references the test has to release.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptCompileSupport.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorNatives.h"
#include "values/GSArray.h"

namespace rule_natives_test {

struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        return true;
    }
    bool SetProperties(const TagContainer&) override { return true; }
};

struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID&, std::string& name) override
    {
        name = "Rule";
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
    TagContainer* GetSessionStringTable() override { return &session; }
    bool IsRouteEditor() const override { return editor; }
    bool LookUpString(const std::string& key, std::string& text) override
    {
        if (!session.HasTag(Zel::PString(key.c_str())))
            return false;
        text = session.GetString(Zel::PString(key.c_str())).TextOrEmpty();
        return true;
    }
    TagContainer session = TagContainer::MakeNew();
    bool editor = true;
};

struct RuleNativesFixture : ::testing::Test
{
    void SetUp() override
    {
        ScenarioBehaviorNatives::RegisterNatives();
        GSRuntime::GSClass* thing = vosktest::ScriptLibraries::Find("rulethings.gsl", "Thing");
        ASSERT_NE(thing, nullptr);
        for (int i = 0; i < 3; ++i) {
            ScenarioBehavior* r = list.AddBehavior(KUID(700012, i + 1, 0));
            ASSERT_NE(r, nullptr);
            // Indents 0, 1, 1 make the first rule the parent of the other two.
            r->SetIndent(i == 0 ? 0 : 1);
            rules.push_back(r);
            // An object is made for each rule, but making it does not tie it to the rule; Bind
            // does that.
            objects.push_back(scripts.Make(thing));
        }
        // The last child has no script object of its own.
        ScenarioBehaviorNatives::Bind(objects[0], rules[0]);
        ScenarioBehaviorNatives::Bind(objects[1], rules[1]);
    }
    vosktest::NativeCallOutcome Call(ScenarioBehavior* on, const char* signature, std::vector<uint64_t> args = {})
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("ScenarioBehavior", signature);
        EXPECT_NE(native, nullptr) << signature;
        // ASSERT macros return without a value, so a function with a result has to use EXPECT
        // here.
        return vosktest::RunNative(native, ScenarioBehaviorNatives::ObjectOf(on), args);
    }

    Host host;
    BehaviorList list{host};
    std::vector<ScenarioBehavior*> rules;
    vosktest::ScriptLibraries scripts{"rule-natives",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"rulethings.gs", "include \"gs.gs\"\nclass Thing isclass GameObject {};\n"}},
                                      {},
                                      {"gs", "rulethings"}};
    std::vector<GSRuntime::GSGameObject*> objects;
};

TEST_F(RuleNativesFixture, ChildrenParentsAndSessionStrings)
{
    EXPECT_EQ(ScenarioBehaviorNatives::CountRegistered(), ScenarioBehaviorNatives::kNativeCount);
    const auto children = Call(rules[0], "$ScenarioBehavior[]@ScenarioBehavior::GetChildBehaviors()");
    ASSERT_TRUE(children.pushed);
    // The pushed value is a bare word: its header leads to the owning object, which is an array
    // because the signature returns one.
    auto* array = static_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(children.value)->owner);
    ASSERT_EQ(array->length, 1) << "a child without a script object is left out";
    EXPECT_EQ(array->items[0], objects[1]->GetInstance(nullptr));
    // The result holds a reference that is dropped here, after the last read of the array.
    GSRuntime::GSReleaseReference(children.value);
    const auto parent = Call(rules[1], "$ScenarioBehavior@ScenarioBehavior::GetParentBehavior()");
    EXPECT_EQ(parent.value, objects[0]->GetInstance(nullptr));
    GSRuntime::GSReleaseReference(parent.value);
    // Zero is the script's null, so there is no reference to release.
    EXPECT_EQ(Call(rules[0], "$ScenarioBehavior@ScenarioBehavior::GetParentBehavior()").value, 0u)
        << "a top-level rule of a session has none";
    // Session strings: a null tag sets nothing.
    Call(rules[0], "$void@ScenarioBehavior::SetSessionString(string,string)", {0, 0});
    EXPECT_EQ(host.session.GetTagCount(), 0u);
    // A rule that goes unbinds its object.
    GSRuntime::GSObjectReference* first = objects[0];
    delete rules[0];
    EXPECT_EQ(ScenarioBehaviorNatives::RuleOf(first), nullptr);
    // The scripts are declared after the list and so are destroyed before it; this drops the last
    // binding while both still exist.
    ScenarioBehaviorNatives::Unbind(objects[1]);
}

} // namespace rule_natives_test
