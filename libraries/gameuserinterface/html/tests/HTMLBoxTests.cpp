#include "HTMLTestSupport.h"

#include "assetpicker/IAssetPicker.h"
#include "browser/IBrowser.h"
#include "clock/AppClock.h"
#include "controls/IHTMLButton.h"
#include "controls/IHTMLClock.h"
#include "draw/DisplayInterface.h"
#include "droplist/IDropList.h"
#include "map/IMiniMap.h"
#include "orders/IDriverOrderBar.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "scoregauge/IScoreGauge.h"
#include "scroll/IScrollBar.h"
#include "thumbnails/IThumbnailDownloader.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using htmltest::URL;

using htmltest::FixedFonts;
using htmltest::LinkRecorder;
using htmltest::RecordingImages;
using htmltest::RecordingTarget;

// GoogleTest builds a new fixture for each test, so recorded links, images and page state never
// carry over from one test to the next. Within one test they add up unless the test clears them.
class BoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed time keeps anything that depends on the clock the same from run to run.
        AppClock::Set(100.0);
        SubFileCache::SetInstallationFolder("/inst");
        box = new IHTMLBox();
        // Box and parent get the same rectangle starting at 0,0, so a point passed to the parent
        // is the same point in the box and the expected positions need no offset.
        parent.left = box->left = 0;
        parent.top = box->top = 0;
        parent.right = box->right = 400;
        parent.bottom = box->bottom = 300;
        // Attaching is what lets the parent pass presses down to the box and lets links from the
        // box end up in parent.links.
        IElement::AttachChild(&parent, box);
        display = std::make_unique<DisplayInterface>();
    }
    void TearDown() override
    {
        // The fixture owns the box through a raw pointer. It is deleted here, while the display,
        // images, fonts and parent members still exist, since members are destroyed only after
        // TearDown.
        delete box;
        // The folder is global, so it must not stay set for tests that run later in the same
        // process.
        SubFileCache::SetInstallationFolder("");
    }

    // Runs one complete frame. Tests call it before reading column widths, glyph corners or
    // recorded images, and before pressing on anything, so positions belong to the page just set.
    void Draw()
    {
        // Only the target's calls are cleared, so GlyphCorners sees the last frame alone.
        // images.drawn is left as it is and grows with each frame, which is why the tests that
        // count images draw once.
        target.calls.clear();
        display->Begin(0, 0, 2000, 2000, &target);
        display->PushState();
        box->Draw(*display);
        display->PopState();
        display->End();
    }

    // Left and top edges of the glyph quads drawn, in drawing order.
    std::vector<std::pair<float, float>> GlyphCorners() const
    {
        std::vector<std::pair<float, float>> out;
        // Text is told from other drawing by its atlas. Each glyph is four vertices with the left
        // top one first, so the step is 4, and testing i + 3 keeps an incomplete group at the end
        // from being read.
        for (const auto& call : target.calls)
            if (call.atlas)
                for (size_t i = 0; i + 3 < call.vertices.size(); i += 4)
                    out.emplace_back(call.vertices[i].x, call.vertices[i].y);
        return out;
    }

    // Gives every character the same advance of 5 units, which is what the expected positions in
    // the tests are worked out from.
    FixedFonts fonts;
    RecordingImages images;
    RecordingTarget target;
    std::unique_ptr<DisplayInterface> display;
    // Plays the element above the box: it takes the mouse events and keeps each link's address and
    // target, at the same index in links and targets.
    LinkRecorder parent;
    IHTMLBox* box = nullptr;
};

TEST_F(BoxFixture, TheTableExampleComesOutAt180And70)
{
    // Preferred widths 300 and 100, minimums 100 and 50, in a 250-wide table.
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body><table width=250 cellpadding=0 cellspacing=0><tr>"
                     "<td><img src=a.png width=100 height=10><img src=a.png width=100 height=10>"
                     "<img src=a.png width=99 height=10></td><td></td></tr>"
                     "<tr><td></td><td><img src=b.png width=50 height=10><img src=b.png width=49 height=10></td>"
                     "</tr></table></body></html>");
    // The 250 wide table lies between the minimum sum of 150 and the preferred sum of 400. The 100
    // units above the minimum go out by each column's room to grow, 200 and 50: 100 + 80 = 180 and
    // 50 + 20 = 70.
    Draw();
    // Walks from html to body to table. The cast gives null if the tree has another shape, and the
    // assertion then ends the test before the layout is read.
    const HTMLToken* table = box->GetDocument()->First()->firstChild->firstChild;
    const auto* layout = dynamic_cast<const HTMLTokenTable*>(table);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->layout->columnWidths.size(), 2u);
    EXPECT_FLOAT_EQ(layout->layout->columnWidths[0], 180.0f);
    EXPECT_FLOAT_EQ(layout->layout->columnWidths[1], 70.0f);
    EXPECT_FLOAT_EQ(layout->layout->width, 250.0f);
    // Images are recorded in row order: three from the first row at 0 to 2, then two from the
    // second at 3 and 4.
    ASSERT_EQ(images.drawn.size(), 5u);
    EXPECT_EQ(images.drawn[0].path, "/inst/a.png");
    EXPECT_FLOAT_EQ(images.drawn[3].x0, 180.0f);
    EXPECT_EQ(images.drawn[3].path, "/inst/b.png");
    // The second image in the cell follows the first directly: 180 + 50 = 230.
    EXPECT_FLOAT_EQ(images.drawn[4].x0, 230.0f);
    EXPECT_FLOAT_EQ(images.drawn[0].y1, 10.0f);
    // The second row starts at 10, so the first row is one image high. Its three images, 299 wide
    // in a column of 180, therefore stayed on one line, as there is no blank between them to break
    // at.
    EXPECT_FLOAT_EQ(images.drawn[3].y1, 20.0f);
}

