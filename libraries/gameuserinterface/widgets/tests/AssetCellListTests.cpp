/*
 * Tests the consist list and the texture grid against fake asset services and a recording draw
 * target, so no real assets or screen are needed. The fixture installs the fake before each test
 * and removes it afterwards. Tests fill a list, then check its rows, its geometry, the images
 * requested from the fake, or the event codes caught by a parent element. Special content and user
 * numbers in a KUID choose how the fake answers, so the ids used in the tests matter.
 */
#include "grids/DLConsist.h"
#include "grids/DLTextures.h"

#include "dialog/LayoutElements.h"
#include "layout/WidgetLayoutElements.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Knows a few assets and records every image it is asked to draw.
class FakeAssetCells : public AssetCellServices
{
public:
    struct Drawn
    {
        Image image;
        KUID kuid;
        Quad quad;
    };

    bool GetConsistCars(const KUID& kuid, std::vector<TrainCarInstance>& cars) override
    {
        // Counted before the comparison, so failed lookups count too.
        ++consistLookups;
        if (kuid != consist)
            return false;
        // The middle car is the reversed one, which the mirroring test relies on.
        cars = {{KUID(1, 10, 0), "loco", true}, {KUID(1, 11, 0), "wagon", false}, {KUID(1, 12, 0), "van", true}};
        return true;
    }
    // User number 2 makes an asset a texture; the other ids the tests use are not textures.
    bool IsTextureAsset(const KUID& kuid) override { return kuid.userId == 2; }
    bool IsAssetUsable(const KUID& kuid) override { return kuid.contentId != 99; }
    std::string GetDisplayName(const KUID& kuid) override { return "asset " + std::to_string(kuid.contentId); }
    int32_t GetInterfaceSizeLevel() override { return sizeLevel; }
    bool HasImage(Image image, const KUID& kuid, int32_t, bool) override
    {
        // Badges exist for every asset, so an unusable one can still be marked. Content number 98
        // has no other image, which forces the grid to draw its substitute.
        return image == Image::Badge || kuid.contentId != 98;
    }
    bool DrawImage(DisplayInterface&, Image image, const KUID& kuid, int32_t, bool, const Quad& quad,
                   const float*) override
    {
        drawn.push_back(Drawn{image, kuid, quad});
        return true;
    }

    // Tests change sizeLevel to alter how many cells a grid puts on a line.
    KUID consist{5, 500, 0};
    int consistLookups = 0;
    int32_t sizeLevel = 0;
    std::vector<Drawn> drawn;
};

