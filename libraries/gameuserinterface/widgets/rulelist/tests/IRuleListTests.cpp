/*
 * Drives a rule list through its commands, keys, mouse, menus and dialogs and checks the outcome
 * against the rules it shows. RuleListFixture joins a BehaviorList, backed by a fake Host and
 * Script, to a live IRuleList inside a window system, with a fake Clipboard installed as the
 * global one. A typical test calls Fill to make rules r1, r2 and so on, Select to pick some by
 * name, runs a command and compares Shape, which also checks that positions and rows agree. The
 * block format, the path filter, the state title and the layout keyword are tested without the
 * fixture.
 */
#include "IRuleList.h"
#include "RuleClipboard.h"

#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"

#include "compression/ZelLZSSCompress.h"
#include "element/UIWindowSystem.h"
#include "files/TagDatabaseFile.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

std::string RuleRelationAssetPath(const std::string& text);

namespace rulelisttest {

// A rule script that keeps its properties and names its children's relation.
struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        // Before anything is stored the caller gets an empty container, not a null one.
        out = properties.IsNull() ? TagContainer::MakeNew() : properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
    bool IsCorrectlyConfigured(bool& c) override
    {
        c = true;
        return true;
    }
    bool GetChildRelationshipIcon(BehaviorScript&, std::string& icon) override
    {
        icon = relation;
        return true;
    }
    TagContainer properties;
    std::string relation = "simultaneous";
};

// Knows assets by their content id alone. Ids below 900 and kPlainRule are behaviours named "r"
// plus the id, ids 500 to 899 are also templates named "t" plus the id, and the rest are unknown:
// Rule(7) is r7, Rule(501) as a template is t501, and Rule(950) is refused.
struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        if (k.contentId >= 900 && k != IRuleList::kPlainRule)
            return false;
        name = "r" + std::to_string(k.contentId);
        return true;
    }
    // Templates 500 and up hold one member rule, r1.
    bool GetTemplateSpec(const KUID& k, TagContainer& config, std::string& name, std::string& description) override
    {
        if (k.contentId < 500 || k.contentId >= 900)
            return false;
        config = TagContainer::MakeNew();
        TagContainer table = config.GetOrAddSoup(Zel::PString("rule-properties"));
        // The member's indent counts from the level below its template, so under t500:0 this 0
        // shows up as r1:1. Its KUID equals Rule(1), which is why it shares the name r1 with the
        // first rule that Fill makes.
        TagContainer member = table.GetOrAddSoup(Zel::PString("0"));
        member.SetKUID(Zel::PString("kuid"), KUID(700010, 1, 0));
        member.SetInt(Zel::PString("indent"), 0);
        name = "t" + std::to_string(k.contentId);
        description = "a template";
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

// A clipboard that stores or refuses, as told.
class Clipboard : public RuleClipboard
{
public:
    bool SetText(const std::string& utf8) override
    {
        text = utf8;
        return true;
    }
    bool SetBlock(const std::string& format, const std::vector<uint8_t>& bytes) override
    {
        // Only the block is refused. SetText still succeeds, so a copy can fail with its text
        // already stored.
        if (refuse)
            return false;
        blocks[format] = bytes;
        return true;
    }
    bool GetBlock(const std::string& format, std::vector<uint8_t>& bytes) override
    {
        const auto it = blocks.find(format);
        if (it == blocks.end())
            return false;
        bytes = it->second;
        return true;
    }
    std::string text;
    std::map<std::string, std::vector<uint8_t>> blocks;
    bool refuse = false;
};

KUID Rule(int32_t id) { return KUID(700010, id, 0); }

// Member order matters: rules keeps using host, so host is declared first and destroyed last. The
// list is a raw pointer that SetUp creates and TearDown deletes while the rules, the clipboard and
// the window system still exist.
class RuleListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RuleClipboard::Set(&clipboard);
        system.SetScreenSize(800, 600);
        IElement::AttachChild(&system, &owner);
        list = new IRuleList(&owner);
        list->left = 0;
        list->top = 0;
        list->right = 400;
        list->bottom = 500;
        IElement::AttachChild(&owner, list);
    }
    void TearDown() override
    {
        // Detached before it is deleted, so the owner is not left with a child that no longer
        // exists.
        list->DetachFromParent();
        delete list;
        owner.DetachFromParent();
        system.TearDown();
        // The installed clipboard is a member of this fixture and dies with it, so the global
        // pointer goes back to the in-process default.
        RuleClipboard::Set(nullptr);
    }
    // Rules r1, r2, ... with the indents given.
    void Fill(const std::vector<int32_t>& indents)
    {
        // Ids count from 1 while the index counts from 0: {0, 1, 1} makes r1:0, r2:1 and r3:1. The
        // rows are built once, after the last indent is set.
        for (size_t i = 0; i < indents.size(); ++i) {
            ScenarioBehavior* r = rules.AddBehavior(Rule(int32_t(i + 1)));
            ASSERT_NE(r, nullptr);
            r->SetIndent(indents[i]);
        }
        list->SetRuleList(&rules);
    }
    ScenarioBehavior* Named(const std::string& name)
    {
        // The first match in position order wins. This matters once names repeat: in r1:0 r2:1
        // r3:0 r1:0 r2:1 the name r1 means the rule at position 0.
        for (ScenarioBehavior* r : rules.GetRulesInOrder())
            if (r->GetName() == name)
                return r;
        return nullptr;
    }
    void Select(const std::vector<std::string>& names)
    {
        list->ClearSelection();
        // Under Ctrl a selected row joins the selection instead of replacing it, which lets
        // several names be picked in turn. The modifiers are cleared afterwards so that they don't
        // colour the command under test.
        list->SetModifiers(IRuleList::kCtrl);
        for (const std::string& n : names)
            list->SetSelected(list->RowOfRule(Named(n)), true);
        list->SetModifiers(0);
    }
    // "name:indent" in position order; checks that positions are 0..n-1 and
    // that row i shows the rule at position i.
    std::string Shape()
    {
        std::string out;
        // These checks are EXPECTs, so a mismatch is reported and the string is still built,
        // giving the caller's comparison something to show.
        const std::vector<ScenarioBehavior*> order = rules.GetRulesInOrder();
        EXPECT_EQ(int32_t(order.size()), list->RowCount());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(order[i]->GetOrderIndex(), uint32_t(i));
            EXPECT_EQ(list->RuleAtRow(int32_t(i)), order[i]) << "row " << i;
            out += (i ? " " : "") + order[i]->GetName() + ":" + std::to_string(order[i]->GetIndent());
        }
        return out;
    }

    Host host;
    BehaviorList rules{host};
    Clipboard clipboard;
    UIWindowSystem system;
    IElement owner;
    IRuleList* list = nullptr;
};

