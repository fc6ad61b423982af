/*
 * Tests the dialog that edits a session's rules, name and description. Opening takes a snapshot of
 * the saved rules and fills an empty list with the defaults; the buttons then change the live
 * rules at once through RuleList. Cancel restores the rules from the snapshot, while accept writes
 * the texts and marks the session changed. After a delete or a cancel, rules must be fetched again
 * and not reached through old pointers. A LIST event makes the dialog set its buttons by the
 * current selection.
 */
#include "rules/DlgProfileEdit.h"

#include "persistence/SessionData.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace profileedittests
{

// A rule's script keeps the properties it is given.
struct Script : BehaviorScript
{
    TagContainer properties = TagContainer::MakeNew();
    bool GetProperties(TagContainer& out) override
    {
        out = properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
};

// Accepts any KUID and names the rule after its content id, so tests can make rules without
// installed assets.
struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

// The rule list element over the world's rules.
struct RuleList : ProfileRuleList
{
    explicit RuleList(BehaviorList& r) : rules(r) {}
    BehaviorList& rules;
    // Plain pointers into the rule list; they dangle once a rule is deleted, so DeleteSelected
    // clears them.
    std::vector<ScenarioBehavior*> selection;
    std::vector<const ScenarioBehavior*> viewOnly;
    bool allowAll = false, runTime = false;
    std::vector<std::string> calls;

    void ShowRunTimeState(bool on) override { runTime = on; }
    void ClearSelection() override
    {
        calls.push_back("clear");
        selection.clear();
    }
    void AddRule() override
    {
        calls.push_back("add");
        rules.AddBehavior(KUID(700010, 99, 0));
    }
    void DeleteSelected() override
    {
        calls.push_back("delete");
        for (ScenarioBehavior* r : selection)
        {
            // Remove takes the rule out of the list but does not free it, so the object is deleted
            // here.
            rules.Remove(r);
            delete r;
        }
        selection.clear();
        rules.RenumberRules();
    }
    void EditSelected() override { calls.push_back("edit"); }
    void MoveUp() override { calls.push_back("up"); }
    void MoveDown() override { calls.push_back("down"); }
    void LowerLevel() override { calls.push_back("lower"); }
    void RaiseLevel() override
    {
        calls.push_back("raise");
        for (ScenarioBehavior* r : selection)
            r->SetIndent(r->GetIndent() + 1);
    }
    std::vector<ScenarioBehavior*> GetSelection() const override { return selection; }
    bool AllowsEditingAll() const override { return allowAll; }
    bool IsViewOnly(const ScenarioBehavior& r) const override
    {
        return std::find(viewOnly.begin(), viewOnly.end(), &r) != viewOnly.end();
    }
};

struct Services : ProfileEditServices
{
    SessionData session;
    bool driving = false;
    int32_t changed = 0, closes = 0;
    SessionData* GetSessionData(bool) override { return &session; }
    void SetSessionChanged() override { ++changed; }
    bool IsDriving() const override { return driving; }
    std::string Localise(const std::string& key) const override { return "L" + key; }
    void CloseWindow() override { ++closes; }
};

// The rules in their saved form, so one comparison covers whatever SaveRules writes. Building the
// string with the size keeps zero bytes.
std::string Bytes(BehaviorList& rules)
{
    CXStreamDynamicBuffer stream;
    rules.SaveRules(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

struct Fixture
{
    // Members are built in this order: rules needs host, and list needs rules, so the order must
    // stay.
    Host host;
    BehaviorList rules{host};
    RuleList list{rules};
    Services services;
    // value goes into the script's properties, where it later shows whether a cancel brought them
    // back.
    ScenarioBehavior* Add(int32_t content, int32_t indent, int32_t value)
    {
        ScenarioBehavior* r = rules.AddBehavior(KUID(700010, content, 0));
        r->SetIndent(indent);
        TagContainer p = TagContainer::MakeNew();
        p.SetInt(Zel::PString("value"), value);
        r->GetScript()->SetProperties(p);
        return r;
    }
};

TEST(DlgProfileEdit, CancelPutsTheRulesBackByteForByte)
{
    Fixture f;
    f.Add(1, 0, 10);
    ScenarioBehavior* second = f.Add(2, 1, 20);
    f.Add(3, 0, 30);
    const std::string before = Bytes(f.rules);
    ASSERT_FALSE(before.empty());

    DlgProfileEdit d(f.rules, f.list, f.services);
    CXStreamDynamicBuffer& snapshot = d.GetSnapshot();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(snapshot.GetData()), size_t(snapshot.GetSize())), before);
    f.list.selection = {second};
    // Must follow the new selection: BMRT is disabled while nothing is selected and would ignore
    // its click.
    d.OnChildEvent("LIST", 111);
    d.OnChildEvent("BMRT", 1);
    d.OnChildEvent("BDEL", 1);
    d.OnChildEvent("BADD", 1);
    f.rules.GetFirstRule()->GetScript()->SetProperties(TagContainer::MakeNew());
    // Without a real change here, equal bytes after the cancel would prove nothing.
    ASSERT_NE(Bytes(f.rules), before);
    d.SetNameText("Changed");
    d.OnChildEvent("VW_R", 1);
    EXPECT_TRUE(d.IsClosed());
    // The list must let go of its selection, whose pointers may refer to rules that the cancel
    // replaces.
    EXPECT_EQ(f.list.calls.back(), "clear");
    EXPECT_EQ(Bytes(f.rules), before);
    // Fetched anew, because BDEL has destroyed the object behind second.
    std::vector<ScenarioBehavior*> order = f.rules.GetRulesInOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1]->GetIndent(), 1);
    TagContainer p;
    ASSERT_TRUE(order[0]->GetScript() && order[0]->GetScript()->GetProperties(p));
    EXPECT_EQ(p.GetInt(Zel::PString("value"), -1), 10);
    EXPECT_EQ(f.services.changed, 0);
    // Text may be null for a name that was never set, which counts as empty.
    EXPECT_EQ(f.services.session.name.Text() ? std::string(f.services.session.name.Text()) : "", "");
}

