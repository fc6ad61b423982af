/*
 * Checks how elements keep child order, lay themselves out by anchors, pass on visibility and go
 * away on Close. The probe elements write a line to a journal when a hook runs or they are
 * deleted, and tests compare it with an exact list, so the order of calls counts as much as the
 * calls. Probes reach the journal through a pointer that the fixture sets before each test and
 * clears after it, so a deletion is recorded only if it happens before TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/UIElement.h"

namespace {

std::vector<std::string>* g_journal = nullptr;

class Probe : public UIElement
{
public:
    explicit Probe(const char* name) { SetName(CXString(name)); }
    ~Probe() override
    {
        if (g_journal)
            g_journal->push_back(std::string("deleted ") + GetName().Text());
    }
    void ChildrenChanged() override { Note("children"); }
    void AncestorVisibilityChanged(bool visible) override
    {
        // Noted before the base call, so an element's own line stands ahead of what its
        // descendants write during that call.
        Note(visible ? "shown" : "hidden");
        UIElement::AncestorVisibilityChanged(visible);
    }
    // A root that counts as shown, as a visible window does.
    bool IsShown() const override { return root ? IsVisible() : UIElement::IsShown(); }
    void Note(const char* what)
    {
        if (g_journal)
            g_journal->push_back(std::string(GetName().Text()) + " " + what);
    }
    // Lets a test build a shown tree without a window: IsShown then answers from the element's own
    // flag.
    bool root = false;
};

class ElementTree : public ::testing::Test
{
protected:
    void SetUp() override { g_journal = &journal; }
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal;
};

TEST_F(ElementTree, AddChildPutsTheNewestFirstAndRefusesCycles)
{
    auto* a = new Probe("a");
    auto* b = new Probe("b");
    auto* parent = new Probe("p");
    parent->AddChild(a);
    parent->AddChild(b);
    EXPECT_EQ(parent->FirstChild(), b);
    EXPECT_EQ(parent->LastChild(), a);
    EXPECT_EQ(b->NextSibling(), a);
    EXPECT_EQ(a->PreviousSibling(), b);
    // Inserting an element into its own descendant changes nothing.
    a->AddChild(parent);
    EXPECT_EQ(parent->GetParent(), nullptr);
    EXPECT_EQ(a->FirstChild(), nullptr);
    parent->InsertChild(parent, nullptr);
    EXPECT_EQ(parent->GetParent(), nullptr);
    // A child with another parent is taken from it first.
    auto* other = new Probe("q");
    journal.clear();
    other->AddChild(a);
    EXPECT_EQ(a->GetParent(), other);
    EXPECT_EQ(parent->FirstChild(), b);
    EXPECT_EQ(parent->LastChild(), b);
    // The old parent hears of its loss before the new parent hears of its gain.
    EXPECT_EQ(journal, (std::vector<std::string>{"p children", "q children"}));
    other->Close();
    parent->Close();
}

TEST_F(ElementTree, AnchorsAndModesLayOutAgainstTheParent)
{
    auto* parent = new Probe("p");
    parent->Open();
    parent->SetAnchors(0, 0, 300, 200, 0, 0);
    auto* stretch = new Probe("s");
    auto* follow = new Probe("f");
    auto* fixed = new Probe("x");
    parent->AddChild(stretch);
    parent->AddChild(follow);
    parent->AddChild(fixed);
    stretch->Open();
    follow->Open();
    fixed->Open();
    // Horizontal mode 2 takes the left edge from the parent's left and the right edge from its
    // right: 10 to 300 - 10 = 290, width 280.
    stretch->SetAnchors(10, 5, -10, 25, 2, 0);
    // Mode 1 takes both edges from the parent's right, 300 - 110 = 190 to 300 - 10 = 290, so the
    // width stays 100 whatever the parent's width.
    follow->SetAnchors(-110, 5, -10, 25, 1, 0);
    fixed->SetAnchors(3, 4, 13, 14, 0, 0);
    EXPECT_EQ(stretch->GetFrame().left, 10);
    EXPECT_EQ(stretch->GetWidth(), 280);
    EXPECT_EQ(follow->GetFrame().left, 190);
    EXPECT_EQ(follow->GetWidth(), 100);
    int32_t w = 0;
    int32_t h = 0;
    follow->GetRequiredParentSize(w, h);
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 25);
    parent->SetSize(500, 200);
    EXPECT_EQ(stretch->GetWidth(), 480);
    EXPECT_EQ(follow->GetFrame().left, 390);
    EXPECT_EQ(fixed->GetFrame().left, 3);
    EXPECT_EQ(fixed->GetWidth(), 10);
    // Moving keeps size and modes.
    stretch->MoveTo(20, 30);
    int32_t l, t, r, b;
    stretch->GetAnchors(l, t, r, b);
    EXPECT_EQ(l, 20);
    // At left 20 a width of 480 ends at 500, the parent's own right edge, so the stored right
    // offset changes from -10 to 0.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stretch->GetWidth(), 480);
    parent->Close();
}

TEST_F(ElementTree, VisibilityInsideAHiddenParentTellsNobody)
{
    auto* root = new Probe("r");
    root->root = true;
    auto* mid = new Probe("m");
    auto* leaf = new Probe("l");
    root->AddChild(mid);
    mid->AddChild(leaf);
    journal.clear();
    mid->SetVisible(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"m hidden", "l hidden"}));
    journal.clear();
    leaf->SetVisible(false);
    leaf->SetVisible(true);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(leaf->IsShown());
    mid->SetVisible(true);
    EXPECT_TRUE(leaf->IsShown());
    root->Close();
}

TEST_F(ElementTree, UnhandledMessagesComeBackNotHandledAndCloseGoesLeavesFirst)
{
    auto* root = new Probe("root");
    auto* mid = new Probe("mid");
    auto* leaf = new Probe("leaf");
    root->AddChild(mid);
    mid->AddChild(leaf);
    EXPECT_EQ(leaf->RaiseMessage("nobody-handles-this"), CXResultNotHandled);
    journal.clear();
    root->Close();
    // Each child is unlinked, which its parent notes, before it is deleted.
    EXPECT_EQ(journal, (std::vector<std::string>{"mid children", "deleted leaf", "root children", "deleted mid",
                                                 "deleted root"}));
}

} // namespace
