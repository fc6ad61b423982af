#include "ElementTestSupport.h"

#include "dialog/IAdvanced.h"
#include "dialog/IDialog.h"
#include "dialog/IFrame.h"
#include "dialog/IGroup.h"
#include "dialog/ITabButton.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"

#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace groupelementstests {

void Place(IElement& e, float l, float t, float r, float b)
{
    e.left = l;
    e.top = t;
    e.right = r;
    e.bottom = b;
}

// An element that keeps the presses and draws and the child events it is sent.
class Probe : public IElement
{
public:
    bool OnMouseButton(uint64_t, UIPoint, uint32_t) override
    {
        ++presses;
        return true;
    }
    void Draw(DisplayInterface&) override { ++draws; }
    void OnChildEvent(IElement*, int32_t code) override { codes.push_back(code); }
    int presses = 0;
    int draws = 0;
    std::vector<int32_t> codes;
};

TEST(IFrame, AbsorbingFramesTakeEveryPressInside)
{
    IElement parent;
    Place(parent, 0, 0, 200, 200);
    IFrame frame;
    Place(frame, 50, 50, 150, 150);
    Probe inside;
    Place(inside, 60, 60, 140, 140);
    IElement::AttachChild(&parent, &frame);
    IElement::AttachChild(&frame, &inside);
    // A frame that does not absorb hands the press to what it holds.
    EXPECT_TRUE(parent.OnMouseButton(0, UIPoint{100, 100}, UIMouse::kLeftDown));
    parent.OnMouseButton(0, UIPoint{100, 100}, UIMouse::kLeftWasDown);
    EXPECT_EQ(inside.presses, 1);
    frame.absorbClicks = true;
    EXPECT_TRUE(parent.OnMouseButton(0, UIPoint{100, 100}, UIMouse::kLeftDown));
    parent.OnMouseButton(0, UIPoint{100, 100}, UIMouse::kLeftWasDown);
    EXPECT_EQ(inside.presses, 1);
    inside.DetachFromParent();
    frame.DetachFromParent();
}

TEST(IFrame, UnskinnedFramesAndGroupsDraw)
{
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    IFrame frame;
    Place(frame, 10, 10, 110, 60);
    display.PushState();
    frame.Draw(display);
    display.PopState();
    EXPECT_EQ(target.TriangleCount(), 2u); // one quad in the fill colour
    EXPECT_FALSE(target.bound);

    // A group without its six border images draws its children only.
    target.calls.clear();
    IGroup group;
    Place(group, 0, 0, 300, 300);
    group.titleBar = true;
    Probe child;
    Place(child, 10, 10, 20, 20);
    IElement::AttachChild(&group, &child);
    display.PushState();
    group.Draw(display);
    display.PopState();
    display.End();
    EXPECT_EQ(target.TriangleCount(), 0u);
    EXPECT_EQ(child.draws, 1);
    child.DetachFromParent();
}

TEST(IGroup, TabButtonsMoveWithTheGroupAndFlippedGroupsNeedTheirParent)
{
    IGroup group;
    Place(group, 0, 100, 100, 200);
    IElement tab;
    Place(tab, -32, 100, 0, 164);
    group.tabButton = &tab;
    group.MoveBy(10, 5);
    EXPECT_EQ(tab.left, -22.0f);
    EXPECT_EQ(tab.top, 105.0f);
    EXPECT_EQ(group.left, 10.0f);

    IGroup parent;
    Place(parent, 0, 0, 100, 100);
    IGroup below;
    below.AttachBelow(&parent, 80, 40);
    EXPECT_EQ(below.top, 100.0f);
    EXPECT_EQ(below.right, 80.0f);
    EXPECT_EQ(parent.childGroups.front(), &below);
    EXPECT_TRUE(below.HitTest(UIPoint{10, 110}));
    below.flip = true;
    EXPECT_FALSE(below.HitTest(UIPoint{10, 110})); // outside the parent
}

