/*
 * Checks how a screenshot entry sizes its texture and picture, how the list handles rows and
 * selection, and that the layout keyword creates such a list. Selection events travel from the
 * list to its parent, which counts them. The list's scroll bar is a child of that same parent, so
 * deleting the list has to take the bar out of the tree as well, and two tests end by checking
 * that the parent has no child left.
 */
#include "screenshot/IScreenshotList.h"

#include "element/UIWindowSystem.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace screenshotlisttest {

class Parent : public IElement
{
public:
    void OnChildEvent(IElement* source, int32_t code) override
    {
        if (code == 111)
            ++selectionEvents;
        IElement::OnChildEvent(source, code);
    }
    int selectionEvents = 0;
};

TEST(ScreenshotListTest, AWidePictureIsPaddedAndCentredVertically)
{
    // Declared before the entries that use it, so it is destroyed after them.
    TextureGroup group(CXString("screenshot test"), nullptr);
    ScreenshotListEntry wide("shot.jpg", 1024, 768, &group);
    EXPECT_EQ(wide.textureWidth, 1024);
    EXPECT_EQ(wide.textureHeight, 1024);
    EXPECT_FLOAT_EQ(wide.uMax, 1.0f);
    // The texture is padded to 1024 rows and the picture fills 768 of them: 768 / 1024 = 0.75.
    EXPECT_FLOAT_EQ(wide.vMax, 0.75f);
    const IRect2 r = IScreenshotList::PictureRect(wide, 0, 100);
    EXPECT_FLOAT_EQ(r.Width(), 80.0f);
    EXPECT_FLOAT_EQ(r.Height(), 60.0f);
    // The picture is fitted into an 80-pixel square set in by 10. At 60 high it leaves 20, half of
    // it above: 100 + 10 + 10 = 120.
    EXPECT_FLOAT_EQ(r.top, 120.0f);
    ScreenshotListEntry tall("tall.jpg", 300, 600, &group);
    // 300 is rounded up to the next power of two.
    EXPECT_EQ(tall.textureWidth, 512);
    const IRect2 t = IScreenshotList::PictureRect(tall, 0, 0);
    EXPECT_FLOAT_EQ(t.Height(), 80.0f);
    EXPECT_FLOAT_EQ(t.Width(), 40.0f);
    // Scaled to 80 high the picture is 40 wide, so the left edge is 10 + 40 / 2 = 30.
    EXPECT_FLOAT_EQ(t.left, 30.0f);
    ScreenshotListEntry empty("none.jpg", 0, 0, nullptr);
    EXPECT_EQ(empty.texture, nullptr);
    // A size of 0 gives no texture and the full range, not the result of 0 / 0.
    EXPECT_FLOAT_EQ(empty.uMax, 1.0f);
    EXPECT_STREQ(IScreenshotList::ResultKey(0), "$screenshot_list_success");
    EXPECT_STREQ(IScreenshotList::ResultKey(1), "$screenshot_list_failure");
    EXPECT_STREQ(IScreenshotList::ResultKey(-2), "$screenshot_list_failure");
}

TEST(ScreenshotListTest, SelectingTheSelectedRowAgainSendsNoEvent)
{
    Parent parent;
    auto* list = new IScreenshotList(&parent);
    IElement::AttachChild(&parent, list);
    list->InsertAt(new ScreenshotListEntry("a.jpg", 0, 0, nullptr), 0);
    list->InsertAt(new ScreenshotListEntry("b.jpg", 0, 0, nullptr), 0);
    EXPECT_EQ(list->RowAt(0)->path, "b.jpg"); // the newest first
    list->SetSelected(0, true);
    list->SetSelected(0, true);
    EXPECT_EQ(parent.selectionEvents, 1);
    list->SetSelected(1, true);
    EXPECT_EQ(parent.selectionEvents, 2);
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_FALSE(list->IsSelected(0));
    // A row past the end is ignored, so of the two removals only the second takes effect.
    list->RemoveAt(5);
    list->RemoveAt(0);
    EXPECT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->GetOwnScrollBar().GetParent(), &parent);
    list->DetachFromParent();
    delete list;
    EXPECT_EQ(parent.FirstChild(), nullptr);
}

} // namespace screenshotlisttest

#include "dialog/LayoutElements.h"
#include "layout/WidgetLayoutElements.h"

namespace screenshotlisttest {

TEST(ScreenshotListTest, TheLayoutKeywordMakesAList)
{
    RegisterWidgetLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("screenshotlist");
    ASSERT_NE(maker, nullptr);
    IElement parent;
    LayoutElementRequest request;
    request.parent = &parent;
    // The caller owns the element the maker returns, and deletes it here without having attached
    // it.
    IElement* made = maker(request);
    EXPECT_NE(dynamic_cast<IScreenshotList*>(made), nullptr);
    delete made;
    EXPECT_EQ(parent.FirstChild(), nullptr); // the scroll bar left with it
}

} // namespace screenshotlisttest