// One structure edit: the starting indents, the rules selected, the command, the shape that must
// result and by how much the refusal count must rise. The command is a plain function pointer, so
// the lambdas in the table can't capture anything.
struct EditCase
{
    const char* name;
    std::vector<int32_t> indents;
    std::vector<std::string> selected;
    void (*command)(IRuleList&);
    const char* shape;
    int32_t refusals;
};

TEST_F(RuleListFixture, StructureEditsKeepPositionsAndRowsInStep)
{
    // A refused command leaves the shape alone and adds one refusal, but a move with nothing
    // selected adds none. A subtree travels with its parent, so r1 with the child r2 already
    // counts as last in {0, 1}. Outdenting r3 in {0, 1, 1, 1} leaves r4 at 1, where it becomes
    // r3's child. A drop upward lands in front of the rule at the index, a drop downward behind
    // it: r1 and r2 dropped at 3 end up after r4.
    const EditCase cases[] = {
        {"indent", {0, 1, 1, 0, 0}, {"r4"}, [](IRuleList& l) { l.IndentSelected(); }, "r1:0 r2:1 r3:1 r4:1 r5:0", 0},
        {"indent against a shallower rule", {0, 1, 1, 0, 0}, {"r2"}, [](IRuleList& l) { l.IndentSelected(); },
         "r1:0 r2:1 r3:1 r4:0 r5:0", 1},
        {"indent the first rule", {0, 0}, {"r1"}, [](IRuleList& l) { l.IndentSelected(); }, "r1:0 r2:0", 1},
        {"outdent a middle child", {0, 1, 1, 1}, {"r3"}, [](IRuleList& l) { l.OutdentSelected(); },
         "r1:0 r2:1 r3:0 r4:1", 0},
        {"outdent at the top level", {0, 1}, {"r1"}, [](IRuleList& l) { l.OutdentSelected(); }, "r1:0 r2:1", 1},
        {"up past a sibling's subtree", {0, 1, 1, 0, 0}, {"r4"}, [](IRuleList& l) { l.MoveSelectedUp(); },
         "r4:0 r1:0 r2:1 r3:1 r5:0", 0},
        {"up out of the parent", {0, 1, 1, 0}, {"r2"}, [](IRuleList& l) { l.MoveSelectedUp(); },
         "r2:0 r1:0 r3:1 r4:0", 0},
        {"up with the first selected", {0, 0}, {"r1"}, [](IRuleList& l) { l.MoveSelectedUp(); }, "r1:0 r2:0", 1},
        {"down with the subtree", {0, 1, 1, 0, 0}, {"r1"}, [](IRuleList& l) { l.MoveSelectedDown(); },
         "r4:0 r1:0 r2:1 r3:1 r5:0", 0},
        {"down out of the parent", {0, 1, 1, 0}, {"r3"}, [](IRuleList& l) { l.MoveSelectedDown(); },
         "r1:0 r2:1 r4:0 r3:0", 0},
        {"down with the last selected", {0, 1}, {"r1"}, [](IRuleList& l) { l.MoveSelectedDown(); }, "r1:0 r2:1", 1},
        {"to the top", {0, 0, 1, 0}, {"r4"}, [](IRuleList& l) { l.MoveSelectedToTop(); }, "r4:0 r1:0 r2:0 r3:1", 0},
        {"to the bottom", {0, 1, 0, 0}, {"r1"}, [](IRuleList& l) { l.MoveSelectedToBottom(); },
         "r3:0 r4:0 r1:0 r2:1", 0},
        {"to the top with nothing selected", {0, 0}, {}, [](IRuleList& l) { l.MoveSelectedToTop(); }, "r1:0 r2:0", 0},
        {"drop upward", {0, 0, 1, 0}, {"r4"}, [](IRuleList& l) { l.MoveSelectedToIndex(1); },
         "r1:0 r4:0 r2:0 r3:1", 0},
        {"drop downward", {0, 1, 0, 0}, {"r1"}, [](IRuleList& l) { l.MoveSelectedToIndex(3); },
         "r3:0 r4:0 r1:0 r2:1", 0},
        {"remove a subtree", {0, 1, 0}, {"r1"}, [](IRuleList& l) { l.RemoveSelected(); }, "r3:0", 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the whole table, so the rules are emptied here and Fill can
        // name them from r1 again.
        rules.Clear();
        Fill(c.indents);
        Select(c.selected);
        // The count runs on over the cases, so only its difference says what this command did.
        const int32_t before = list->GetRefusalCount();
        c.command(*list);
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_EQ(list->GetRefusalCount() - before, c.refusals);
    }
}

TEST_F(RuleListFixture, InsertionFollowsTheAnchorAndItsCollapsedSubtree)
{
    Fill({0, 1, 0});
    ScenarioBehavior* added = new ScenarioBehavior(rules, Rule(7));
    added->SetIndent(1);
    list->InsertRule(added, Named("r1")); // expanded: right after it, as its first child
    EXPECT_EQ(Shape(), "r1:0 r7:1 r2:1 r3:0");
    Named("r1")->SetExpanded(false);
    ScenarioBehavior* second = new ScenarioBehavior(rules, Rule(8));
    list->InsertRule(second, Named("r1")); // after the hidden descendants
    EXPECT_EQ(Shape(), "r1:0 r7:1 r2:1 r8:0 r3:0");
    // The flag serves one insertion: InsertRule clears it, as the check below shows, and the next
    // rule goes after its anchor again.
    list->SetInsertAbove(true);
    ScenarioBehavior* third = new ScenarioBehavior(rules, Rule(9));
    list->InsertRule(third, Named("r3"));
    EXPECT_FALSE(list->IsInsertAbove());
    EXPECT_EQ(Shape(), "r1:0 r7:1 r2:1 r8:0 r9:0 r3:0");
    // Rows of a collapsed rule's descendants take no height.
    EXPECT_FLOAT_EQ(list->GetRowHeight(list->RowOfRule(Named("r7"))), 0.0f);
    EXPECT_FLOAT_EQ(list->GetRowHeight(list->RowOfRule(Named("r8"))), 52.0f);
}

// The document of three rules of indents 3, 4 and 4.
std::string ThreeRuleDocument(int32_t top)
{
    // Mirrors what a copy writes: items under the keys "0", "1" and "2", each with its kuid, a
    // selected flag and a data container holding the indent. Only the first item is marked as
    // selected, so a paste must select r20 and not its children.
    TagContainer document = TagContainer::MakeNew();
    const int32_t indents[] = {3, 4, 4};
    for (int i = 0; i < 3; ++i) {
        TagContainer item = TagContainer::MakeNew();
        item.SetKUID(Zel::PString("kuid"), Rule(20 + i));
        item.SetInt(Zel::PString("selected"), i == 0 ? 1 : 0);
        TagContainer data = TagContainer::MakeNew();
        data.SetInt(Zel::PString("indent"), indents[i]);
        item.SetSoup(Zel::PString("data"), data);
        document.SetSoup(Zel::PString(std::to_string(i).c_str()), item);
    }
    // The indent of the outermost copied rules. A paste subtracts it and adds the level at the
    // target: with 3 here, the indents 3, 4 and 4 pasted after a childless rule at 1 become 1, 2
    // and 2.
    document.SetInt(Zel::PString("top-level-indent"), top);
    std::string text;
    TagDatabaseFile::WriteTextToString(document, text);
    return text;
}

TEST_F(RuleListFixture, PastedIndentsFollowTheRuleBeforeThem)
{
    Fill({0, 1});
    clipboard.blocks[RuleClipboardFormat::FormatName()] = RuleClipboardFormat::Encode(ThreeRuleDocument(3));
    list->PasteRules(1); // after r2, indent 1, childless
    EXPECT_EQ(Shape(), "r1:0 r2:1 r20:1 r21:2 r22:2");
    // Only the item recorded as selected is selected again (its children through it).
    EXPECT_TRUE(list->IsDirectlySelected(Named("r20")));
    EXPECT_FALSE(list->IsDirectlySelected(Named("r21")));
    EXPECT_TRUE(list->IsRuleSelected(Named("r21"), true));
    // With nothing selected the rules go to the end.
    list->PasteRules(-1);
    EXPECT_EQ(rules.GetLastRule()->GetName(), "r22");
    // Two rules from Fill and three from each of the two pastes.
    EXPECT_EQ(list->RowCount(), 8);
}

TEST_F(RuleListFixture, CopyAndPasteCarryAParentWithItsChild)
{
    Fill({0, 1, 0});
    // Only the parent is selected, yet its child must travel with it. After the paste the selected
    // count is 1, because the child is selected through its parent and not counted by itself.
    Select({"r1"});
    ASSERT_TRUE(list->CopySelected());
    EXPECT_NE(clipboard.text.find("top-level-indent"), std::string::npos);
    const std::optional<std::string> text =
        RuleClipboardFormat::Decode(clipboard.blocks[RuleClipboardFormat::FormatName()]);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, clipboard.text);
    list->PasteRules(2);
    EXPECT_EQ(Shape(), "r1:0 r2:1 r3:0 r1:0 r2:1");
    EXPECT_EQ(list->GetSelectedCount(), 1);
}