TEST(IAdvanced, ClicksOpenAndCloseTheToggledGroup)
{
    IGroup host;
    Place(host, 0, 0, 200, 100);
    IGroup toggled;
    Probe owner;
    IAdvanced expander(&host, &toggled);
    Place(expander, 0, 83, 200, 99);
    expander.notifyTarget = &owner;
    EXPECT_TRUE(expander.HitTest(UIPoint{79, 90}));
    EXPECT_FALSE(expander.HitTest(UIPoint{80, 90})); // right of the label area

    expander.OnMouseButton(0, UIPoint{10, 90}, UIMouse::kLeftDown);
    expander.OnPointerUp(0);
    EXPECT_TRUE(toggled.pending);
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{UIEvent::kClicked}));
    toggled.pending = false;
    toggled.expanded = true;
    expander.OnMouseButton(0, UIPoint{10, 90}, UIMouse::kRightDown);
    expander.OnPointerUp(0);
    EXPECT_FALSE(toggled.expanded);
    EXPECT_EQ(owner.codes.back(), UIEvent::kRightClicked);
    // While the group waits to change direction, clicks do nothing.
    toggled.flipPending = true;
    expander.OnPointerUp(0);
    EXPECT_FALSE(toggled.pending);
    EXPECT_EQ(owner.codes.size(), 2u);

    // Only-if-too-big expanders show only while the host opens upwards.
    expander.onlyIfTooBig = true;
    host.bottom = 150;
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    expander.Draw(display);
    EXPECT_EQ(expander.top, 83.0f);
    host.flip = true;
    host.slideOffset = 1.0f;
    expander.Draw(display);
    display.End();
    EXPECT_EQ(expander.top, 0 - 17 + 150.0f);
}

TEST(ITabButton, EventsAndClicksToggleTheGroup)
{
    Probe owner;
    IGroup group;
    ITabButton tabButton(0);
    ITabButton* tab = &tabButton;
    Place(*tab, 0, 0, 64, 32);
    tab->SetGroup(&group);
    IElement::AttachChild(&owner, tab);

    // Entering sends 100 once; pressing sends 102 once however often it is repeated.
    tab->OnMouseButton(0, UIPoint{5, 5}, 0);
    tab->OnMouseButton(0, UIPoint{6, 5}, 0);
    tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kLeftDown);
    tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kLeftDown);
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{UIEvent::kMouseEnter, UIEvent::kMouseDown}));
    EXPECT_EQ(tab->GetFlags() & 3u, 3u);
    // A left release sends 103 then 1 and queues the closed group to open.
    tab->OnPointerUp(0);
    EXPECT_EQ(owner.codes,
              (std::vector<int32_t>{UIEvent::kMouseEnter, UIEvent::kMouseDown, UIEvent::kMouseUp, UIEvent::kClicked}));
    EXPECT_TRUE(group.pending);
    EXPECT_EQ(tab->GetFlags() & 2u, 0u);
    // A second click before the dialog acts cancels the queued open.
    tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kLeftDown);
    tab->OnPointerUp(0);
    EXPECT_FALSE(group.pending);
    EXPECT_FALSE(group.expanded);
    // An open group closes.
    group.expanded = true;
    tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kLeftDown);
    tab->OnPointerUp(0);
    EXPECT_FALSE(group.expanded);
    EXPECT_FALSE(group.pending);

    // A right click ends with 2 and leaves the group alone.
    owner.codes.clear();
    tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kRightDown);
    tab->OnPointerUp(0);
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{UIEvent::kMouseDown, UIEvent::kMouseUp, UIEvent::kRightClicked}));
    EXPECT_FALSE(group.pending);

    // Leaving sends 101 and clears both bits, so the next entry is reported again.
    owner.codes.clear();
    tab->ReleasePointer(0);
    EXPECT_EQ(tab->GetFlags() & 3u, 0u);
    tab->OnMouseButton(0, UIPoint{6, 5}, 0);
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{UIEvent::kMouseLeave, UIEvent::kMouseEnter}));

    // Only the tab's own rectangle is hit: no band at the screen's right edge.
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    IElement::AttachChild(&system, &owner);
    EXPECT_TRUE(tab->HitTest(UIPoint{63, 31}));
    EXPECT_FALSE(tab->HitTest(UIPoint{64, 10}));
    EXPECT_FALSE(tab->HitTest(UIPoint{790, 10}));
    owner.DetachFromParent();

    // Events moved up from beneath a modal sibling are swallowed without a report.
    owner.codes.clear();
    EXPECT_TRUE(tab->OnMouseButton(0, UIPoint{6, 5}, UIMouse::kOutsideMoved | (UIMouse::kLeftDown << 12)));
    EXPECT_TRUE(owner.codes.empty());
}