// The opening itself fills the empty list, with as many rules as DefaultRules(0) has. It also
// tells the rule list whether to show run-time state, which depends on IsDriving.
TEST(DlgProfileEdit, ASessionWithoutRulesGetsTheDefaults)
{
    Fixture f;
    DlgProfileEdit d(f.rules, f.list, f.services);
    EXPECT_EQ(f.rules.GetRulesInOrder().size(), BehaviorList::DefaultRules(0).size());
    EXPECT_EQ(d.GetTitle(), "L$pedt_title_lbl");
    EXPECT_FALSE(f.list.runTime);
    Fixture g;
    g.services.driving = true;
    DlgProfileEdit driving(g.rules, g.list, g.services);
    EXPECT_TRUE(g.list.runTime);
}

// b has indent 1 and follows a, so it is nested in a; a and c are top-level rules.
TEST(DlgProfileEdit, ButtonsFollowTheSelection)
{
    Fixture f;
    ScenarioBehavior* a = f.Add(1, 0, 1);
    ScenarioBehavior* b = f.Add(2, 1, 2);
    ScenarioBehavior* c = f.Add(3, 0, 3);
    struct Case
    {
        const char* name;
        std::vector<ScenarioBehavior*> selection;
        std::vector<const ScenarioBehavior*> viewOnly;
        bool allowAll;
        // True means disabled; move stands for BMUP, BMDN, BMLT and BMRT together.
        bool add, edit, del, move; // disabled
        const char* editCaption;
    };
    // With nothing selected, just the move buttons are off. Two ordinary rules turn off add and
    // edit but can be deleted and moved. A view-only rule turns off add, delete and move, though
    // alone it can still be opened under the view caption; allowAll lifts this. The pair a and b
    // comes in both orders, since the result must not depend on which was picked first.
    const Case cases[] = {
        {"none", {}, {}, false, false, false, false, true, "L$pedt_behavior_edit_lbl"},
        {"one", {a}, {}, false, false, false, false, false, "L$pedt_behavior_edit_lbl"},
        {"two", {a, c}, {}, false, true, true, false, false, "L$pedt_behavior_edit_lbl"},
        {"view-only top level", {a}, {a}, false, true, false, true, true, "L$pedt_behavior_view_lbl"},
        {"view-only child alone", {b}, {b}, false, true, false, true, true, "L$pedt_behavior_view_lbl"},
        {"view-only child with its parent", {a, b}, {b}, false, true, true, true, true, "L$pedt_behavior_view_lbl"},
        {"view-only child with parent first", {b, a}, {b}, false, true, true, true, true, "L$pedt_behavior_view_lbl"},
        {"editing allowed", {b}, {b}, true, false, false, false, false, "L$pedt_behavior_edit_lbl"},
    };
    DlgProfileEdit d(f.rules, f.list, f.services);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        f.list.selection = k.selection;
        f.list.viewOnly = k.viewOnly;
        f.list.allowAll = k.allowAll;
        d.OnChildEvent("LIST", 111);
        EXPECT_EQ(d.GetButton("BADD").disabled, k.add);
        EXPECT_EQ(d.GetButton("BEDT").disabled, k.edit);
        EXPECT_EQ(d.GetButton("BDEL").disabled, k.del);
        EXPECT_EQ(d.GetButton("BEDT").caption, k.editCaption);
        for (const char* id : {"BMUP", "BMDN", "BMLT", "BMRT"})
            EXPECT_EQ(d.GetButton(id).disabled, k.move) << id;
    }
    // In view-only mode a nested rule may go with the rule it lies in, but the
    // parent of a top-level rule is the root entry, which is never selected.
    f.list.allowAll = false;
    f.list.selection = {b};
    f.list.viewOnly = {b};
    d.UpdateButtons();
    EXPECT_TRUE(d.GetButton("BDEL").disabled);
    EXPECT_EQ(f.rules.GetParent(b), a);
    // A disabled button does nothing.
    f.list.selection = {};
    // The empty selection turns the move buttons off, and the log is cleared so that a call caused
    // by the click would show.
    d.UpdateButtons();
    f.list.calls.clear();
    d.OnChildEvent("BMUP", 1);
    EXPECT_TRUE(f.list.calls.empty());
}