TEST_F(RuleListFixture, ACutWhoseCopyWasNotStoredRemovesNothing)
{
    Fill({0, 0, 0});
    Select({"r2"});
    // The cut depends on the block being stored. With the block refused it must return false and
    // keep r2, or the rule would be lost from both the list and the clipboard.
    clipboard.refuse = true;
    EXPECT_FALSE(list->CutSelected());
    EXPECT_EQ(Shape(), "r1:0 r2:0 r3:0");
    clipboard.refuse = false;
    EXPECT_TRUE(list->CutSelected());
    EXPECT_EQ(Shape(), "r1:0 r3:0");
    // Copy with nothing selected leaves the clipboard as it was.
    clipboard.blocks.clear();
    list->ClearSelection();
    EXPECT_FALSE(list->CopySelected());
    EXPECT_TRUE(clipboard.blocks.empty());
}

// Reads a little-endian word apart from the code under test. Each byte is widened to uint32_t
// before the shift, since a byte of 128 or more shifted by 24 as an int would run into the sign
// bit. There is no bounds check, so callers test the size first.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(RuleClipboardFormatTest, TheBlockIsTheLengthsAndTheCompressedTextAndDecodesBack)
{
    // The same document twice gives the compressor a long repeat to work with.
    const std::string text = ThreeRuleDocument(3) + ThreeRuleDocument(3);
    const std::vector<uint8_t> block = RuleClipboardFormat::Encode(text);
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(U32(block, 0), block.size() - 4); // n + 4
    EXPECT_EQ(U32(block, 4), text.size());       // L
    // The text is compressed again with the same room of L + 1 bytes and the same level, so the
    // result must match the block byte for byte from offset 8 on.
    std::vector<uint8_t> compressed(text.size() + 1);
    const uint32_t n = LZSSCompressMemory(compressed.data(), uint32_t(compressed.size()),
                                          reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 9);
    compressed.resize(n);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.end()), compressed);
    EXPECT_LT(block.size(), text.size()); // it did compress
    EXPECT_EQ(RuleClipboardFormat::Decode(block), text);
    EXPECT_EQ(RuleClipboardFormat::FormatName(), "holvar-76401-rule-data\r\n\r\n");
    // Text that does not compress travels stored, and still decodes.
    std::string noise;
    // As 251 is prime, the first 251 bytes all differ. The very first is zero, so the round trip
    // also shows that the length decides where the text ends and not a NUL.
    for (int i = 0; i < 300; ++i)
        noise += char((i * 7919) % 251);
    EXPECT_EQ(RuleClipboardFormat::Decode(RuleClipboardFormat::Encode(noise)), noise);
}

