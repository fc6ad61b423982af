/*
 * Checks the element tree: geometry, stacking order, focus, pointer routing, tooltips, help mode,
 * deferred closing, drawing and event sounds. Most tests build a small tree of Probe elements with
 * Make, send an event to its root or to a UIWindowSystem, and compare what the probes recorded.
 * Tests that share one journal among several probes also check the order of calls between
 * elements. A child attached later lies below its earlier siblings, and many expected orders rest
 * on that. The tree only links elements, so the tests own them, except for closed ones, which the
 * window system deletes.
 */
#include "ElementTestSupport.h"

#include "element/IElement.h"
#include "element/UIWindowSystem.h"
#include "sounds/InterfaceSounds.h"

#include "storage/HolvarAssetAccessorFolder.h"

#include "TestSupport.h"
#include "system/CXShell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An element that records the calls the tree makes on it.
class Probe : public IElement
{
public:
    // The journal is shared and not owned; it has to outlive the probe. With a null journal only
    // the vectors and counters record.
    explicit Probe(std::vector<std::string>* journal = nullptr, const char* name = "")
        : m_journal(journal), m_name(name)
    {
    }
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override
    {
        // Recorded before the accept check, so a refused event shows up too. A refusing probe does
        // not pass the event to its own children.
        buttons.push_back(flags);
        Note("button");
        if (!accept)
            return false;
        // The base call stands on the left so that it always runs and routes the event to the
        // children; its answer is then overridden with true.
        return IElement::OnMouseButton(pointer, point, flags) || true;
    }
    void OnPointerUp(uint64_t pointer) override
    {
        ++ups;
        Note("up");
        IElement::OnPointerUp(pointer);
    }
    void MoveBy(float dx, float dy) override
    {
        // Stores the delta as the parent passed it, before the base class drops any fraction.
        moves.push_back({dx, dy});
        IElement::MoveBy(dx, dy);
    }
    void Draw(DisplayInterface& display) override
    {
        // Noted before the base draws the children, so in the journal a parent comes ahead of
        // them.
        Note("draw");
        IElement::Draw(display);
    }
    void OnFocusGained() override { Note("gained"); }
    void OnFocusLost() override
    {
        Note("lost");
        IElement::OnFocusLost();
    }

    bool accept = true;
    int32_t ups = 0;
    std::vector<uint32_t> buttons;
    std::vector<UIPoint> moves;

private:
    void Note(const char* what)
    {
        if (m_journal)
            m_journal->push_back(m_name + ":" + what);
    }
    // Null means this probe writes no journal.
    std::vector<std::string>* m_journal;
    std::string m_name;
};

// Builds a probe with the given edges and links it under the parent, if there is one. The returned
// pointer is the owner; the parent holds only a link. Declaring parents before children makes the
// children go first at the end of a test.
std::unique_ptr<Probe> Make(IElement* parent, float l, float t, float r, float b,
                            std::vector<std::string>* journal = nullptr, const char* name = "")
{
    auto e = std::make_unique<Probe>(journal, name);
    e->left = l;
    e->top = t;
    e->right = r;
    e->bottom = b;
    if (parent)
        IElement::AttachChild(parent, e.get());
    return e;
}