TEST_F(BoxFixture, TableColumnsGrowByWholeUnitsFirstColumnsFirst)
{
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body><table width=400 cellpadding=0 cellspacing=0><tr>"
                     "<td><img width=130 height=5></td><td><img width=130 height=5></td>"
                     "<td><img width=129 height=5></td></tr></table></body></html>");
    // Each column comes out one unit wider than its image, so 130 gives 131. Sharing 8 units among
    // three columns gives 2 each with 2 left over, and those go one each to the first columns.
    Draw();
    const auto* table = dynamic_cast<const HTMLTokenTable*>(box->GetDocument()->First()->firstChild->firstChild);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->layout->columnWidths.size(), 3u);
    // 131 + 131 + 130 = 392: 8 more, 3, 3 and 2.
    EXPECT_FLOAT_EQ(table->layout->columnWidths[0], 134.0f);
    EXPECT_FLOAT_EQ(table->layout->columnWidths[1], 134.0f);
    EXPECT_FLOAT_EQ(table->layout->columnWidths[2], 132.0f);
}

TEST_F(BoxFixture, HugeSpansAreClamped)
{
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body><table><tr><td rowspan=100000000 colspan=100000000>x</td></tr>"
                     "</table></body></html>");
    Draw();
    const auto* table = dynamic_cast<const HTMLTokenTable*>(box->GetDocument()->First()->firstChild->firstChild);
    ASSERT_NE(table, nullptr);
    // The occupied grid grows with rowspan times colspan, so the spans as written would ask for
    // 10^16 cells. The limits are checked as upper bounds, leaving the exact clamped size free.
    EXPECT_LE(table->layout->occupied.size(), size_t(IHTMLBox::kMaxSpan * IHTMLBox::kMaxSpan));
    EXPECT_LE(table->layout->columnWidths.size(), size_t(IHTMLBox::kMaxColumns));
}

TEST_F(BoxFixture, AFixedFontGivesGoldenGlyphPositions)
{
    // 16-pixel font at scale 1/3: 5 units a character, lines 16 high; size 4 is a 20-pixel font.
    box->SetHTMLText(URL("file://holvar/page.html"), "<html><body>ab c<br><font size=4>de</font></body></html>");
    Draw();
    const auto corners = GlyphCorners();
    // Blanks draw no quad: a, b, c, then d and e.
    ASSERT_EQ(corners.size(), 5u);
    // Cells end at their line's bottom: line one 16 high, line two 20 high, so its tops are 16 lower.
    const std::vector<std::pair<float, float>> golden = {{0, 0}, {5, 0}, {15, 0}, {0, 16}, {5, 16}};
    // Positions are compared relative to the first glyph. A blank draws nothing but still advances
    // 5 units, so c, the fourth character, stands at 15 and not at 10.
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_NEAR(corners[i].first - corners[0].first, golden[i].first, 0.01f) << i;
        EXPECT_NEAR(corners[i].second - corners[0].second, golden[i].second, 0.01f) << i;
    }
    // The loop proves only distances between glyphs; this ties the first line to the top of the
    // box.
    EXPECT_NEAR(corners[0].second, 0.0f, 0.01f);
}

TEST_F(BoxFixture, LinesWrapAtSpacesAndDropTheSpacesAtTheBreak)
{
    // The width is changed before the page is set, so the page is laid out at 60 from the start.
    // "aaaa bbbb" takes 9 of the 12 characters, and the four blanks plus "cccc" no longer fit.
    box->right = 60; // 12 characters
    box->SetHTMLText(URL("file://holvar/page.html"), "<html><body>aaaa bbbb    cccc</body></html>");
    Draw();
    const auto corners = GlyphCorners();
    // "aaaa bbbb" on the first line, "cccc" at the start of the second.
    ASSERT_EQ(corners.size(), 12u);
    // Corner 7 is the last b: it is the ninth character of the line, blank included, so it starts
    // at 8 * 5 = 40. Corner 8 is the first c, which must start at the left edge with none of the
    // four blanks before it.
    EXPECT_NEAR(corners[7].first - corners[0].first, 40.0f, 0.01f);
    EXPECT_NEAR(corners[8].first, corners[0].first, 0.01f);
    EXPECT_NEAR(corners[8].second - corners[0].second, 16.0f, 0.01f);
}