TEST(RuleClipboardFormatTest, DamagedOrOversizedBlocksAreRefused)
{
    const std::vector<uint8_t> good = RuleClipboardFormat::Encode("rules");
    // Overwrites one header word in a copy of the good block. A change at offset 4 leaves the
    // frame length correct, so Decode gets as far as the checks on L: 0 and kMaxDocument + 1 fail
    // the range test, while 6 passes it and fails only because "rules" expands to 5 bytes. The
    // block that lost its last byte already fails on the frame length.
    auto with = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(value >> (8 * i));
        return b;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {1, 2, 3},
        std::vector<uint8_t>(good.begin(), good.begin() + 7),
        with(0, 1000),                                  // frame length disagrees
        with(4, 0),                                     // empty document
        with(4, RuleClipboardFormat::kMaxDocument + 1), // above the cap
        with(4, 6),                                     // expands to other than L
        std::vector<uint8_t>(good.begin(), good.end() - 1),
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(RuleClipboardFormat::Decode(bad[i]).has_value()) << i;
}

TEST_F(RuleListFixture, ABadBlockPastesNothingAndKeepsTheSelection)
{
    Fill({0, 0});
    Select({"r1"});
    // The frame is sound: 12 bytes with 8 in the first word. L is 200 and under the cap, so the
    // refusal has to come from the expansion, where four bytes would have to yield exactly 200.
    clipboard.blocks[RuleClipboardFormat::FormatName()] = {8, 0, 0, 0, 200, 0, 0, 0, 1, 2, 3, 4};
    list->PasteRules(0);
    EXPECT_EQ(Shape(), "r1:0 r2:0");
    EXPECT_TRUE(list->IsDirectlySelected(Named("r1")));
}