TEST(IElement, HitTestIsHalfOpen)
{
    IRect2 rect(10, 20, 30, 40);
    struct Case
    {
        float x, y;
        bool in;
    };
    // The left and top edges belong to the rectangle, the right and bottom edges do not: x = 29.9
    // hits and x = 30 misses. Two rectangles that share an edge therefore never both claim a
    // point.
    const Case cases[] = {{10, 20, true}, {29.9f, 39.9f, true}, {30, 25, false}, {15, 40, false}, {9.9f, 25, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rect.HitTest(UIPoint{c.x, c.y}), c.in) << c.x << "," << c.y;
}

TEST(IElement, MoveByTruncatesButPassesTheWholeDeltaOn)
{
    auto parent = Make(nullptr, 0, 0, 100, 100);
    auto child = Make(parent.get(), 10, 10, 20, 20);
    // Truncation is towards zero, so both 0.6 and -0.6 leave the parent at 0, where rounding down
    // would put top at -1. The child still receives the full delta and does its own truncating.
    parent->MoveBy(0.6f, -0.6f);
    EXPECT_FLOAT_EQ(parent->left, 0.0f);
    EXPECT_FLOAT_EQ(parent->top, 0.0f);
    ASSERT_EQ(child->moves.size(), 1u);
    EXPECT_FLOAT_EQ(child->moves[0].x, 0.6f);
    EXPECT_FLOAT_EQ(child->moves[0].y, -0.6f);
    // A zero move is not handed to the children, so the count stays at one.
    parent->MoveBy(0, 0);
    EXPECT_EQ(child->moves.size(), 1u);
    // The parent goes from 0 to 5.5, stored as 5, and the child from 10 to 15.
    parent->MoveTo(5.5f, 7);
    EXPECT_FLOAT_EQ(parent->left, 5.0f);
    EXPECT_FLOAT_EQ(child->left, 15.0f);
    // From left 5 and top 7, a size of 40.9 by 30.2 gives right 45 and bottom 37, again without
    // fractions.
    parent->SetSize(40.9f, 30.2f);
    EXPECT_FLOAT_EQ(parent->right, 45.0f);
    EXPECT_FLOAT_EQ(parent->bottom, 37.0f);
}

// FirstChild is the bottommost child and LastChild the topmost. Bringing to front or sending to
// back moves an element only among siblings of its own level, so the level 1 element stays under
// both level 5 ones whatever is called.
TEST(IElement, ZLevelsNeverInterleave)
{
    auto parent = Make(nullptr, 0, 0, 100, 100);
    auto a = Make(parent.get(), 0, 0, 1, 1);
    auto b = Make(parent.get(), 0, 0, 1, 1);
    auto low = Make(parent.get(), 0, 0, 1, 1);
    a->SetZLevel(5);
    b->SetZLevel(5);
    low->SetZLevel(1);
    // Attached at the bottom: low, b, a from bottom to top.
    EXPECT_EQ(parent->FirstChild(), low.get());
    low->BringToFront();
    EXPECT_EQ(parent->FirstChild(), low.get());
    b->SendToBack();
    EXPECT_EQ(parent->FirstChild(), low.get());
    EXPECT_EQ(low->NextSibling(), b.get());
    b->BringToFront();
    EXPECT_EQ(parent->LastChild(), b.get());
    // At level 0 it is below level 1, so even BringToFront leaves it at the very bottom.
    a->SetZLevel(0);
    a->BringToFront();
    EXPECT_EQ(parent->FirstChild(), a.get());
}

// An element that already has a parent keeps it: the second attach is ignored and does not move
// the child, so a real move needs a detach first.
TEST(IElement, AttachingTwiceChangesNothing)
{
    auto one = Make(nullptr, 0, 0, 100, 100);
    auto two = Make(nullptr, 0, 0, 100, 100);
    auto child = Make(one.get(), 0, 0, 10, 10);
    IElement::AttachChild(two.get(), child.get());
    EXPECT_EQ(child->GetParent(), one.get());
    EXPECT_EQ(two->GetChildCount(), 0u);
    EXPECT_EQ(one->GetChildCount(), 1u);
}

TEST(IElement, AnchorsFollowLaterSizeChanges)
{
    auto parent = std::make_unique<Probe>();
    auto stretch = Make(nullptr, 10, 10, 50, 50);
    auto pinned = Make(nullptr, 60, 60, 90, 90);
    stretch->SetAnchors(false, true, false, false);
    pinned->SetAnchors(true, true, true, true);
    IElement::AttachChild(parent.get(), stretch.get());
    IElement::AttachChild(parent.get(), pinned.get());
    // The parent gets its size only after the children are attached. The first UpdateLayout takes
    // 100 by 100 as the reference, and later calls shift anchored edges by the difference from it.
    parent->left = 0;
    parent->top = 0;
    parent->right = 100;
    parent->bottom = 100;
    parent->UpdateLayout(); // the first layout moves nothing
    EXPECT_FLOAT_EQ(stretch->right, 50.0f);
    EXPECT_FLOAT_EQ(pinned->left, 60.0f);
    // The parent grows by 20 across and 10 down. The stretched child moves only its right edge, 50
    // to 70, and so gets wider; the pinned one moves all its edges and keeps its size.
    parent->right = 120;
    parent->bottom = 110;
    parent->UpdateLayout();
    EXPECT_FLOAT_EQ(stretch->left, 10.0f);
    EXPECT_FLOAT_EQ(stretch->right, 70.0f);
    EXPECT_FLOAT_EQ(pinned->left, 80.0f);
    EXPECT_FLOAT_EQ(pinned->top, 70.0f);
    EXPECT_FLOAT_EQ(pinned->bottom, 100.0f);
}

TEST(IElement, HidingTheFocusedChildFallsBackToTheFocusableAncestor)
{
    auto root = Make(nullptr, 0, 0, 100, 100);
    root->SetCanTakeFocus(true);
    auto middle = Make(root.get(), 0, 0, 100, 100);
    auto edit = Make(middle.get(), 0, 0, 10, 10);
    auto other = Make(middle.get(), 20, 20, 30, 30);
    edit->SetCanTakeFocus(true);
    edit->TakeFocus();
    EXPECT_EQ(root->GetDeepestFocus(), edit.get());
    // Hiding an element that does not hold the focus must leave the focus alone.
    other->SetVisible(false);
    EXPECT_EQ(root->GetDeepestFocus(), edit.get());
    // The middle element cannot take focus, so the search goes on up to the root. The focus links
    // along the way are cleared, which makes the root itself the deepest focus.
    edit->SetVisible(false);
    EXPECT_EQ(root->GetFocusChild(), nullptr);
    EXPECT_EQ(middle->GetFocusChild(), nullptr);
    EXPECT_EQ(root->GetDeepestFocus(), root.get());
}

// The siblings from top to bottom are first, plain, second. FocusNext goes down that list, skips
// whatever is not a tab stop and wraps at the end; FocusPrevious goes the other way and wraps from
// the first to the last.
TEST(IElement, FocusNextWalksTabStopsDownwardsAndWraps)
{
    auto parent = Make(nullptr, 0, 0, 100, 100);
    auto first = Make(parent.get(), 0, 0, 1, 1);
    first->SetCanTakeFocus(true);
    first->SetTabStop(true);
    first->TakeFocus();
    first->FocusNext();
    EXPECT_EQ(parent->GetFocusChild(), first.get()); // nothing else to go to

    auto plain = Make(parent.get(), 0, 0, 1, 1); // not a tab stop
    auto second = Make(parent.get(), 0, 0, 1, 1);
    second->SetCanTakeFocus(true);
    second->SetTabStop(true);
    first->FocusNext();
    EXPECT_EQ(parent->GetFocusChild(), second.get());
    second->FocusNext();
    EXPECT_EQ(parent->GetFocusChild(), first.get());
    first->FocusPrevious();
    EXPECT_EQ(parent->GetFocusChild(), second.get());
}

TEST(IElement, PressFallsThroughToTheNextChildThatAccepts)
{
    std::vector<std::string> journal;
    auto parent = Make(nullptr, 0, 0, 100, 100);
    // Attached later lies lower: the first made is on top.
    auto upper = Make(parent.get(), 0, 0, 50, 50, &journal, "upper");
    auto lower = Make(parent.get(), 0, 0, 50, 50, &journal, "lower");
    upper->accept = false;
    EXPECT_TRUE(parent->OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown));
    EXPECT_EQ(journal, (std::vector<std::string>{"upper:button", "lower:button"}));
    // The child that accepted becomes the target of this pointer, not the topmost one under it.
    EXPECT_EQ(parent->FindPointerTarget(0), lower.get());
    EXPECT_TRUE(parent->IsPointerDown(0));

    lower->accept = false;
    // The release ends the first press, so the next event counts as a new one. Both children now
    // refuse, and the true comes from the parent probe itself.
    parent->OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftWasDown);
    EXPECT_TRUE(parent->OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown));
    // Only the element base answers by its click-through flag (the probe always accepts).
    parent->SetClickThrough(true);
    // The qualified call bypasses the virtual override and reaches the base implementation
    // directly.
    EXPECT_FALSE(parent->IElement::OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown));
}