// Keeps the child events that reach it.
class CellEventSink : public IElement
{
public:
    // Codes are kept in order of arrival, so a test can check both which events came and how
    // often.
    void OnChildEvent(IElement*, int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// Shared set-up for the list tests. The display is declared after the target it draws to, so it is
// destroyed first.
class CellListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetCellServices::Install(&assets);
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    void TearDown() override
    {
        display->End();
        // The fake dies with the fixture, so the installed pointer must be cleared before then.
        AssetCellServices::Install(nullptr);
    }
    // Writes the rectangle directly, so a list can be hit-tested or drawn without a parent to
    // place it.
    static void Place(IElement& e, float l, float t, float r, float b)
    {
        e.left = l;
        e.top = t;
        e.right = r;
        e.bottom = b;
    }

    FakeAssetCells assets;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(CellListFixture, AConsistShowsCopiesOfItsCarsOnce)
{
    DLConsist list;
    EXPECT_EQ(list.GetId(), 0x4C636F6Eu);
    EXPECT_TRUE(list.horizontal);
    EXPECT_FALSE(list.dragEnabled);
    list.SetConsist(assets.consist);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.RowAt(1)->vehicle, KUID(1, 11, 0));
    EXPECT_FALSE(list.RowAt(1)->facing);
    list.SetConsist(assets.consist); // the same consist: no rebuild
    // Still one lookup after two SetConsist calls proves that the second stopped early.
    EXPECT_EQ(assets.consistLookups, 1);
    const TrainCarInstance* first = list.RowAt(0);
    list.RemoveAt(0); // deleted (the leak checker would see it otherwise)
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_NE(list.RowAt(0), first);
    // This row lives on the stack while RemoveAt deletes the list's rows, so storing its address
    // instead of a copy would end in deleting a stack object.
    TrainCarInstance extra{KUID(1, 13, 0), "extra", true};
    list.InsertAt(&extra, 0);
    EXPECT_NE(list.RowAt(0), &extra); // a copy
    list.SetConsist(KUID(7, 7, 0));   // not a consist
    EXPECT_EQ(list.RowCount(), 0);
    // The failed consist in between has replaced the current one, so this call must load the cars
    // again instead of being taken for a repeat.
    list.SetConsist(assets.consist);
    EXPECT_EQ(list.RowCount(), 3);
}

TEST_F(CellListFixture, ConsistCarsAreDrawnAsImagesMirroredWhenReversed)
{
    DLConsist list;
    Place(list, 0, 0, 1, 0.5f);
    list.AddColumn(0.5f);
    list.SetConsist(assets.consist);
    list.Draw(*display);
    ASSERT_EQ(assets.drawn.size(), 3u);
    const UIPoint pixel = display->GetPixelSize();
    const AssetCellServices::Quad& q0 = assets.drawn[0].quad;
    EXPECT_FLOAT_EQ(q0.x[0], 0.0f);
    EXPECT_FLOAT_EQ(q0.x[1], 128.0f * pixel.x);
    // The image is 64 pixels high and starts 35 above the list's bottom edge at 0.5, so its last
    // 29 pixels reach below that edge.
    EXPECT_FLOAT_EQ(q0.y[0], 0.5f - 35.0f * pixel.y);
    EXPECT_FLOAT_EQ(q0.y[2], q0.y[0] + 64.0f * pixel.y);
    EXPECT_FLOAT_EQ(q0.u[0], 0.0f); // facing: left to right
    const AssetCellServices::Quad& q1 = assets.drawn[1].quad;
    EXPECT_FLOAT_EQ(q1.x[0], 0.125f);
    // Corner 0 is the left one; a u of 1 there puts the image's right edge on the left.
    EXPECT_FLOAT_EQ(q1.u[0], 1.0f); // reversed: mirrored
    EXPECT_EQ(assets.drawn[1].image, AssetCellServices::Image::Thumbnail);
}

TEST_F(CellListFixture, SevenCellsInTwoColumnsMakeFourLines)
{
    DLTextures grid;
    Place(grid, 0, 0, 148, 200);
    for (int i = 0; i < 7; ++i)
        grid.AddKUID(KUID(2, i + 1, 0));
    // Seven cells at two per line need 3.5 lines, rounded up to 4, each 74 high.
    EXPECT_FLOAT_EQ(grid.GetContentLength(), 4 * 74.0f);
    DisplayListX<DLTexturesItem>::ListCell cell;
    // The fourth cell (row 3) is the second of the second line.
    ASSERT_EQ(grid.HitTest(UIPoint{80, 80}, cell, 0), DisplayListX<DLTexturesItem>::kHitCell);
    EXPECT_EQ(cell.row, 3);
    EXPECT_FLOAT_EQ(cell.x, 74.0f);
    EXPECT_FLOAT_EQ(cell.y, 74.0f);
    // Between the 72-unit cell area and the next cell: no cell.
    EXPECT_NE(grid.HitTest(UIPoint{73, 10}, cell, 0), DisplayListX<DLTexturesItem>::kHitCell);
    grid.SetViewMode(4);
    EXPECT_EQ(grid.cellsPerLine, 6);
    // Six per line leaves one cell over, which still takes a whole second line.
    EXPECT_FLOAT_EQ(grid.GetContentLength(), 2 * 74.0f);
    assets.sizeLevel = 2;
    grid.SetViewMode(3);
    EXPECT_EQ(grid.cellsPerLine, 9);
    assets.sizeLevel = 0;
    // The mode is already 3, yet the count must drop from 9 to 5: setting the same mode again has
    // to read the size level afresh.
    grid.SetViewMode(3);
    EXPECT_EQ(grid.cellsPerLine, 5);
    EXPECT_FALSE(grid.removeOnDropAnywhere);
    EXPECT_FALSE(grid.dragMoves);
}

TEST_F(CellListFixture, SelectionChangesReportOnceAndSelectKUIDFindsCells)
{
    CellEventSink owner;
    auto* grid = new DLTextures();
    IElement::AttachChild(&owner, grid);
    for (int i = 0; i < 3; ++i)
        grid->AddKUID(KUID(2, i + 1, 0));
    EXPECT_FALSE(grid->SelectKUID(KUID::Null()));
    EXPECT_FALSE(grid->SelectKUID(KUID(2, 50, 0)));
    EXPECT_TRUE(grid->SelectKUID(KUID(2, 2, 0)));
    // One code after three calls shows that the null and unknown KUIDs reported nothing.
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{108}));
    EXPECT_TRUE(grid->SelectKUID(KUID(2, 2, 0))); // already the first selected: no event
    EXPECT_EQ(owner.codes.size(), 1u);
    EXPECT_EQ(grid->GetSelectedKUID(), KUID(2, 2, 0));
    grid->SetSelected(0, true);
    EXPECT_EQ(owner.codes.size(), 2u);
    // Detached before the delete so that the owner, which outlives the grid, is not left with a
    // deleted child.
    grid->DetachFromParent();
    delete grid;
}