TEST(RuleRelationPathTest, OnlyPathsInsideTheAssetFolderAreKept)
{
    EXPECT_EQ(RuleRelationAssetPath("icon.tga"), "icon.tga");
    EXPECT_EQ(RuleRelationAssetPath("art\\icon.tga"), "art/icon.tga");
    // Parent steps are refused wherever they stand, even in "a/..", which would not leave the
    // folder. Rooted, server and drive paths are refused as well, and a refusal is an empty
    // string.
    for (const char* refused : {"", "../icon.tga", "art/../../x.tga", "..", "/etc/passwd", "\\\\server\\x",
                                "C:\\icon.tga", "a/.."})
        EXPECT_EQ(RuleRelationAssetPath(refused), "") << refused;
}

TEST_F(RuleListFixture, HeldRightButtonOpensOneMenu)
{
    Fill({0, 0});
    // The open count is shared by the whole program, so the test compares against its value at the
    // start.
    const int32_t before = ContextualMenu::GetOpenCount();
    system.OnMouseButton(0, 50, 20, UIMouse::kRightDown);
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before + 1);
    EXPECT_TRUE(list->IsDirectlySelected(Named("r1")));
    // The was-down flag marks a button that is still held, not pressed anew, and so these calls
    // must not open further menus.
    for (int i = 0; i < 3; ++i)
        list->OnMouseButton(0, UIPoint{50, 20}, UIMouse::kRightDown | UIMouse::kRightWasDown);
    EXPECT_EQ(ContextualMenu::GetOpenCount(), before + 1);
    // The menu of a multiple selection has no edit item.
    Select({"r1", "r2"});
    const TagContainer soup = list->BuildContextMenu();
    for (int32_t i = 0; i < MenuSoup::CountItems(soup); ++i)
        EXPECT_NE(MenuSoup::GetID(MenuSoup::GetItemAt(soup, i)), "edit_selected");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(soup, 0)), "create_template");
    CloseOpenContextMenu(&system);
    system.Update();
}

TEST_F(RuleListFixture, KeysSelectAndEdit)
{
    // The steps build on each other. Down selects r3, Ctrl+Home moves it to the top, where it
    // can't be indented, Ctrl+X removes it and leaves nothing selected, and so Ctrl+V puts it back
    // at the end.
    Fill({0, 0, 0});
    list->OnKey(UIKeyEvent{40, true}); // Down with nothing selected: the last rule
    EXPECT_TRUE(list->IsDirectlySelected(Named("r3")));
    list->OnKey(UIKeyEvent{36, true, true}); // Ctrl+Home
    EXPECT_EQ(Shape(), "r3:0 r1:0 r2:0");
    list->OnKey(UIKeyEvent{39, true, true}); // Ctrl+Right: the first rule cannot indent
    EXPECT_EQ(list->GetRefusalCount(), 1);
    list->OnKey(UIKeyEvent{88, true, true}); // Ctrl+X cuts without a warning
    EXPECT_EQ(Shape(), "r1:0 r2:0");
    list->OnKey(UIKeyEvent{86, true, true}); // Ctrl+V with nothing selected: at the end
    EXPECT_EQ(Shape(), "r1:0 r2:0 r3:0");
}

TEST_F(RuleListFixture, AClonedFirstTemplateStaysFirst)
{
    Fill({});
    list->OnTemplateDialogDone(0, Rule(500)); // nothing selected: at the end of the empty list
    // Added straight to the rules, behind the list's back, so SetRuleList has to rebuild the rows
    // before Shape compares them.
    ScenarioBehavior* r2 = rules.AddBehavior(Rule(2));
    ASSERT_NE(r2, nullptr);
    list->SetRuleList(&rules);
    EXPECT_EQ(Shape(), "t500:0 r1:1 r2:0");
    EXPECT_TRUE(Named("r1")->IsTemplateMember());
    Select({"t500"});
    // t500 has no rule before it, so its clone has no anchor to follow. Without the special case
    // for the front it would end up behind r2, as r2:0 t501:0 r1:1.
    list->OnTemplateDialogDone(3, Rule(501));
    EXPECT_EQ(Shape(), "t501:0 r1:1 r2:0");
}