// Once a child accepts a press, later events of that pointer go to it wherever the pointer is,
// even outside the window, until the release.
TEST(IElement, PressDragAndReleaseStayWithTheCapturedChild)
{
    std::vector<std::string> journal;
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    auto window = Make(&system, 0, 0, 400, 300);
    auto button = Make(window.get(), 10, 10, 60, 30, &journal, "button");
    auto beside = Make(window.get(), 100, 10, 160, 30, &journal, "beside");

    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown));
    // Dragged off the button, over its neighbour: still the button's.
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{120, 20}, UIMouse::kLeftDown | UIMouse::kLeftWasDown));
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{500, 500}, UIMouse::kLeftDown | UIMouse::kLeftWasDown));
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{500, 500}, UIMouse::kLeftWasDown));
    // The press and the two moves arrive as button events, while the release arrives only as
    // OnPointerUp. That is why three sets of flags are recorded from four events.
    EXPECT_EQ(journal, (std::vector<std::string>{"button:button", "button:button", "button:button", "button:up"}));
    ASSERT_EQ(button->buttons.size(), 3u);
    EXPECT_EQ(button->buttons[1], UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(button->ups, 1);
    EXPECT_EQ(beside->ups, 0);
    EXPECT_FALSE(window->IsPointerDown(0));
    // Destroys the window while its two children are still alive; they are freed by their own
    // pointers afterwards, so a parent must not delete its children.
    window.reset();
}