TEST_F(CellListFixture, OnlyModeZeroTakesDropsAndEachDropIsInsertedOnce)
{
    DLTextures source;
    source.AddKUID(KUID(2, 1, 0));
    DLTextures target0;
    Place(target0, 0, 0, 148, 200);
    DLDragData<DLTexturesItem> record(&source);
    record.Carry(0, source.RowAt(0));
    // The drop's own message changes nothing...
    DragDropMessageData message(NuMessageNames::DragDrop(), &source, nullptr, &record);
    // If the message inserted the cell as well, AcceptDrop would add it a second time.
    target0.HandleMessage(message);
    EXPECT_EQ(target0.RowCount(), 0);
    // ... the drop inserts one copy.
    target0.AcceptDrop(&record);
    ASSERT_EQ(target0.RowCount(), 1);
    EXPECT_NE(target0.RowAt(0), source.RowAt(0));
    EXPECT_EQ(target0.RowAt(0)->kuid, KUID(2, 1, 0));
    EXPECT_TRUE(target0.OnDragOver(UIPoint{10, 10}, nullptr));

    for (int32_t mode = 1; mode <= 4; ++mode) {
        DLTextures other;
        Place(other, 0, 0, 148, 200);
        // With one cell of its own, a refused drop leaves 1 and an accepted one would give 2.
        other.AddKUID(KUID(2, 3, 0));
        other.SetViewMode(mode);
        EXPECT_FALSE(other.OnDragOver(UIPoint{10, 10}, nullptr)) << mode;
        EXPECT_EQ(other.dropIndex, -1);
        other.AcceptDrop(&record);
        EXPECT_EQ(other.RowCount(), 1) << mode;
    }
}

// Plays a whole drag as four mouse messages, all sent to the source grid even once the pointer is
// over the other one. Down alone is the press, down with was-down is a move while held, and
// was-down alone is the release.
TEST_F(CellListFixture, ADragBetweenGridsMovesOneCell)
{
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    auto* from = new DLTextures();
    auto* to = new DLTextures();
    Place(*from, 0, 0, 148, 300);
    Place(*to, 300, 0, 448, 300);
    IElement::AttachChild(&system, from);
    IElement::AttachChild(&system, to);
    from->AddKUID(KUID(2, 1, 0));
    from->AddKUID(KUID(2, 2, 0));
    AppClock::Set(100.0);
    from->OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown);
    ASSERT_EQ(from->GetFirstSelected(), 0);
    from->OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown | UIMouse::kLeftWasDown); // starts the drag
    // x 320 lies 20 units inside the second grid, which starts at 300.
    from->OnMouseButton(0, UIPoint{320, 20}, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    from->OnMouseButton(0, UIPoint{320, 20}, UIMouse::kLeftWasDown); // the release drops
    EXPECT_EQ(to->RowCount(), 1);
    EXPECT_EQ(from->RowCount(), 1); // mode 0 moves
    // EXPECT does not leave the test, so the row is read only if it exists; an ASSERT here would
    // skip the detaching and deleting below.
    if (to->RowCount() == 1) {
        EXPECT_EQ(to->RowAt(0)->kuid, KUID(2, 1, 0));
    }
    from->DetachFromParent();
    to->DetachFromParent();
    delete from;
    delete to;
}