TEST_F(RuleListFixture, ATemplateFromASelectionAtTheFirstRuleTakesItsPlace)
{
    Fill({0, 0, 0});
    Select({"r1"});
    // The selected r1 is removed and the template takes its place; the r1:1 in the result is the
    // template's own member, which happens to have the same name.
    list->OnTemplateFromSelectionDone(0, Rule(500));
    EXPECT_EQ(Shape(), "t500:0 r1:1 r2:0 r3:0");
    EXPECT_TRUE(list->IsDirectlySelected(Named("t500")));
    // After another rule the template follows it.
    Select({"r3"});
    list->OnTemplateFromSelectionDone(0, Rule(501));
    EXPECT_EQ(Shape(), "t500:0 r1:1 r2:0 t501:0 r1:1");
}

TEST_F(RuleListFixture, ConvertingATemplateKeepsItsContentsAsPlainChildren)
{
    Fill({});
    list->OnTemplateDialogDone(0, Rule(500));
    Select({"t500"});
    // The template turns into kPlainRule, which Host names r1201. Its member keeps its position
    // and indent but is no longer marked as belonging to a template.
    list->ConvertSelectedTemplates();
    EXPECT_EQ(Shape(), "r1201:0 r1:1");
    EXPECT_FALSE(Named("r1")->IsTemplateMember());
    EXPECT_EQ(rules.GetFirstRule()->GetAssetKUID(), IRuleList::kPlainRule);
}

// Records what the list asks for instead of showing it. PickRule only keeps the callback, so a
// test decides when and how to answer. Template dialogs are logged as mode, rule name or "-", and
// number of source rules: "template 0 - 1" is mode 0, no rule, one source.
class Dialogs : public RuleListDialogs
{
public:
    void PickRule(bool, std::function<void(bool, const KUID&)> answer) override { pick = std::move(answer); }
    void EditProperties(ScenarioBehavior& rule, bool readOnly) override
    {
        opened.push_back(rule.GetName() + (readOnly ? " read-only" : ""));
    }
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& from) override
    {
        opened.push_back("template " + std::to_string(mode) + " " + (rule ? rule->GetName() : "-") + " " +
                         std::to_string(from.size()));
    }
    std::function<void(bool, const KUID&)> pick;
    std::vector<std::string> opened;
};

// A chosen context menu item edits the rules through the edit runner (where
// the rules live), once, and only inside it.
TEST_F(RuleListFixture, AChosenMenuItemEditsTheRulesThroughTheEditRunner)
{
    Fill({0, 0, 0});
    int32_t runs = 0;
    bool inside = false;
    std::string seenInside;
    // The shape is taken straight after body returns, still inside the runner, which proves that
    // the edit was done there and not put off. The lambda refers to locals of this test, so it
    // must not stay installed after they are gone.
    list->SetEditRunner([&](const std::function<void()>& body) {
        ++runs;
        inside = true;
        body();
        seenInside = Shape();
        inside = false;
    });
    struct Case
    {
        const char* item;
        const char* shape;
    };
    // The second case starts from the first one's result: r1 now stands after r2 and can be
    // indented under it.
    for (const Case& c : {Case{"move_down_selected", "r2:0 r1:0 r3:0"}, Case{"indent_selected", "r2:0 r1:1 r3:0"}}) {
        SCOPED_TRACE(c.item);
        Select({"r1"});
        const int32_t before = runs;
        MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), nullptr, TagContainer::MakeNew());
        MenuSoup::SetID(chosen.item, c.item);
        EXPECT_EQ(list->HandleMessage(chosen), 0);
        EXPECT_EQ(runs, before + 1);
        EXPECT_FALSE(inside);
        EXPECT_EQ(seenInside, c.shape) << "the edit ran inside the runner";
        EXPECT_EQ(Shape(), c.shape);
    }
    // Without a runner the item runs at once.
    list->SetEditRunner(nullptr);
    Select({"r1"});
    MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), nullptr, TagContainer::MakeNew());
    MenuSoup::SetID(chosen.item, "outdent_selected");
    list->HandleMessage(chosen);
    EXPECT_EQ(Shape(), "r2:0 r1:0 r3:0");
    // Still the two runs of the cases above: the outdent did not go through the old runner.
    EXPECT_EQ(runs, 2);
}

