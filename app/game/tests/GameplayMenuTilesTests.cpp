// A script gameplay menu's tile in the world's window system: the main
// menu's layer holds it, its script browser's page is drawn there where the
// menu put the tile, a click on it in tile mode says which tile it was (and
// is the window system's, not the picture's), an open menu fills its
// rectangle in front of the other tiles, and the tile leaves the layer when
// its entry goes.

#include "AppGameplayMenuHost.h"
#include "GameInterfaceLayer.h"
#include "GameMainMenu.h"
#include "GameMenuServices.h"
#include "box/IHTMLBox.h"
#include "browser/IBrowser.h"
#include "element/UIWindowSystem.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "gameplaytile/IGameplayMenuTile.h"
#include "net/CXURL.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gameplaymenutilestests {

using game::GameFrame;
using game::GameInterfaceLayer;
using game::GameMenuTileLayer;
using game::GameScriptMenuTile;

// A page whose first row is a band of one colour (about 20 pixels high: the
// page's text is laid out at least one line high).
constexpr const char* kPage = "<html><body><table width=100% bgcolor=#C83214 cellspacing=0 cellpadding=0>"
                              "<tr><td height=40>band</td></tr></table></body></html>";
constexpr uint32_t kBackground = 0x102030;

class GameplayMenuTiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer = std::make_unique<GameInterfaceLayer>(GameInterfaceLayer::Services{});
        layer->SetScreenSize(640, 480);
        tiles = new GameMenuTileLayer([this](IGameplayMenuTile& tile) { clicked.push_back(&tile); });
        IElement::AttachChild(&layer->GetWindowSystem(), tiles);
        tiles->SendToBack();
    }
    void TearDown() override
    {
        tiles->DetachFromParent();
        delete tiles;
        layer.reset();
    }
    // An entry without a script whose tile shows the page.
    std::unique_ptr<GameScriptMenuTile> Entry(const char* page)
    {
        auto menu = std::make_unique<GSOGameplayMenu>(host, nullptr);
        menu->GetTile().GetBrowser().GetBox().SetHTMLText(CXURL(), page);
        return std::make_unique<GameScriptMenuTile>(std::move(menu), "Test Menu", tiles,
                                                    [] { return IRect2(0.0f, 36.0f, 640.0f, 480.0f); });
    }
    drive::DrivePicture Draw()
    {
        GameFrame frame;
        frame.background = kBackground;
        layer->DrawOver(frame);
        return frame.picture;
    }
    static std::vector<int> Pixel(const drive::DrivePicture& picture, int32_t x, int32_t y)
    {
        const uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }

    // The menu bar reads its layout: only its strip takes the pointer.
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    AppGameplayMenuHost host{AppGameplayMenuHost::Services{}};
    std::unique_ptr<GameInterfaceLayer> layer;
    GameMenuTileLayer* tiles = nullptr;
    std::vector<IGameplayMenuTile*> clicked;
};

const std::vector<int> kBand{0xC8, 0x32, 0x14}, kOutside{0x10, 0x20, 0x30};

// A pixel of a drawn picture and the colour it should have.
struct Spot
{
    int32_t x, y;
    std::vector<int> rgb;
    const char* why;
};