TEST(IElement, ChildrenBeneathAModalSiblingGetOutsideFlags)
{
    auto parent = Make(nullptr, 0, 0, 100, 100);
    // Made first, so it lies above the full-size sibling. The press at (10, 10) is outside its
    // rectangle.
    auto modal = Make(parent.get(), 60, 60, 90, 90);
    auto below = Make(parent.get(), 0, 0, 100, 100);
    modal->SetModal(true);
    EXPECT_TRUE(parent->OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown));
    ASSERT_EQ(below->buttons.size(), 1u);
    // The sibling under the pointer is still called, but with 0x11000 in place of the left-down
    // flag, so it can tell this from a real press.
    EXPECT_EQ(below->buttons[0], 0x11000u);
    EXPECT_TRUE(modal->buttons.empty());
    // The outside press is not a press: no focus, no route marked down.
    EXPECT_FALSE(parent->IsPointerDown(0));
}

TEST(IElement, IdsFromText)
{
    struct Case
    {
        const char* text;
        uint32_t id;
    };
    // Up to four characters are packed with the first in the highest place: 'A' is 0x41 and 'B' is
    // 0x42, giving 0x4142. Characters after the fourth are ignored, so MESS and MESSAGE share an
    // id, and empty text gives 0.
    const Case cases[] = {{"AB", 0x4142u}, {"MESS", 0x4D455353u}, {"MESSAGE", 0x4D455353u}, {"", 0u}};
    for (const Case& c : cases) {
        IElement e;
        e.SetIdFromText(c.text);
        EXPECT_EQ(e.GetId(), c.id) << c.text;
    }
    IElement high;
    high.SetIdFromText("\xC0"); // taken as a signed byte
    // As a signed byte 0xC0 is -64, whose sign fills the upper 24 bits.
    EXPECT_EQ(high.GetId(), 0xFFFFFFC0u);

    auto parent = Make(nullptr, 0, 0, 100, 100);
    auto a = Make(parent.get(), 0, 0, 1, 1);
    auto deep = Make(a.get(), 0, 0, 1, 1);
    deep->SetIdFromText("DEEP");
    // The search goes below the direct children: 0x44454550 is DEEP packed, two levels down.
    EXPECT_EQ(parent->FindElement(0x44454550u), deep.get());
    EXPECT_EQ(parent->FindElement(0x12345678u), nullptr);
}