TEST_F(BoxFixture, APressAndReleaseOnALinkSendsOneBrowserLink)
{
    box->SetHTMLText(URL("http://example.com/dir/page.html"),
                     "<html><body>go <a href=\"next.html?x=1\" target=\"_top\">there</a></body></html>");
    Draw();
    // "go " covers 0 to 15 and the link text 15 to 40, so x = 20 is on the link, and y = 8 is the
    // middle of the 16 high line.
    parent.OnMouseButton(1, UIPoint{20, 8}, UIMouse::kLeftDown);
    // A plain href waits for the release. A press alone must send nothing, or a drag off the link
    // could no longer cancel it.
    EXPECT_TRUE(parent.links.empty());
    parent.OnMouseButton(1, UIPoint{20, 8}, UIMouse::kLeftWasDown);
    ASSERT_EQ(parent.links.size(), 1u);
    // The relative address replaces the last part of the page's own path and keeps its query.
    EXPECT_EQ(parent.links[0], "http://example.com/dir/next.html?x=1");
    EXPECT_EQ(parent.targets[0], "_top");

    // Released elsewhere: nothing.
    parent.OnMouseButton(1, UIPoint{20, 8}, UIMouse::kLeftDown);
    // The pointer is moved with the button still held, and a frame is drawn before the release, so
    // the box has seen it leave the link. The count stays at 1 from the first click.
    box->OnMouseMove(UIPoint{200, 100}, UIMouse::kLeftDown);
    Draw();
    parent.OnMouseButton(1, UIPoint{200, 100}, UIMouse::kLeftWasDown);
    EXPECT_EQ(parent.links.size(), 1u);

    // Text that is no link is clicked through when there is no scroll bar.
    EXPECT_FALSE(box->OnMouseButton(2, UIPoint{2, 8}, UIMouse::kLeftDown));
}

// On an asset's page a link that would leave the asset is clicked to no end;
// one inside it goes as any link.
TEST_F(BoxFixture, AClickOnAnAssetPagesLinkOutOfItsAssetSendsNothing)
{
    const struct
    {
        const char* href;
        const char* sent; // empty: nothing
    } cases[] = {{"../../help/index.html", ""}, {"/help/index.html", ""}, {"more.html", "file://holvar/asset/<kuid:7:8>/more.html"}};
    for (const auto& c : cases) {
        // The box and the recorder are reused for all cases, so links of the case before must go
        // before this one is counted.
        parent.links.clear();
        // The page address is the asset's own folder, which relative links start from: "more.html"
        // stays below <kuid:7:8>, while two steps up or a leading slash lead out of it.
        box->SetHTMLText(URL("file://holvar/asset/<kuid:7:8>/."),
                         std::string("<html><body>go <a href=\"") + c.href + "\">there</a></body></html>");
        Draw();
        parent.OnMouseButton(1, UIPoint{20, 8}, UIMouse::kLeftDown);
        parent.OnMouseButton(1, UIPoint{20, 8}, UIMouse::kLeftWasDown);
        if (c.sent[0] == '\0') {
            EXPECT_TRUE(parent.links.empty()) << c.href;
        } else {
            // Exactly one link, so an address inside the asset passes the same press and release
            // path as on any other page.
            ASSERT_EQ(parent.links.size(), 1u) << c.href;
            EXPECT_EQ(parent.links[0], c.sent);
        }
    }
}

// An escaped apostrophe (content text put into a page) draws as one glyph
// between its neighbours, as a written one does.
TEST_F(BoxFixture, AnEscapedApostropheDrawsAsTheCharacter)
{
    for (const char* page : {"<html><body>a'b</body></html>", "<html><body>a&#39;b</body></html>",
                             "<html><body>a&apos;b</body></html>"}) {
        box->SetHTMLText(URL("file://holvar/page.html"), page);
        Draw();
        const auto corners = GlyphCorners();
        // An entity drawn as its source text would give more than three glyphs, and one dropped
        // would give two. The third glyph at 2 * 5 = 10 shows the apostrophe takes one normal
        // advance.
        ASSERT_EQ(corners.size(), 3u) << page;
        EXPECT_NEAR(corners[2].first - corners[0].first, 10.0f, 0.01f) << page;
    }
}