// In the grid the tile shows its page where the menu put it, inside the
// tile's frame: the page's band across its top, the picture outside.
TEST_F(GameplayMenuTiles, ATilesPageIsDrawnInTheWorldsWindowSystemWhereTheMenuPutIt)
{
    std::unique_ptr<GameScriptMenuTile> entry = Entry(kPage);
    EXPECT_TRUE(entry->IsShownInLayer());
    EXPECT_EQ(entry->GetMenu().GetTile().GetParent(), tiles);
    entry->SetMode(1);
    entry->MoveTile(MenuRect{100, 100, 325, 260});
    const drive::DrivePicture picture = Draw();
    ASSERT_EQ(picture.width, 640);
    const Spot spots[] = {
        {200, 118, kBand, "the page's band"},
        {310, 118, kBand, "the band's far end"},
        {90, 118, kOutside, "left of the tile"},
        {330, 118, kOutside, "right of the tile"},
        {200, 280, kOutside, "below the tile"},
        {400, 180, kOutside, "right of the tile"},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(Pixel(picture, s.x, s.y), s.rgb) << s.why;
}

// What the module must draw again: the tile's first showing, a glide, a
// new page; a still tile with the same page asks for nothing.
TEST_F(GameplayMenuTiles, TheEntrySaysWhenItsTileWouldDrawOtherwise)
{
    std::unique_ptr<GameScriptMenuTile> entry = Entry(kPage);
    entry->SetMode(1);
    entry->MoveTile(MenuRect{100, 100, 325, 260});
    EXPECT_TRUE(entry->TakeChanged()) << "never drawn";
    Draw();
    EXPECT_FALSE(entry->TakeChanged()) << "drawn, still";
    entry->GetMenu().GetTile().GetBrowser().GetBox().SetHTMLText(CXURL(), "<html><body>another</body></html>");
    EXPECT_TRUE(entry->TakeChanged()) << "a new page";
    EXPECT_FALSE(entry->TakeChanged());
    entry->SetMode(2);
    EXPECT_TRUE(entry->TakeChanged()) << "opened: it glides";
    for (int frame = 0; frame < 20; ++frame)
        Draw();
    entry->TakeChanged();
    EXPECT_FALSE(entry->TakeChanged()) << "the glide is over";
}

// A click on the tile in the grid is the window system's (the picture
// under it does not see it) and names that tile once, at the release; a
// click beside it is the picture's and names none.
TEST_F(GameplayMenuTiles, AClickOnATileInTheGridNamesThatTileAndStaysOffThePicture)
{
    std::unique_ptr<GameScriptMenuTile> first = Entry(kPage);
    std::unique_ptr<GameScriptMenuTile> second = Entry(kPage);
    first->SetMode(1);
    first->MoveTile(MenuRect{100, 100, 325, 260});
    second->SetMode(1);
    second->MoveTile(MenuRect{345, 100, 570, 260});
    Draw();
    constexpr uint32_t L = GameInterfaceLayer::kLeftButton;
    struct Report
    {
        float x, y;
        uint32_t buttons;
        bool taken;
        size_t clicks;
        const char* why;
    };
    const Report reports[] = {
        {400, 200, 0, true, 0, "over the second tile"},
        {400, 200, L, true, 0, "pressed on it"},
        {400, 200, 0, true, 1, "released on it"},
        {335, 200, 0, false, 1, "between the tiles"},
        {335, 200, L, false, 1, "pressed between them"},
        {335, 200, 0, false, 1, "released between them"},
        {150, 150, L, true, 1, "pressed on the first"},
        {150, 150, 0, true, 2, "released on the first"},
    };
    for (const Report& r : reports) {
        EXPECT_EQ(layer->OnPointer(r.x, r.y, r.buttons), r.taken) << r.why;
        EXPECT_EQ(clicked.size(), r.clicks) << r.why;
    }
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked[0], &second->GetMenu().GetTile());
    EXPECT_EQ(clicked[1], &first->GetMenu().GetTile());
}

// Open, the menu fills the layer's rectangle below the bar in front of the
// other tiles, which fade out; a click on its page is no tile click.
TEST_F(GameplayMenuTiles, AnOpenMenuFillsTheLayerInFrontOfTheOthers)
{
    std::unique_ptr<GameScriptMenuTile> open = Entry(kPage);
    std::unique_ptr<GameScriptMenuTile> other = Entry("<html><body>other</body></html>");
    for (GameScriptMenuTile* entry : {open.get(), other.get()}) {
        entry->SetMode(1);
        entry->MoveTile(MenuRect{100, 100, 325, 260});
    }
    Draw();
    open->SetMode(2);
    open->FillLayer();
    other->SetMode(0);
    open->BringToFront();
    EXPECT_EQ(tiles->LastChild(), &open->GetMenu().GetTile());
    drive::DrivePicture picture;
    for (int frame = 0; frame < 20; ++frame)
        picture = Draw();
    const IGameplayMenuTile& tile = open->GetMenu().GetTile();
    EXPECT_EQ((std::vector<float>{tile.left, tile.top, tile.right, tile.bottom}),
              (std::vector<float>{0.0f, 36.0f, 640.0f, 480.0f}));
    // No frame when open: the page fills the tile, its band across the top.
    EXPECT_EQ(Pixel(picture, 600, 45), kBand);
    EXPECT_EQ(Pixel(picture, 4, 45), kBand);
    layer->OnPointer(300, 300, GameInterfaceLayer::kLeftButton);
    layer->OnPointer(300, 300, 0);
    EXPECT_TRUE(clicked.empty());
}