// A dialog that binds one element to a key.
class BindingDialog : public IElement
{
public:
    bool IsDialog() const override { return true; }
    // Returns false with both outputs untouched for every element but the bound one.
    bool DescribeKeyBinding(const IElement* element, Zel::PString& keys, uint32_t& mask) const override
    {
        if (element != bound)
            return false;
        keys = Zel::PString("Ctrl+S");
        mask = 0x200;
        return true;
    }
    const IElement* bound = nullptr;
};

TEST(IElement, TooltipsTakeTheNearestDialogsKeyBinding)
{
    UIWindowSystem system;
    BindingDialog dialog;
    IElement::AttachChild(&system, &dialog);
    auto save = Make(&dialog, 0, 0, 1, 1);
    auto other = Make(&dialog, 0, 0, 1, 1);
    dialog.bound = save.get();
    save->SetToolTip(Zel::PString("Save"));
    other->SetToolTip(Zel::PString("Other"));
    EXPECT_STREQ(save->GetToolTip().TextOrEmpty(), "Save");
    // The key text is added only after the system's hint mask is set to the value the dialog
    // reported; before that the plain tooltip is returned.
    system.SetKeyHintMask(0x200);
    EXPECT_STREQ(save->GetToolTip().TextOrEmpty(), "Save 'Ctrl+S'");
    EXPECT_EQ(save->GetKeyHintMask(), 0x200u);
    EXPECT_STREQ(other->GetToolTip().TextOrEmpty(), "Other");
    // The dialog is a local object, so it is detached by hand. Closing it would queue it for
    // deletion, which is only right for elements made with new.
    save.reset();
    other.reset();
    dialog.DetachFromParent();
}

// Starts with help mode on, so a system given this host is in help mode from its first event.
class HelpHost : public UIHelpModeHost
{
public:
    bool IsHelpMode() const override { return on; }
    void SetHelpMode(bool value) override { on = value; }
    void SetHelpText(const Zel::PString& value) override { text = value.TextOrEmpty(); }
    bool on = true;
    std::string text;
};

// The desktop's handler, replaced by a script that writes its argument to a file.
class FakeShell
{
public:
    FakeShell()
    {
        m_script = m_folder / "handler";
        m_output = m_folder / "handler.out";
        // The script prints each argument on a line of its own into a temporary file and then
        // renames it, so a reader that waits for handler.out never finds it half written. The
        // stream closes at the end of this statement, before the script can be run.
        std::ofstream(m_script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n";
        ::chmod(m_script.c_str(), 0755);
        // The setting is global to the process, so the destructor resets it for the tests that
        // follow.
        CXShellSetOpenProgram(m_script.c_str());
    }
    ~FakeShell() { CXShellSetOpenProgram(nullptr); }
    // The handler runs on its own time, so this polls for its output. After five seconds it gives
    // up with a marker text, and the test fails instead of hanging.
    std::string Arguments()
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!std::filesystem::exists(m_output)) {
            if (std::chrono::steady_clock::now() > deadline)
                return "(none)";
            std::this_thread::sleep_for(2ms);
        }
        std::stringstream text;
        text << std::ifstream(m_output).rdbuf();
        return text.str();
    }

private:
    vosktest::TempFolder m_folder{"vosk-ui-shell"};
    std::string m_script;
    std::string m_output;
};

TEST(IElement, HelpModeOpensTheEncodedHelpPage)
{
    FakeShell shell;
    HelpHost host;
    UIWindowSystem system;
    system.SetHelpHost(&host);
    system.SetScreenSize(800, 600);
    auto window = Make(&system, 0, 0, 400, 300);
    auto button = Make(window.get(), 10, 10, 60, 30);
    button->SetHelpText(Zel::PString("$help_save&go now"));

    // Hovering: the help text is shown and the cursor tells there is one.
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{20, 20}, 0));
    EXPECT_EQ(host.text, "$help_save&go now");
    EXPECT_EQ(system.GetCursorKind(), 8);
    // This point is in the window but off the button, where no help text is set: the text is
    // emptied and the cursor goes from 8 to 7.
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{300, 200}, 0));
    EXPECT_EQ(host.text, "");
    EXPECT_EQ(system.GetCursorKind(), 7);

    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown));
    EXPECT_TRUE(button->buttons.empty()); // help mode took the press
    EXPECT_FALSE(host.on);
    // The dollar sign, ampersand and spaces are percent-encoded while the underscore stays. The
    // newline is added by the script's printf, and a single line shows that the address came as
    // one argument.
    EXPECT_EQ(shell.Arguments(), "https://help.q8mgames.com/help.php?text=%24help_save%26go%20now\n");
}