TEST_F(BoxFixture, AMousedownLinkSendsOnPressAndItsHrefOnRelease)
{
    box->SetHTMLText(URL("http://example.com/a/b.html"),
                     "<html><body><a href=\"/up.html\" mousedown=\"down.html\">x</a></body></html>");
    Draw();
    // With a mousedown attribute the one click sends two links: down.html on the press and the
    // href on the release. The first resolves against the folder /a/, the second against the root
    // because of its leading slash.
    parent.OnMouseButton(1, UIPoint{2, 8}, UIMouse::kLeftDown);
    ASSERT_EQ(parent.links.size(), 1u);
    EXPECT_EQ(parent.links[0], "http://example.com/a/down.html");
    parent.OnMouseButton(1, UIPoint{2, 8}, UIMouse::kLeftWasDown);
    ASSERT_EQ(parent.links.size(), 2u);
    EXPECT_EQ(parent.links[1], "http://example.com/up.html");
}

TEST_F(BoxFixture, TextValuesReplaceHolvarTextAndEmbeddedElementsAreFoundByIdAndPath)
{
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body><holvar-text id=Greet text=hello></holvar-text><br>"
                     "<holvar-object style=browser id=Panel width=200 height=100></holvar-object>"
                     "<holvar-object style=clock id=panel2 hours=3></holvar-object>"
                     "<holvar-object style=text-line id=line align=left width=100 height=20></holvar-object>"
                     "</body></html>");
    // The glyphs of the first line (the embedded elements draw on the second).
    auto firstLine = [this] {
        // Lines are 16 high from 0, so a glyph top above 10 belongs to the first line and text
        // inside the embedded elements below is not counted.
        size_t n = 0;
        for (const auto& corner : GlyphCorners())
            n += corner.second < 10.0f ? 1 : 0;
        return n;
    };
    Draw();
    EXPECT_EQ(firstLine(), 5u);
    // The id was written Greet, so this also shows that ids match without regard to case. The
    // glyph count then falls from the 5 of "hello" to the 3 of "bye".
    box->SetTextValue("GREET", "bye");
    Draw();
    EXPECT_EQ(firstLine(), 3u);

    auto* panel = dynamic_cast<IBrowser*>(box->FindElement("panel"));
    ASSERT_NE(panel, nullptr);
    // The box is the parent of what it creates for the page, and the width and height attributes
    // become the element's size in the layout.
    EXPECT_EQ(panel->GetParent(), box);
    EXPECT_FLOAT_EQ(panel->Width(), 200.0f);
    EXPECT_FLOAT_EQ(panel->Height(), 100.0f);
    // The page goes into the embedded browser's own box, giving it a separate set of ids below
    // "panel".
    panel->GetBox().SetHTMLText(
        URL("file://holvar/inner.html"),
        "<html><body><holvar-object style=slider id=slider min=0 max=10></holvar-object></body></html>");
    // A slash in the path steps from an embedded browser into its page. Without the path, "slider"
    // is not found, because a lookup covers only the box's own page and does not descend by
    // itself.
    EXPECT_NE(dynamic_cast<IScrollBar*>(box->FindElement("Panel/Slider")), nullptr);
    EXPECT_EQ(box->FindElement("slider"), nullptr);
    EXPECT_EQ(box->FindElement("panel/missing"), nullptr);
    // The id panel2 begins with panel, so this also checks that whole ids are compared and the
    // lookup does not stop at a shared beginning.
    auto* clock = dynamic_cast<IHTMLClock*>(box->FindElement("panel2"));
    EXPECT_NE(dynamic_cast<IDropList*>(box->FindElement("line")), nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(clock->GetHours(), 3.0f);
    EXPECT_FLOAT_EQ(clock->GetMinutes(), 0.0f); // the page's default, not the clock's 10:00:30
    EXPECT_FLOAT_EQ(clock->GetSeconds(), 0.0f);

    // A new page closes the embedded elements.
    box->SetHTMLText(URL("file://holvar/page.html"), "<html><body>x</body></html>");
    EXPECT_EQ(box->FindElement("panel"), nullptr);
}