// The entry's tile leaves the layer as the entry goes, and is drawn no more.
TEST_F(GameplayMenuTiles, TheTileLeavesTheLayerWithItsEntry)
{
    std::unique_ptr<GameScriptMenuTile> entry = Entry(kPage);
    entry->SetMode(1);
    entry->MoveTile(MenuRect{100, 100, 325, 260});
    EXPECT_EQ(Pixel(Draw(), 200, 118), kBand);
    entry.reset();
    EXPECT_EQ(tiles->FirstChild(), nullptr);
    EXPECT_EQ(Pixel(Draw(), 200, 118), kOutside);
}

// The main menu draws nothing of its own under a tile that shows its page:
// below the page's band the picture shows through the tile, selected or
// not; the selected tile is ringed just outside its rectangle instead. A
// tile without a page of its own is the menu's box, lighter when selected.
TEST_F(GameplayMenuTiles, TheMainMenuDrawsNothingUnderATileShowingItsPageAndRingsItWhenSelected)
{
    using game::GameBox;
    using game::GameMainMenu;
    const MenuRect rect{100, 100, 325, 260};
    EXPECT_EQ(GameMainMenu::TileBoxes(rect, false, false),
              (std::vector<GameBox>{{100, 100, 325, 260, GameMainMenu::kTileColour}}));
    EXPECT_EQ(GameMainMenu::TileBoxes(rect, true, false),
              (std::vector<GameBox>{{100, 100, 325, 260, GameMainMenu::kSelectedTileColour}}));
    EXPECT_TRUE(GameMainMenu::TileBoxes(rect, false, true).empty());
    for (const GameBox& box : GameMainMenu::TileBoxes(rect, true, true)) {
        const bool clear = box.x1 <= 100 || box.x0 >= 325 || box.y1 <= 100 || box.y0 >= 260;
        EXPECT_TRUE(clear) << box.x0 << "," << box.y0 << " - " << box.x1 << "," << box.y1 << " lies under the tile";
    }

    std::unique_ptr<GameScriptMenuTile> entry = Entry(kPage);
    entry->SetMode(1);
    entry->MoveTile(rect);
    const std::vector<int> kRing{0xFB, 0xC9, 0x27};
    for (const bool selected : {false, true}) {
        GameFrame frame;
        frame.background = kBackground;
        frame.boxes = GameMainMenu::TileBoxes(rect, selected, true);
        layer->DrawOver(frame);
        const drive::DrivePicture& picture = frame.picture;
        ASSERT_EQ(picture.width, 640);
        const std::vector<int> ring = selected ? kRing : kOutside;
        const Spot spots[] = {
            {200, 118, kBand, "the page's band"},
            {200, 220, kOutside, "below the band the picture shows through the tile"},
            {120, 240, kOutside, "and at its foot"},
            {96, 180, ring, "left of the tile"},
            {329, 180, ring, "right of it"},
            {200, 96, ring, "above it"},
            {200, 264, ring, "below it"},
            {92, 180, kOutside, "beyond the ring"},
        };
        for (const Spot& spot : spots)
            EXPECT_EQ(Pixel(picture, spot.x, spot.y), spot.rgb) << spot.why << (selected ? ", selected" : "");
    }
}

} // namespace gameplaymenutilestests