TEST(IElement, HelpPagesOpenOnlyOverHttp)
{
    struct Case
    {
        const char* host;
        const char* text;
        const char* address;
    };
    // Text is encoded byte by byte, so the two UTF-8 bytes C3 A9 become %C3%A9. The scheme is
    // matched without regard to case and kept as written; any host without http or https gives an
    // empty address.
    const Case cases[] = {
        {"https://help.example", "a b/c?d=e&f#\xC3\xA9",
         "https://help.example/help.php?text=a%20b%2Fc%3Fd%3De%26f%23%C3%A9"},
        {"HTTP://help.example", "x", "HTTP://help.example/help.php?text=x"},
        {"file:///etc", "x", ""},
        {"javascript:alert(1)//", "x", ""},
        {"help.example", "x", ""},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIWindowSystem::HelpPageAddress(c.host, c.text), c.address) << c.host;
}

TEST(IElement, HelpModeEndsOnEscapeAndRightPress)
{
    HelpHost host;
    UIWindowSystem system;
    system.SetHelpHost(&host);
    system.SetScreenSize(800, 600);
    auto window = Make(&system, 0, 0, 400, 300);
    window->SetCanTakeFocus(true);
    window->TakeFocus();
    EXPECT_TRUE(system.OnKey(UIKeyEvent{27}));
    EXPECT_FALSE(host.on);
    host.on = true;
    // A right press ends help mode and is used up by that: the window records nothing.
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{20, 20}, UIMouse::kRightDown));
    EXPECT_FALSE(host.on);
    EXPECT_TRUE(window->buttons.empty());
    // Out of help mode the press goes to the window again.
    EXPECT_TRUE(system.OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown));
    EXPECT_EQ(window->buttons.size(), 1u);
}

// Close hides and unlinks the element at once but deletes it only in the next Update, so pointers
// to it stay valid until then. The window is made with new because the system deletes it.
TEST(IElement, ClosedElementsGoAtTheNextUpdate)
{
    const int64_t before = IElement::GetLiveCount();
    {
        UIWindowSystem system;
        auto* window = new Probe();
        IElement::AttachChild(&system, window);
        auto* child = new Probe();
        IElement::AttachChild(window, child);
        EXPECT_EQ(IElement::GetLiveCount(), before + 3);
        window->Close();
        EXPECT_FALSE(window->IsVisible());
        EXPECT_EQ(system.GetChildCount(), 0u);
        EXPECT_TRUE(system.IsQueuedForClose(window));
        system.Update();
        // The system and the child remain. The child has lost its parent link and now belongs to
        // the test, which deletes it.
        EXPECT_EQ(IElement::GetLiveCount(), before + 2); // the child is not deleted with its parent
        EXPECT_EQ(child->GetParent(), nullptr);
        delete child;
    }
    EXPECT_EQ(IElement::GetLiveCount(), before);
}

TEST(IElement, DrawsVisibleChildrenBottomToTop)
{
    std::vector<std::string> journal;
    auto parent = Make(nullptr, 0, 0, 100, 100, &journal, "parent");
    auto a = Make(parent.get(), 0, 0, 1, 1, &journal, "a");
    auto b = Make(parent.get(), 0, 0, 1, 1, &journal, "b");
    auto hidden = Make(parent.get(), 0, 0, 1, 1, &journal, "hidden");
    hidden->SetVisible(false);
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    parent->Draw(*display);
    EXPECT_EQ(display->GetStateIndex(), 1u);
    display->End();
    // Of the two visible children, b was attached later, lies lower and is drawn first; the hidden
    // one gets no draw call at all.
    EXPECT_EQ(journal, (std::vector<std::string>{"parent:draw", "b:draw", "a:draw"}));
}