TEST(IAdvanced, LayoutsMakeGroupBoxesFramesAndExpanders)
{
    vosktest::TempFolder folder{"vosk-ui-groups"};
    std::ofstream(folder / "groups.txt") << "dialogdims 300,300\n"
                                            "groupbox 2\n"
                                            "pos 0,0,300,100\n"
                                            "endgroup\n"
                                            "group 3\n"
                                            "frame\n"
                                            "com FRAM\n"
                                            "absorb_clicks\n"
                                            "col_normal 255,0,0\n"
                                            "advanced 2 More\n"
                                            "onlyiftoobig\n"
                                            "col_hilite 0,255,0\n"
                                            "advanced 25 Bad\n"
                                            "taby 20\n"
                                            "tab 1\n"
                                            "com TAB1\n"
                                            "endgroup\n"
                                            "tab 2\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("groups.txt"));
    ASSERT_NE(dynamic_cast<IGroupBox*>(dialog.groups[2]), nullptr);
    ASSERT_NE(dialog.groups[3], nullptr);
    IElement probe;
    probe.SetIdFromText("FRAM");
    auto* frame = dynamic_cast<IFrame*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetParent(), dialog.groups[3]);
    EXPECT_TRUE(frame->absorbClicks);
    EXPECT_EQ(frame->fill[0], 1.0f);
    EXPECT_EQ(frame->fill[1], 0.0f);
    IAdvanced* expander = nullptr;
    for (IElement* c = dialog.groups[2]->FirstChild(); c; c = c->NextSibling())
        if (auto* e = dynamic_cast<IAdvanced*>(c))
            expander = e;
    ASSERT_NE(expander, nullptr);
    EXPECT_EQ(expander->hostGroup, dialog.groups[2]);
    EXPECT_EQ(expander->toggledGroup, dialog.groups[3]);
    EXPECT_STREQ(expander->label.TextOrEmpty(), "More");
    EXPECT_TRUE(expander->onlyIfTooBig);
    EXPECT_EQ(expander->highlightColour[1], 1.0f);
    EXPECT_EQ(dialog.groups[2]->GetChildCount(), 1u); // the out-of-range slot made none
    // A plain group's tab hangs left of it, one 64-unit place an index below the tab origin.
    probe.SetIdFromText("TAB1");
    auto* tab = dynamic_cast<ITabButton*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetGroup(), dialog.groups[3]);
    EXPECT_EQ(dialog.groups[3]->tabButton, tab);
    EXPECT_EQ(tab->GetParent(), &dialog);
    EXPECT_EQ(tab->top, 84.0f);
    EXPECT_EQ(tab->Width(), 32.0f);
    EXPECT_EQ(tab->Height(), 64.0f);
    // Without a current group "tab" makes nothing.
    uint32_t tabs = 0;
    for (IElement* c = dialog.FirstChild(); c; c = c->NextSibling())
        tabs += dynamic_cast<ITabButton*>(c) != nullptr;
    EXPECT_EQ(tabs, 1u);
}

} // namespace groupelementstests