// Cells are 74 apart in two columns, so the four lie at (0, 0), (74, 0), (0, 74) and (74, 74),
// each with its centre 38 from its corner. The expected positions below follow from that.
TEST_F(CellListFixture, CellsDrawTexturesThumbnailsGlowAndBadges)
{
    DLTextures grid;
    Place(grid, 0, 0, 148, 300);
    grid.AddKUID(KUID(2, 1, 0));  // a texture, selected below
    grid.AddKUID(KUID(2, 99, 0)); // a texture that is not usable
    grid.AddKUID(KUID(3, 98, 0)); // an asset without a thumbnail
    grid.AddKUID(KUID(3, 4, 0));  // an asset with a thumbnail
    grid.SetSelected(0, true);
    AppClock::Set(0.0);
    grid.Draw(*display);
    ASSERT_GE(assets.drawn.size(), 4u);
    // Selected texture: inset by 2.1 inside the 35-unit half-size.
    EXPECT_EQ(assets.drawn[0].image, AssetCellServices::Image::Texture);
    // The half-size shrinks from 35 to 32.9, so the left edge is at 5.1 instead of 3.
    EXPECT_NEAR(assets.drawn[0].quad.x[0], 38.0f - 32.9f, 1e-4);
    // The unusable texture, then its badge in the bottom-left corner.
    EXPECT_EQ(assets.drawn[1].kuid, KUID(2, 99, 0));
    EXPECT_NEAR(assets.drawn[1].quad.x[0], 74.0f + 38.0f - 35.0f, 1e-4);
    EXPECT_EQ(assets.drawn[2].image, AssetCellServices::Image::Badge);
    EXPECT_FLOAT_EQ(assets.drawn[2].quad.x[0], 74.0f);
    EXPECT_FLOAT_EQ(assets.drawn[2].quad.y[2], 74.0f);
    // The third cell adds no entry because it has no image, so the fourth cell's thumbnail comes
    // straight after the badge.
    EXPECT_EQ(assets.drawn[3].image, AssetCellServices::Image::Thumbnail);
    EXPECT_EQ(assets.drawn[3].kuid, KUID(3, 4, 0));
    // An opaque red square stands for the missing thumbnail.
    // (0.8, 0.3, 0.3, 1): red 0xCC in the low byte, alpha 0xFF in the high one.
    bool opaqueRed = false;
    // The limits on x and y keep the search inside the third cell, at the left of the second line,
    // so red drawn elsewhere cannot pass the test.
    for (const auto& call : target.calls)
        for (const UIVertex& v : call.vertices)
            if ((v.colour & 0xFFu) == 0xCCu && (v.colour >> 24) == 0xFFu && v.y > 76.0f && v.y < 149.0f && v.x < 74.0f)
                opaqueRed = true;
    EXPECT_TRUE(opaqueRed);
    // The glow pulses with a period of pi / 2 seconds.
    EXPECT_NEAR(DLTextures::Pulse(0.3), DLTextures::Pulse(0.3 + M_PI / 2.0), 1e-5);
    EXPECT_NEAR(DLTextures::Pulse(0.0), 0.8f, 1e-6);
    // pi / 8 is a quarter of the period, where the wave that starts at 0.8 reaches its peak of 1.
    EXPECT_NEAR(DLTextures::Pulse(M_PI / 8.0), 1.0f, 1e-6);
}

TEST_F(CellListFixture, TheFirstDrawOfAFillingModeAsksTheOwner)
{
    CellEventSink owner;
    auto* grid = new DLTextures();
    Place(*grid, 0, 0, 148, 300);
    IElement::AttachChild(&owner, grid);
    grid->Draw(*display); // mode 0: nothing asked
    EXPECT_TRUE(owner.codes.empty());
    grid->SetViewMode(3);
    grid->Draw(*display);
    grid->Draw(*display);
    // Two draws in mode 3 gave a single code 4, so the request is not repeated at each draw.
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{4}));
    grid->DetachFromParent();
    delete grid;

    RegisterGridLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("tbox");
    ASSERT_NE(maker, nullptr);
    LayoutElementRequest request;
    // The word after the keyword carries the view mode as text.
    request.word = "2";
    std::unique_ptr<IElement> made(maker(request));
    auto* madeGrid = dynamic_cast<DLTextures*>(made.get());
    ASSERT_NE(madeGrid, nullptr);
    EXPECT_EQ(madeGrid->GetViewMode(), 2);
    EXPECT_EQ(madeGrid->cellsPerLine, 1);
    // Removes the maker again; otherwise the check after the next registration would pass on the
    // old entry.
    RegisterLayoutElement("tbox", nullptr);
    // The widgets' start-up registration makes the grids and the 3-D views too.
    RegisterWidgetLayoutElements();
    EXPECT_NE(FindLayoutElement("tbox"), nullptr);
    EXPECT_NE(FindLayoutElement("obox"), nullptr);
    // The registry outlives the test, so the keywords are cleared to keep later tests from finding
    // them.
    for (const char* keyword : {"tbox", "obox", "static", "slider", "vscroll", "pane", "droplist", "textbox",
                                "drivertextmenu"})
        RegisterLayoutElement(keyword, nullptr);
}

} // namespace