TEST_F(BoxFixture, AButtonInALinkFollowsItAndADisabledOneItsDisabledHref)
{
    box->SetHTMLText(URL("http://example.com/p.html"),
                     "<html><body><a href=go.html disabled-href=no.html><holvar-object style=button id=b "
                     "width=20 height=20></holvar-object></a><holvar-object style=button id=c enabled=false width=20 "
                     "height=20></holvar-object></body></html>");
    Draw();
    auto* b = dynamic_cast<IHTMLButton*>(box->FindElement("b"));
    ASSERT_NE(b, nullptr);
    // The button is 20 by 20 at the start of the page, so 10,10 is its middle. The button lies
    // over the link and has to hand the click on to it.
    parent.OnMouseButton(1, UIPoint{10, 10}, UIMouse::kLeftDown);
    parent.OnMouseButton(1, UIPoint{10, 10}, UIMouse::kLeftWasDown);
    ASSERT_EQ(parent.links.size(), 1u);
    EXPECT_EQ(parent.links[0], "http://example.com/go.html");
    // The same click at the same place now takes disabled-href: the state is read when the click
    // happens, not when the page is built.
    b->SetDisabled(true);
    parent.OnMouseButton(1, UIPoint{10, 10}, UIMouse::kLeftDown);
    parent.OnMouseButton(1, UIPoint{10, 10}, UIMouse::kLeftWasDown);
    ASSERT_EQ(parent.links.size(), 2u);
    EXPECT_EQ(parent.links[1], "http://example.com/no.html");
    // Outside any link: nothing ("enabled" written as false reads 0 and disables).
    auto* c = dynamic_cast<IHTMLButton*>(box->FindElement("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsEnabled());
    parent.OnMouseButton(1, UIPoint{50, 10}, UIMouse::kLeftDown);
    parent.OnMouseButton(1, UIPoint{50, 10}, UIMouse::kLeftWasDown);
    EXPECT_EQ(parent.links.size(), 2u);
}

TEST_F(BoxFixture, AssetWidgetsOnAPageTakeTheirAttributes)
{
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body><a href=go.html><holvar-object style=thumbnail-downloader id=t asset=\"<kuid:12:34>\" "
                     "index=3 thumb-size=64 crop=l width=40 height=40></holvar-object></a>"
                     "<holvar-object style=thumbnail-downloader id=t2 asset=12:34 width=40 height=40></holvar-object>"
                     "<holvar-object style=minimap id=m width=40 height=40></holvar-object>"
                     "<holvar-object style=preview id=p asset=\"<kuid2:5:6:2>\" width=40 height=40></holvar-object>"
                     "<holvar-object style=preview id=p0 width=40 height=40></holvar-object>"
                     "<holvar-object style=asset-picker id=ap align=left width=100 height=20></holvar-object>"
                     "<holvar-object style=driver-order-bar id=o width=100 height=20></holvar-object>"
                     "<holvar-object style=score-gauge id=g star-thresholds=10,20,30,40,50 points=35 "
                     "high-score=45 width=60 height=60></holvar-object>"
                     "<holvar-object style=score-gauge id=g4 star-thresholds=10,20,30,40 points=35 width=60 "
                     "height=60></holvar-object></body></html>");
    Draw();
    auto* thumb = dynamic_cast<IThumbnailDownloader*>(box->FindElement("t"));
    ASSERT_NE(thumb, nullptr);
    // A KUID written with two numbers has 0 as its third; the kuid2 form further down carries the
    // third number itself, giving 5, 6, 2.
    EXPECT_EQ(thumb->GetAsset(), KUID(12, 34, 0));
    EXPECT_EQ(thumb->GetIndex(), 3);
    EXPECT_EQ(thumb->GetThumbSize(), 64);
    // The asset is read in the strict form only.
    auto* bare = dynamic_cast<IThumbnailDownloader*>(box->FindElement("t2"));
    ASSERT_NE(bare, nullptr);
    // The value 12:34 without the brackets and prefix leaves the asset null and the element is
    // still created, so a badly written attribute costs only itself.
    EXPECT_TRUE(bare->GetAsset().IsNull());

    auto* map = dynamic_cast<IMiniMap*>(box->FindElement("m"));
    ASSERT_NE(map, nullptr);
    // A map without a world and an order bar without a driver must come through layout and
    // drawing, since a page creates them before anything has been assigned.
    EXPECT_EQ(map->GetWorld(), nullptr);

    auto* view = dynamic_cast<IView3D*>(box->FindElement("p"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCurrentAsset(), KUID(5, 6, 2));
    auto* empty = dynamic_cast<IView3D*>(box->FindElement("p0"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetCurrentAsset().IsNull());

    auto* picker = dynamic_cast<IAssetPicker*>(box->FindElement("ap"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetParent(), box);

    auto* bar = dynamic_cast<IDriverOrderBar*>(box->FindElement("o"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetDriver(), nullptr);
    EXPECT_EQ(bar->GetCommands(), nullptr);

    auto* gauge = dynamic_cast<IScoreGauge*>(box->FindElement("g"));
    ASSERT_NE(gauge, nullptr);
    // An unconfigured gauge serves as the reference, so the test compares with the defaults
    // without repeating their numbers.
    IScoreGauge defaults;
    // The time is far ahead so that the shown score has settled at the page's 35 points.
    EXPECT_EQ(gauge->ShownScoreAt(1.0e6), 35u);
    EXPECT_NE(gauge->Fraction(25), defaults.Fraction(25));
    // Four thresholds are not five: the defaults stay.
    auto* four = dynamic_cast<IScoreGauge*>(box->FindElement("g4"));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->Fraction(25), defaults.Fraction(25));

    // A thumbnail inside a link follows it when pressed.
    const UIPoint onThumb{(thumb->left + thumb->right) * 0.5f, (thumb->top + thumb->bottom) * 0.5f};
    parent.OnMouseButton(1, onThumb, UIMouse::kLeftDown);
    parent.OnMouseButton(1, onThumb, UIMouse::kLeftWasDown);
    // Asserted before links[0] is read, since reading an empty vector is undefined.
    ASSERT_FALSE(parent.links.empty());
    EXPECT_EQ(parent.links[0], "file://holvar/go.html");
}

TEST_F(BoxFixture, ImagesComeFromTextureGroupsSourcesAndAssetsInThatOrder)
{
    // The fake files are keyed by the text KUID::ToString gives, with # and the index for one
    // entry of a group. The page may therefore write <KUID:71:1> in capitals and still match.
    images.files[std::string(KUID(71, 1, 0).ToString().TextOrEmpty()) + "#2"] = "group-entry-2.tga";
    images.files[std::string(KUID(72, 5, 0).ToString().TextOrEmpty())] = "asset-texture.tga";
    box->SetHTMLText(URL("file://holvar/page.html"),
                     "<html><body>"
                     "<img texturegroup=\"<KUID:71:1>\" textureindex=2 src=a.png kuid=\"<kuid:72:5>\" width=10 height=10>"
                     "<img texturegroup=\"<kuid:71:1>\" src=b.png width=10 height=10>"
                     "<img kuid=\"<kuid:72:5>\" width=10 height=10>"
                     "<img src=c.png kuid=\"<kuid:72:5>\" width=10 height=10>"
                     "</body></html>");
    Draw();
    std::vector<std::string> paths;
    for (const auto& drawn : images.drawn)
        paths.push_back(drawn.path);
    // One recorded image for each tag: a source that loses is not drawn as well. The first tag
    // names all three sources and takes the group, the last names a file and an asset and takes
    // the file.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], "group-entry-2.tga");
    // A texture group without an index does not apply: the file does.
    EXPECT_NE(paths[1].find("b.png"), std::string::npos);
    EXPECT_EQ(paths[2], "asset-texture.tga");
    EXPECT_NE(paths[3].find("c.png"), std::string::npos);
}

namespace {

// The textures of the asset images the program would resolve: <kuid:71:1> a
// texture group of two entries, the standard dialog textures eight.
void ResolveTestAssetImages(IElement& element, const KUID& kuid)
{
    const int32_t count = kuid == KUID(71, 1, 0) ? 2 : kuid == KUID(30501, 12021, 0) ? 8 : 0;
    for (int32_t i = 0; i < count; ++i)
        element.GetSkin().SetEntryFromFile(i, nullptr, CXString(("t" + std::to_string(i) + ".tga").c_str()));
}

// Records skin bindings and the extent of everything drawn.
class SkinTarget : public RecordingTarget
{
public:
    // Reports success and a fixed 32 by 32 size, so a skin can be drawn with no texture loaded.
    // The group's address is kept to tell the standard from the custom texture afterwards.
    bool BindSkin(TextureGroup& group, int32_t slot, int32_t* width, int32_t* height) override
    {
        bindings.emplace_back(&group, slot);
        *width = *height = 32;
        return true;
    }
    void DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t count, const uint16_t* indices,
                     uint32_t indexCount) override
    {
        // The extent is taken from the vertices handed over, then the call goes on to the base
        // class so it is still recorded as usual.
        for (uint32_t i = 0; i < count; ++i) {
            x0 = std::min(x0, vertices[i].x);
            y0 = std::min(y0, vertices[i].y);
            x1 = std::max(x1, vertices[i].x);
            y1 = std::max(y1, vertices[i].y);
        }
        RecordingTarget::DrawIndexed(decl, vertices, count, indices, indexCount);
    }
    std::vector<std::pair<TextureGroup*, int32_t>> bindings;
    // The bounds start inside out, so the first vertex drawn replaces all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

} // namespace

TEST(BrowserBackgroundTest, TheDialogTextureFramesTheBrowserFourUnitsOutside)
{
    FixedFonts fonts;
    // The resolver is a global function pointer. The inner block ends the browser's life before
    // the pointer is set back to null at the end, so the browser never outlives its resolver.
    IElement::SetAssetImageResolver(&ResolveTestAssetImages);
    {
        IBrowser browser;
        // Fractional edges show that the frame is drawn on whole units.
        browser.left = 10.7f;
        browser.top = 20.2f;
        browser.right = 110.9f;
        browser.bottom = 80.5f;
        auto display = std::make_unique<DisplayInterface>();
        auto draw = [&](SkinTarget& target) {
            display->Begin(0, 0, 2000, 2000, &target);
            browser.Draw(*display);
            display->End();
        };
        auto boundTo = [](const SkinTarget& target, const TextureGroup& group) {
            std::vector<int32_t> slots;
            for (const auto& binding : target.bindings)
                if (binding.first == &group)
                    slots.push_back(binding.second);
            return slots;
        };
        // Each drawing gets a fresh target, as bindings and extent would otherwise add up over the
        // frames.
        SkinTarget plain;
        draw(plain);
        EXPECT_TRUE(boundTo(plain, browser.GetStandardDialogTexture()).empty());

        browser.backgroundStyle = 1;
        SkinTarget standard;
        draw(standard);
        EXPECT_EQ(boundTo(standard, browser.GetStandardDialogTexture()), std::vector<int32_t>{7});
        // The edges are cut down to 10, 20, 110 and 80 and then moved out by 4: 10 - 4 = 6, 20 - 4
        // = 16, 110 + 4 = 114 and 80 + 4 = 84.
        EXPECT_FLOAT_EQ(standard.x0, 6.0f);
        EXPECT_FLOAT_EQ(standard.y0, 16.0f);
        EXPECT_FLOAT_EQ(standard.x1, 114.0f);
        EXPECT_FLOAT_EQ(standard.y1, 84.0f);

        // "texture" with a texture group: its first image, whatever the style.
        browser.backgroundStyle = 0;
        HolvarPropertyList list;
        browser.ListProperties(list);
        SetPropertyValue(list, Zel::PString("texture"), Zel::PString("<kuid:71:1>"));
        EXPECT_EQ(browser.texture, KUID(71, 1, 0));
        EXPECT_EQ(browser.GetCustomDialogTexture().GetEntryCount(), 2u);
        SkinTarget custom;
        draw(custom);
        EXPECT_EQ(boundTo(custom, browser.GetCustomDialogTexture()), std::vector<int32_t>{0});
        EXPECT_TRUE(boundTo(custom, browser.GetStandardDialogTexture()).empty());

        // An asset without textures clears the KUID and the background goes.
        SetPropertyValue(list, Zel::PString("texture"), Zel::PString("<kuid:73:1>"));
        EXPECT_TRUE(browser.texture.IsNull());
        EXPECT_EQ(GetPropertyValue(list, Zel::PString("texture")).TextOrEmpty(),
                  std::string(KUID::Null().ToString().TextOrEmpty()));
        // The entries of the previous group must go too, otherwise the browser would keep a
        // background for a texture it no longer names.
        EXPECT_EQ(browser.GetCustomDialogTexture().GetEntryCount(), 0u);
        SkinTarget cleared;
        draw(cleared);
        EXPECT_TRUE(boundTo(cleared, browser.GetStandardDialogTexture()).empty());
        EXPECT_TRUE(boundTo(cleared, browser.GetCustomDialogTexture()).empty());
    }
    IElement::SetAssetImageResolver(nullptr);
}

TEST(HTMLButtonTest, BlinkAlternatesAndCountsDown)
{
    FixedFonts fonts;
    AppClock::Set(10.0);
    IHTMLButton button;
    button.left = button.top = 0;
    button.right = button.bottom = 10;
    HolvarPropertyList list;
    button.ListProperties(list);
    SetPropertyValue(list, Zel::PString("blink"), Zel::PString("3"));
    RecordingTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 100, 100, &target);
    // Frames every 0.1 s: the on images every other half second, the count 3, 2, 1, then 0.
    std::vector<std::string> counts;
    std::vector<int32_t> states;
    // Frames 0 to 35 cover 3.5 seconds, half a second more than the three counts need, so the end
    // of the blink is seen as well.
    for (int frame = 0; frame <= 35; ++frame) {
        // The extra 0.01 puts each frame just past its tenth, measured from 10.0 when the blink
        // was set, so rounding cannot move frame 5 or 10 to the wrong side of a half second.
        AppClock::Set(10.0 + 0.1 * frame + 0.01);
        button.Draw(*display);
        const std::string count = GetPropertyValue(list, Zel::PString("blink")).TextOrEmpty();
        // Only changes are kept, so 36 frames shrink to the order of values. A count that skipped
        // a number or rose again would show up here.
        if (counts.empty() || counts.back() != count)
            counts.push_back(count);
        states.push_back(button.LastStateIndex());
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1", "0"}));
    EXPECT_EQ(states[0], 0);
    // Frame 5 is half a second in and shows image 4, the on image; frame 10, a full second in, is
    // back at 0. Frame 35 would fall in an on half if the blink still ran, so 0 there shows it has
    // ended.
    EXPECT_EQ(states[5], 4);
    EXPECT_EQ(states[10], 0);
    EXPECT_EQ(states[35], 0);
    // A click stops a blink at once.
    SetPropertyValue(list, Zel::PString("blink"), Zel::PString("-1"));
    button.Draw(*display);
    EXPECT_EQ(button.GetBlink(), -1);
    button.OnMouseButton(1, UIPoint{5, 5}, UIMouse::kLeftDown);
    button.OnPointerUp(1);
    EXPECT_EQ(button.GetBlink(), 0);
    display->End();
}

} // namespace

namespace {

// Pages made of the dialect's own pieces in random order: whatever comes,
// parsing, writing back and laying out stay inside their bounds.
TEST_F(BoxFixture, PagesOfRandomPiecesParseAndLayOutSafely)
{
    // Mixes bare markup characters, tags without their partner, a negative height, a zero scale,
    // widths over 100%, a four byte UTF-8 character and a byte that is not valid UTF-8.
    static const char* const pieces[] = {"<",
                                         ">",
                                         "</",
                                         "&",
                                         ";",
                                         "&nbsp;",
                                         "\"",
                                         "'",
                                         "=",
                                         " ",
                                         "\n",
                                         "x",
                                         "word ",
                                         "<html>",
                                         "<body>",
                                         "<table width=50% cellpadding=0>",
                                         "<tr>",
                                         "<td rowspan=3 colspan=2>",
                                         "<td align=center>",
                                         "</table>",
                                         "<b>",
                                         "</b>",
                                         "<font size=40 locale=generic>",
                                         "</font>",
                                         "<a href=x>",
                                         "</a>",
                                         "<br>",
                                         "<p>",
                                         "<img width=30 height=400 src=../x.png>",
                                         "<rect left=10 top=5 right=90 bottom=20>",
                                         "</rect>",
                                         "<holvar-object style=button width=20 height=-30>",
                                         "<holvar-object style=browser id=b>",
                                         "<holvar-text id=t text=v>",
                                         "<nowrap>",
                                         "<body scale=0>",
                                         "<!-- <b> -->",
                                         "\xF0\x9F\x98\x80",
                                         "\xff",
                                         "<animation src=a.png framecount=5>",
                                         "</html>",
                                         "</body>",
                                         "<td width=200%>"};
    // A fixed seed makes the same 300 pages on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 2^32 by definition, which this generator relies on. Its low
        // bits repeat after short cycles, so the result takes 15 bits from the upper half, 0 to
        // 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int page = 0; page < 300; ++page) {
        std::string text;
        const int count = 1 + int(next() % 80);
        for (int i = 0; i < count; ++i)
            text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        // The box is reused, so each page also tests closing the previous one with whatever
        // elements it had embedded.
        box->SetHTMLText(URL("file://holvar/page.html"), text);
        const HTMLDocument* document = box->GetDocument();
        ASSERT_NE(document, nullptr);
        for (const auto& token : document->Tokens()) {
            // A token's text is a stretch of the document's own source and not a copy, so it must
            // begin and end inside that buffer however broken the page is.
            ASSERT_GE(token->text, document->Source()) << text;
            ASSERT_LE(token->text + token->length, document->Source() + document->SourceLength()) << text;
            // Sibling chain and parent pointer are two records of one tree, and every child
            // reached from a token must point back to it. The page is printed on failure, as it
            // exists nowhere else.
            for (const HTMLToken* child = token->firstChild; child; child = child->next)
                ASSERT_EQ(child->parent, token.get()) << text;
        }
        // Writing the page back may add at most one character to the length of its source, so
        // repaired markup cannot make the text grow without limit.
        EXPECT_LE(document->GetText().size(), size_t(document->SourceLength()) + 1) << text;
        Draw();
        // The result does not matter: b may be a browser, or may not be on this page at all, and
        // the lookup has to cope with both.
        box->FindElement("b/missing");
    }
}

} // namespace

namespace {

// The page serial rises with every change of what the box shows (a new
// page, a text value, Reset) and with nothing else: drawing, scrolling and
// the pointer leave it, so whoever draws only on change can rely on it.
TEST_F(BoxFixture, ThePageSerialRisesWithEachChangeOfWhatTheBoxShowsAndNothingElse)
{
    struct Step
    {
        const char* what;
        std::function<void(IHTMLBox&)> act;
        bool rises;
    };
    // The steps run in order on one box, each starting from the state the last one left. Setting
    // the same page again must count as a change, as must a text value that no element on the page
    // uses.
    const Step steps[] = {
        {"a page", [](IHTMLBox& b) { b.SetHTMLText(URL("file://holvar/a.html"), "<html><body>one</body></html>"); }, true},
        {"drawn", [this](IHTMLBox&) { Draw(); }, false},
        {"drawn again", [this](IHTMLBox&) { Draw(); }, false},
        {"the pointer over it", [](IHTMLBox& b) { b.OnMouseMove(UIPoint{10, 10}, 0); }, false},
        {"the same page again", [](IHTMLBox& b) { b.SetHTMLText(URL("file://holvar/a.html"), "<html><body>one</body></html>"); }, true},
        {"a text value", [](IHTMLBox& b) { b.SetTextValue("name", "two"); }, true},
        {"reset", [](IHTMLBox& b) { b.Reset(); }, true},
        {"drawn empty", [this](IHTMLBox&) { Draw(); }, false},
    };
    for (const Step& s : steps) {
        // The serial is read anew before each step and compared for inequality, so a step is
        // judged by its own effect and no fixed amount of increase is required.
        const uint32_t before = box->GetPageSerial();
        s.act(*box);
        EXPECT_EQ(box->GetPageSerial() != before, s.rises) << s.what;
    }
}

} // namespace