// Three dialogs run over one session. The first is accepted without an edit and still counts as a
// change.
TEST(DlgProfileEdit, AcceptWritesTheTextsAndAlwaysMarksTheSessionChanged)
{
    Fixture f;
    f.Add(1, 0, 1);
    f.services.session.name = CXString("Morning");
    f.services.session.description = CXString("Early trains");
    DlgProfileEdit same(f.rules, f.list, f.services);
    EXPECT_EQ(same.GetNameText(), "Morning");
    same.OnChildEvent("VW_L", 1);
    EXPECT_EQ(f.services.changed, 1);
    EXPECT_STREQ(f.services.session.name.Text(), "Morning");

    DlgProfileEdit d(f.rules, f.list, f.services);
    d.SetNameText("Evening");
    d.SetDescriptionText("Late trains");
    d.OnChildEvent("VW_L", 1);
    EXPECT_STREQ(f.services.session.name.Text(), "Evening");
    EXPECT_STREQ(f.services.session.description.Text(), "Late trains");
    EXPECT_EQ(f.services.changed, 2);

    // A layout without "DESC" leaves the description alone.
    DlgProfileEdit noDesc(f.rules, f.list, f.services, true, false);
    // The text is set but must not reach the session, which keeps what the second dialog wrote.
    noDesc.SetDescriptionText("ignored");
    noDesc.OnChildEvent("VW_L", 1);
    EXPECT_STREQ(f.services.session.description.Text(), "Late trains");
}

} // namespace profileedittests