// Sounds that only note which file each play would use.
class NotedSounds : public UISoundManager, public UISoundOwner
{
public:
    struct Sound : UISound
    {
        explicit Sound(NotedSounds& owner) : m_owner(owner) {}
        void SetSample(const std::shared_ptr<UISoundSample>&) override {}
        void SetLooping(bool) override {}
        void SetFadeIn(int32_t) override {}
        void Play() override { ++m_owner.plays; }
        NotedSounds& m_owner;
    };
    std::shared_ptr<UISound> CreateSound(bool, const char*, int32_t) override { return std::make_shared<Sound>(*this); }
    // Notes the path and hands back a null sample; the sound is still played, so the play count
    // works without any audio data.
    std::shared_ptr<UISoundSample> GetSample(HolvarAssetAccessor*, const CXString& path) override
    {
        samples.push_back(path.Text());
        return nullptr;
    }
    UISoundManager* GetSoundManager() override { return this; }
    std::vector<std::string> samples;
    int32_t plays = 0;
};

class EventNote : public IElement
{
public:
    void OnChildEvent(IElement* source, int32_t code) override
    {
        codes.push_back(code);
        // The base call passes the event on up the tree; without it the event would end here.
        IElement::OnChildEvent(source, code);
    }
    std::vector<int32_t> codes;
};

TEST(IElement, ChildEventsBubbleAndPlayTheirSounds)
{
    vosktest::TempFolder folder("vosk-ui-events");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // OpenConfig reads it.
    std::ofstream(folder / "sounds.txt") << "butn mousedown press.wav\n* mouseenter hover.wav\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    NotedSounds manager;
    // Declared before the dialog that is given its address, so it is still there when the dialog
    // is destroyed.
    InterfaceSounds sounds;
    sounds.OpenConfig(&manager, accessor.Get(), CXString("sounds.txt"));
    ASSERT_EQ(sounds.GetEntries().size(), 2u);

    EventNote root;
    auto dialog = Make(nullptr, 0, 0, 100, 100);
    IElement::AttachChild(&root, dialog.get());
    auto button = Make(dialog.get(), 0, 0, 10, 10);
    auto label = Make(dialog.get(), 20, 0, 30, 10);
    // The id is what links an element to the configuration: this one matches the butn line, while
    // labl can match only the line with the star.
    button->SetIdFromText("butn");
    label->SetIdFromText("labl");
    dialog->SetInterfaceSounds(&sounds);
    const struct
    {
        IElement* source;
        int32_t code;
        const char* sample;
    } cases[] = {
        {button.get(), UIEvent::kMouseDown, "press.wav"},
        {label.get(), UIEvent::kMouseDown, nullptr},
        {label.get(), UIEvent::kMouseEnter, "hover.wav"},
        {button.get(), UIEvent::kClicked, nullptr}, // no sound event of its own
    };
    for (const auto& c : cases) {
        manager.samples.clear();
        // The play count runs on across the cases, so each one compares with its value just before
        // the event.
        const int32_t plays = manager.plays;
        dialog->OnChildEvent(c.source, c.code);
        if (c.sample) {
            ASSERT_EQ(manager.samples.size(), 1u) << c.code;
            EXPECT_EQ(manager.samples[0], c.sample);
            EXPECT_EQ(manager.plays, plays + 1);
        } else {
            EXPECT_TRUE(manager.samples.empty()) << c.code;
        }
    }
    // The root sees all four events in order, including the two that play nothing: sound and
    // bubbling are independent.
    EXPECT_EQ(root.codes, (std::vector<int32_t>{UIEvent::kMouseDown, UIEvent::kMouseDown, UIEvent::kMouseEnter,
                                                UIEvent::kClicked}));
    dialog->DetachFromParent();
}

} // namespace