TEST_F(RuleListFixture, TheChosenRuleNestsAfterTheSelectionAndMenuCommandsOpenTheirDialogs)
{
    Dialogs dialogs;
    list->SetDialogs(&dialogs);
    Fill({0, 1, 0});
    Select({"r1"});
    MenuSelectMessageData below(NuMessageNames::MenuItemSelected(), nullptr, TagContainer::MakeNew());
    MenuSoup::SetID(below.item, "insert_below");
    EXPECT_EQ(list->HandleMessage(below), 0);
    ASSERT_TRUE(dialogs.pick);
    // Answers the stored callback as the user would.
    dialogs.pick(true, Rule(7)); // r1 is expanded with a child: the new rule is its first child
    EXPECT_EQ(Shape(), "r1:0 r7:1 r2:1 r3:0");
    EXPECT_TRUE(list->IsDirectlySelected(Named("r7")));
    Named("r1")->SetExpanded(false);
    Select({"r1"});
    list->InsertChosenRule(Rule(8)); // collapsed: after its subtree, at its indent
    EXPECT_EQ(Shape(), "r1:0 r7:1 r2:1 r8:0 r3:0");
    // MakeRule yields nothing for this id, and InsertChosenRule returns before it clears the
    // selection. That is why r8 is still selected for the two commands that follow.
    list->InsertChosenRule(Rule(950)); // no such behaviour: nothing
    EXPECT_EQ(list->RowCount(), 5);
    list->OnKey(UIKeyEvent{13, false}); // Return, released: the properties
    list->CreateTemplateFromSelection();
    EXPECT_EQ(dialogs.opened, (std::vector<std::string>{"r8", "template 0 - 1"}));
}

// A lone template's menu offers its edit as the asset database knows the
// asset: a new version of one that came with the program or that the content
// service lists, an edit in place of any other, and neither (nor its clone)
// for one the database does not know; the chosen item opens the template
// dialog in its mode.
TEST_F(RuleListFixture, ALoneTemplatesMenuOffersANewVersionOfABuiltInOrListedTemplate)
{
    Dialogs dialogs;
    list->SetDialogs(&dialogs);
    Fill({});
    struct Case
    {
        const char* what;
        int32_t asset;
        bool recorded;
        bool builtIn;
        bool listed;
        std::vector<std::string> items; // up to the conversion
        const char* opened;              // by the first template item
    };
    const Case cases[] = {
        {"own", 510, true, false, false, {"edit_selected", "edit_template", "clone_template", "convert_selected"},
         "template 1 t510 0"},
        {"built in", 511, true, true, false,
         {"edit_selected", "new_template_vers", "clone_template", "convert_selected"}, "template 2 t511 0"},
        {"listed online", 512, true, false, true,
         {"edit_selected", "new_template_vers", "clone_template", "convert_selected"}, "template 2 t512 0"},
        {"unknown", 513, false, false, false, {"edit_selected", "convert_selected"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.recorded) {
            // The lock lasts until the end of this block, so the record is released before the
            // list looks the asset up for its menu.
            AssetRecordLock record = AssetIndex::Global().CreateRecord(Rule(c.asset), "Template");
            ASSERT_TRUE(record);
            record->status1.Set(AssetIndexRec::kBuiltIn, c.builtIn);
            record->status0.Set(AssetIndexRec::kListedNow, c.listed);
        }
        // Templates from earlier cases stay in the list, so each case uses an asset id of its own
        // and selects its template by name.
        list->OnTemplateDialogDone(0, Rule(c.asset));
        const std::string name = "t" + std::to_string(c.asset);
        ASSERT_NE(Named(name), nullptr);
        Select({name});
        const TagContainer soup = list->BuildContextMenu();
        std::vector<std::string> items;
        for (int32_t i = 0; i < MenuSoup::CountItems(soup); ++i) {
            items.push_back(MenuSoup::GetID(MenuSoup::GetItemAt(soup, i)));
            if (items.back() == "convert_selected")
                break;
        }
        EXPECT_EQ(items, c.items);
        if (c.opened) {
            dialogs.opened.clear();
            MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), nullptr, TagContainer::MakeNew());
            // Where the asset is known, the second item is the edit or the new version. The
            // unknown asset has neither, and its null opened skips this part.
            MenuSoup::SetID(chosen.item, c.items[1].c_str());
            EXPECT_EQ(list->HandleMessage(chosen), 0);
            EXPECT_EQ(dialogs.opened, std::vector<std::string>{c.opened});
        }
        if (c.recorded) {
            // The asset index is global and outlives the fixture, so a record left behind would
            // reach later tests.
            EXPECT_TRUE(AssetIndex::Global().RemoveRecordByKUID(Rule(c.asset)));
        }
    }
}

} // namespace rulelisttest

namespace rulelisttest {

// A script whose run states the test sets.
struct StateScript : Script
{
    bool GetStateFlags(int32_t& flags) override
    {
        flags = state;
        return true;
    }
    int32_t state = 0;
};

TEST(RuleListTitleTest, TheStateSuffixHasNoTrailingSpace)
{
    // Differs from Host only in the scripts it makes: their state flags are set before the rule
    // ever asks for them.
    struct StateHost : Host
    {
        std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override
        {
            auto script = std::make_unique<StateScript>();
            script->state = 1 | 4; // paused, was complete
            return script;
        }
    } host;
    BehaviorList rules(host);
    ScenarioBehavior* rule = rules.AddBehavior(Rule(3));
    ASSERT_NE(rule, nullptr);
    IElement owner;
    IRuleList list(&owner);
    list.SetRuleList(&rules);
    // The states stay out of the title until they are switched on, even though the script reports
    // them from the start.
    EXPECT_EQ(list.TitleText(*list.RowAt(0)), "r3");
    list.SetShowStates(true);
    EXPECT_EQ(list.TitleText(*list.RowAt(0)), "r3  (paused was-complete)");
}

} // namespace rulelisttest

#include "draw/DisplayInterface.h"
#include "math/CXColor.h"
#include "tests/ElementTestSupport.h"

namespace rulelisttest {

TEST_F(RuleListFixture, TheChildrenOfASelectedRuleDrawStrongTreeLines)
{
    Fill({0, 1, 2, 0});
    uitest::FixedFaces faces;
    // Draws the whole list into a recording target and counts the vertices in the highlight
    // colour. Colours are compared in packed form, so the expected one is built from the same
    // fractions of 255 and packed the same way.
    auto draw = [this](size_t& highlighted) {
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        list->Draw(display);
        display.End();
        CXColor c;
        c.SetRGBA(229 / 255.0f, 176 / 255.0f, 43 / 255.0f, 1.0f);
        highlighted = 0;
        for (const auto& call : target.calls)
            for (const UIVertex& v : call.vertices)
                highlighted += v.colour == c.ToRGBA32();
    };
    size_t none = 0, some = 0;
    draw(none);
    EXPECT_EQ(none, 0u);
    Select({"r1"});
    draw(some);
    // The selection band of r1 and the strong lines of r2 and r3.
    EXPECT_GE(some, 4u * 5u);
}

} // namespace rulelisttest

#include "dialog/LayoutElements.h"

namespace rulelisttest {

TEST(RuleListLayoutTest, TheLayoutKeywordMakesAList)
{
    RegisterRuleListLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("rulelist");
    ASSERT_NE(maker, nullptr);
    IElement parent;
    LayoutElementRequest request;
    request.parent = &parent;
    IElement* made = maker(request);
    EXPECT_NE(dynamic_cast<IRuleList*>(made), nullptr);
    // The test owns the element it made. Once that is deleted, the parent must not hold a pointer
    // to it.
    delete made;
    EXPECT_EQ(parent.FirstChild(), nullptr);
}

} // namespace rulelisttest

#include "bus/NuMessagePipe.h"

namespace rulelisttest {

// Listens to the messages of a list through a pipe and keeps their names in order of arrival, so a
// test can also prove that a message was not sent.
class Hear : public NuMessageRecipient
{
public:
    explicit Hear(NuMessageRecipient* list)
    {
        pipe.localEnd = this;
        pipe.ConnectTo(list);
    }
    int HandleMessage(NuMessageData& message) override
    {
        heard.push_back(message.name.TextOrEmpty());
        return 0;
    }
    NuMessagePipe pipe;
    std::vector<std::string> heard;
};

TEST_F(RuleListFixture, DraggingARowDownMovesItWithoutDragMessages)
{
    Fill({0, 0, 0, 0});
    Hear hear(list);
    // The middle of a row: 4 above the first row, 52 for each row and half a row more, so row 0
    // gives 30 and row 3 gives 186.
    auto y = [](int32_t row) { return 4.0f + 52.0f * float(row) + 26.0f; };
    system.OnMouseButton(0, 50, y(0), UIMouse::kLeftDown);
    // Five units of movement with the button held turn the press into a drag.
    system.OnMouseButton(0, 50, y(0) + 5, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    for (int i = 0; i < 3; ++i) // while dragging, rows are hit one row lower
        system.OnMouseButton(0, 50, y(3), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    // The index names the gap in front of row 3, counted while r1 is still in its old place. Once
    // r1 has left position 0, that gap lies between r3 and r4, and r1 ends at position 2.
    EXPECT_EQ(list->dropIndex, 3);
    // The was-down flag without the down flag is the release, which carries out the drop and sets
    // dropIndex back to -1.
    system.OnMouseButton(0, 50, y(3), UIMouse::kLeftWasDown);
    EXPECT_EQ(Shape(), "r2:0 r3:0 r1:0 r4:0");
    EXPECT_EQ(std::count(hear.heard.begin(), hear.heard.end(), "drag-rejected"), 0);
    EXPECT_EQ(std::count(hear.heard.begin(), hear.heard.end(), "drag-accepted"), 0);
    EXPECT_EQ(system.GetCurrentDrag(), nullptr);
    EXPECT_EQ(list->dropIndex, -1);
}

} // namespace rulelisttest
