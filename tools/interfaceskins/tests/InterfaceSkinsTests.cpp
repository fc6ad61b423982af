#include "InterfaceSkins.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "controls/IProgress.h"
#include "dialog/DialogRect.h"
#include "dialogwindows/LayoutDialogWindow.h"
#include "controls/OverlayButton.h"
#include "menubar/DlgMenuBar.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "element/ElementAssetImages.h"
#include "element/IElement.h"
#include "element/UIWindowSystem.h"
#include "exceptions/DlgExceptionNotify.h"
#include "notification/DlgNotification.h"
#include "fonts/TTFontTexture.h"
#include "gameplaytile/IGameplayMenuTile.h"
#include "static/IStatic.h"
#include "box/IHTMLBox.h"
#include "browser/IBrowser.h"
#include "net/CXURL.h"
#include "SpecAssetDatabase.h"
#include "textures/KOBTextureOperationServices.h"
#include "specs/ResourceSpecs.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "textures/TextureFile.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace interfaceskins;

std::string CommittedFolder()
{
    return std::string(VOSK_SOURCE_DIR) + "/data/skins";
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const SkinAsset& SkinOf(const KUID& kuid)
{
    for (const SkinAsset& skin : InterfaceSkinAssets())
        if (skin.kuid == kuid)
            return skin;
    ADD_FAILURE() << "no skin " << kuid.ToString().TextOrEmpty();
    static const SkinAsset none;
    return none;
}

TEST(InterfaceSkins, TheCommittedFoldersAreTheGeneratorsOutput)
{
    std::set<std::string> committed;
    for (const auto& entry : fs::recursive_directory_iterator(CommittedFolder()))
        if (entry.is_regular_file())
            committed.insert(fs::relative(entry.path(), CommittedFolder()).generic_string());
    std::set<std::string> built;
    for (const SkinFile& file : BuildInterfaceSkins()) {
        built.insert(file.path);
        EXPECT_EQ(ReadBytes(fs::path(CommittedFolder()) / file.path), file.bytes)
            << file.path << " differs: run vosk-interfaceskins data/skins";
    }
    EXPECT_EQ(committed, built);
}

TEST(InterfaceSkins, EachTextureFileDecodesToItsPicture)
{
    size_t pictures = 0;
    for (const SkinAsset& skin : InterfaceSkinAssets())
        for (const SkinPicture& picture : skin.pictures) {
            uint32_t w = 0, h = 0;
            std::vector<uint32_t> texels;
            ASSERT_TRUE(texturefile::DecodeFullLevel(ReadBytes(fs::path(CommittedFolder()) / skin.folder / picture.file),
                                                     w, h, texels))
                << skin.folder << "/" << picture.file;
            EXPECT_EQ(w, picture.width);
            EXPECT_EQ(h, picture.height);
            EXPECT_EQ(texels, picture.texels) << skin.folder << "/" << picture.file;
            ++pictures;
        }
    // The last terms: the route editor's 21 tool buttons, normal and
    // highlighted, the ten navigation-point icons, the world markers' seven
    // and the loading screen's backdrop, logo and 21 wheel frames; the upload
    // spinner's one, the thumbnails' two placeholders, the gameplay menu
    // tile's two, the exception notice's four and the clock's four before the tool buttons.
    EXPECT_EQ(pictures, 8u + 7u + 7u + 1u + 1u + 2u + 3u + 3u + 3u + 3u + 2u + 1u + 1u + 2u + 4u + 2u + 2u + 1u + 2u +
                            2u + 4u + 4u + 21u * 2u + 10u + 7u + 1u + 1u + 21u);
}

TEST(InterfaceSkins, TheElementsNameTheGeneratedSkins)
{
    EXPECT_EQ(DialogRect::kFrameSkin, KUID(-1, kFrameSkin, 127));
    EXPECT_EQ(IGameplayMenuTile::kFrameSkin, kGameplayMenuTileSkin);
    EXPECT_EQ(DlgExceptionNotify::kIcon, kExceptionNoticeSkin);
    EXPECT_EQ(IElement::kStandardDialogTextures, SkinOf(IElement::kStandardDialogTextures).kuid);
    const SkinAsset& frame = SkinOf(DialogRect::kFrameSkin);
    ASSERT_EQ(frame.pictures.size(), 1u);
    EXPECT_EQ(frame.pictures[0].width, uint32_t(DialogRect::kFrameSource));
    EXPECT_EQ(frame.pictures[0].height, uint32_t(DialogRect::kFrameSource));
    // The boxes' frame is entry 7, 16 by 16.
    const SkinAsset& standard = SkinOf(IElement::kStandardDialogTextures);
    ASSERT_EQ(standard.pictures.size(), 8u);
    EXPECT_EQ(standard.pictures[7].width, 16u);
    // Every layout's button skin is the generated one.
    const std::string texture = "texture -1:" + std::to_string(kButtonSkin);
    std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DlgVYLogin.txt");
    const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(layout.find(texture), std::string::npos);
}

// The upload spinner: a white ring, clear inside, outside and at the
// corners, opaque at its head (the top) and fading anticlockwise round it.
TEST(InterfaceSkins, TheUploadSpinnerIsARingFadingFromItsHeadRoundToItsTail)
{
    const SkinAsset& spinner = SkinOf(kUploadSpinnerSkin);
    EXPECT_EQ(spinner.folder, "upload-spinner");
    ASSERT_EQ(spinner.pictures.size(), 1u);
    const SkinPicture& p = spinner.pictures[0];
    ASSERT_EQ(p.width, kUploadSpinnerSide);
    ASSERT_EQ(p.height, kUploadSpinnerSide);
    const auto alpha = [&p](float angle, float radius) {
        // Anticlockwise from the top, as the picture shows it (rows down).
        const float x = 32.0f - radius * std::sin(angle), y = 32.0f - radius * std::cos(angle);
        return int32_t(p.texels[size_t(y) * p.width + size_t(x)] >> 24);
    };
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}})
        EXPECT_EQ(p.texels[size_t(y) * p.width + x] >> 24, 0u) << x << ", " << y;
    EXPECT_EQ(alpha(0.0f, 10.0f), 0) << "inside the ring";
    EXPECT_GT(alpha(0.05f, 25.0f), 240) << "the head";
    int32_t last = 256;
    for (float turn = 0.1f; turn < 1.0f; turn += 0.2f) {
        const int32_t a = alpha(turn * 6.2831853f, 25.0f);
        EXPECT_LT(a, last) << turn;
        last = a;
    }
    EXPECT_LT(last, 40) << "the tail";
    for (uint32_t t : p.texels) {
        if (t >> 24) {
            ASSERT_EQ(t & 0x00FFFFFFu, 0x00FFFFFFu) << "white wherever it shows";
        }
    }
}

// The thumbnails' placeholders: a grey card in a darker edge, the missing
// one crossed from corner to corner, the pending one with three dots along
// its middle; neither marks the other's places.
TEST(InterfaceSkins, TheThumbnailPlaceholdersAreACrossedCardAndADottedOne)
{
    const SkinAsset& skin = SkinOf(kThumbnailPlaceholderSkin);
    EXPECT_EQ(skin.folder, "thumbnail-placeholders");
    ASSERT_EQ(skin.pictures.size(), 2u);
    const SkinPicture& missing = skin.pictures[0];
    const SkinPicture& pending = skin.pictures[1];
    for (const SkinPicture* p : {&missing, &pending}) {
        ASSERT_EQ(p->width, kThumbnailPlaceholderWidth);
        ASSERT_EQ(p->height, kThumbnailPlaceholderHeight);
    }
    const auto at = [](const SkinPicture& p, uint32_t x, uint32_t y) { return p.texels[size_t(y) * p.width + x]; };
    struct Case
    {
        uint32_t x, y;
        uint32_t missing, pending;
    };
    const uint32_t card = kThumbnailPlaceholderCard, mark = kThumbnailPlaceholderMark;
    const Case cases[] = {
        {0, 0, mark, mark},     {63, 63, mark, mark},  {10, 40, card, card}, // the edge; open card
        {32, 32, mark, mark},   {16, 16, mark, card},  {48, 16, mark, card}, // the middle; the diagonals
        {20, 32, card, mark},   {44, 32, card, mark},  {32, 48, card, card},  // the dots; below them
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(missing, c.x, c.y), c.missing) << c.x << ", " << c.y;
        EXPECT_EQ(at(pending, c.x, c.y), c.pending) << c.x << ", " << c.y;
    }
}

// The exception notice's four faces: the dark edge, the exclamation mark
// (its bar, the gap, the dot) and the ground; the flash's lit face swaps the
// mark's amber to the ground.
TEST(InterfaceSkins, TheExceptionNoticeIsAnExclamationMarkWhoseLitFlashIsAmber)
{
    const SkinAsset& skin = SkinOf(kExceptionNoticeSkin);
    EXPECT_EQ(skin.folder, "exception-notice");
    ASSERT_EQ(skin.pictures.size(), 4u);
    for (const SkinPicture& p : skin.pictures) {
        ASSERT_EQ(p.width, kExceptionNoticeSide);
        ASSERT_EQ(p.height, kExceptionNoticeSide);
    }
    const auto at = [&](size_t face, uint32_t x, uint32_t y) {
        const SkinPicture& p = skin.pictures[face];
        return p.texels[size_t(y) * p.width + x];
    };
    const uint32_t edge = at(0, 0, 0);
    const uint32_t ground = at(0, 5, 16), lit = at(3, 5, 16);
    EXPECT_EQ(lit, kExceptionNoticeMark);
    EXPECT_NE(ground, kExceptionNoticeMark);
    struct Case
    {
        uint32_t x, y;
        bool mark;
        const char* where;
    };
    const Case cases[] = {
        {16, 7, true, "the bar's wide top"},    {13, 7, true, "the bar's top, left"},
        {16, 18, true, "the bar's narrow foot"}, {13, 18, false, "beside the foot"},
        {16, 21, false, "the gap"},              {16, 24, true, "the dot"},
        {16, 3, false, "above the mark"},        {24, 16, false, "right of the mark"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionNoticeMarkAt(c.x, c.y), c.mark) << c.where;
        EXPECT_EQ(at(0, c.x, c.y), c.mark ? kExceptionNoticeMark : ground) << c.where;
        EXPECT_EQ(at(3, c.x, c.y) == kExceptionNoticeMark, !c.mark) << c.where;
    }
    for (size_t face = 0; face < 4; ++face) {
        EXPECT_EQ(at(face, 1, 1), edge) << face;
        EXPECT_EQ(at(face, 31, 20), edge) << face;
    }
    EXPECT_NE(at(1, 5, 16), ground) << "held";
    EXPECT_NE(at(2, 5, 16), ground) << "hovered";
}

// The skins installed into a real asset database and the program's image
// resolver installed, as the game window does.
class InstalledSkinsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copies' textures are compiled from their descriptions, as the program installs them.
        static KOBTextureOperationServices tools;
        KOBOperationServices::Install(&tools);
        std::vector<std::string> folders;
        for (const SkinAsset& skin : InterfaceSkinAssets())
            folders.push_back(skin.folder);
        ASSERT_TRUE(vosktest::SpecAssetDatabase::Ensure(CommittedFolder(), folders, &RegisterResourceSpecFactories)
                        .Ready());
        IElement::SetAssetImageResolver(&ElementAssetImages::Resolve);
    }
    void TearDown() override
    {
        IElement::SetAssetImageResolver(nullptr);
    }
};

TEST_F(InstalledSkinsTest, AnAssetImageFillsTheSkinWithTheGroupsEntriesAndAnUnknownOneEmptiesIt)
{
    struct Case
    {
        KUID kuid;
        uint32_t entries;
    };
    const Case cases[] = {
        {KUID(30501, 12021, 0), 8}, {KUID(-1, 6255, 127), 7}, {KUID(-1, 6256, 127), 7},
        {KUID(-1, 6205, 127), 1},   {DialogRect::kFrameSkin, 1}, {KUID(-1, kButtonSkin, 127), 2},
        {KUID(-1, kCheckBoxSkin, 127), 3}, {KUID(-1, 6261, 127), 3}, {KUID(-1, 6360, 127), 3},
        // Code names some built-in assets with version 0: a negative user's asset is versionless.
        {KUID(-1, 6261, 0), 3}, {KUID(-1, 6255, 0), 7},
        // The mini map's controls as the map names them, and the driver bar's group.
        {KUID(-1, kMapScrollSkin, 0), 2}, {KUID(-1, kMapZoomInSkin, 0), 1}, {KUID(-1, kMapZoomOutSkin, 0), 1},
        {KUID(-1, kMapOptionsSkin, 0), 2}, {kDriverBarSkin, 4}, {kOrderBarSkin, 2},
        {KUID(-1, kDriverBarScrollSkin, 127), 2},
        // The upload spinner as the screenshot review and the screenshot list name it.
        {KUID(30501, 543332, 0), 1},
        // The gameplay menu tile's frame images, the thumbnails' placeholders.
        {kGameplayMenuTileSkin, 2}, {kThumbnailPlaceholderSkin, 2},
        // The exception notice's button, as its window names it.
        {DlgExceptionNotify::kIcon, 4},
        {KUID(-1, 990199, 127), 0}, {KUID(30501, 99999, 0), 0}, {KUID::Null(), 0},
    };
    for (const Case& c : cases) {
        IElement element;
        element.SetAssetImage(KUID(-1, kButtonSkin, 127));
        element.SetAssetImage(c.kuid);
        EXPECT_EQ(element.GetSkin().GetEntryCount(), c.entries) << c.kuid.ToString().TextOrEmpty();
        for (uint32_t i = 0; i < c.entries; ++i)
            EXPECT_TRUE(element.GetSkin().IsTextureLoaded(int32_t(i))) << c.kuid.ToString().TextOrEmpty() << " " << i;
    }
    // The elements' own standard textures come from the same asset.
    IEditBox box(nullptr);
    EXPECT_EQ(box.GetStandardTexture().GetEntryCount(), 8u);
}

// An installed layout shown for a read-back, without its dialog's logic.
class InstalledLayoutWindow : public LayoutDialogWindow
{
public:
    InstalledLayoutWindow(UIWindowSystem* system, const char* path, int32_t leftOverlay = 0, int32_t rightOverlay = 0)
        : LayoutDialogWindow(system, "layout")
    {
        ReadLayout(path);
        Show(leftOverlay, rightOverlay);
    }

protected:
    void OnElement(const std::string&, int32_t) override {}
};

uint32_t PixelAt(const std::vector<uint8_t>& rgb, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// The window system drawn into a picture, as the game window draws it.
std::vector<uint8_t> ReadBack(UIWindowSystem& system, int32_t width, int32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    DrawTarget2DImage target(rgb.data(), width, height);
    DisplayInterface display;
    display.Begin(0, 0, width, height, &target);
    system.SetDisplay(&display);
    system.Draw();
    system.SetDisplay(nullptr);
    display.SetTextureMode(true);
    TTFontTexture::Get().Unbind(&target);
    display.End();
    return rgb;
}

// The texel a pixel of a picture stretched over a w by h rectangle shows (pixel centres).
uint32_t StretchedTexel(const SkinPicture& picture, int32_t dx, int32_t dy, float w, float h)
{
    const auto col = uint32_t((float(dx) + 0.5f) / w * float(picture.width));
    const auto row = uint32_t((float(dy) + 0.5f) / h * float(picture.height));
    return picture.texels[size_t(row) * picture.width + col];
}

TEST_F(InstalledSkinsTest, AWindowsReadBackShowsItsFrameAndItsBoxesWhereTheSkinsPlaceThem)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 800, kHeight = 600;
    UIWindowSystem system;
    system.SetScreenSize(float(kWidth), float(kHeight));
    auto* window = new InstalledLayoutWindow(&system, "Interface/DlgVYLogin.txt");
    ASSERT_TRUE(window->IsShown());
    ASSERT_TRUE(window->GetFrameSkin().IsTextureLoaded(0));
    const int32_t left = int32_t(window->left), top = int32_t(window->top);
    const int32_t right = int32_t(window->right), bottom = int32_t(window->bottom);
    const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);

    const SkinPicture& frame = SkinOf(DialogRect::kFrameSkin).pictures[0];
    auto frameTexel = [&](int32_t x, int32_t y) { return frame.texels[size_t(y) * frame.width + size_t(x)]; };
    // Outside the window nothing is drawn.
    EXPECT_EQ(PixelAt(rgb, kWidth, left - 1, top + 40), 0xFF000000u);
    // The corners keep the picture's own texels; the borders stretch along the window.
    EXPECT_EQ(PixelAt(rgb, kWidth, left, top), frameTexel(0, 0));
    EXPECT_EQ(PixelAt(rgb, kWidth, right - 1, bottom - 1), frameTexel(63, 63));
    EXPECT_EQ(PixelAt(rgb, kWidth, left + 2, (top + bottom) / 2), frameTexel(2, 32));
    EXPECT_EQ(PixelAt(rgb, kWidth, (left + right) / 2, bottom - 2), frameTexel(32, 62));
    // Between the elements, the frame's panel.
    EXPECT_EQ(PixelAt(rgb, kWidth, left + 10, top + 60), frameTexel(32, 32));
    EXPECT_NE(frameTexel(0, 0), frameTexel(32, 32));

    // The user name box (150, 20, 200 by 20 in the window): the boxes' frame 4 beyond it on every side.
    const SkinPicture& boxFrame = SkinOf(IElement::kStandardDialogTextures).pictures[7];
    EXPECT_EQ(PixelAt(rgb, kWidth, left + 146, top + 30), boxFrame.texels[8 * 16 + 0]);
    EXPECT_EQ(PixelAt(rgb, kWidth, left + 250, top + 16), boxFrame.texels[0 * 16 + 8]);
    EXPECT_EQ(PixelAt(rgb, kWidth, left + 250, top + 26), boxFrame.texels[8 * 16 + 8]);
    window->Close();
    system.Update();
}

TEST_F(InstalledSkinsTest, AWindowsButtonsShowTheirPictureOverTheirRectangle)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 800, kHeight = 600;
    struct Layout
    {
        const char* path;
        std::vector<const char*> buttons;
        bool labelled; // the layout gives the labels (the others' dialogs do)
    };
    const Layout cases[] = {
        {"Interface/DlgWantSave.txt", {"SAVE", "DONT", "CNCL"}, true},
        {"Interface/DlgMsgBox.txt", {"BTN0", "BTN1"}, false},
        {"Interface/exception.txt", {"MORE", "BACK", "CLOS"}, false},
        {"Interface/AssetDetailsDlg.txt", {"DWN1", "DWNA", "CNCL"}, false},
    };
    const SkinPicture& normal = SkinOf(KUID(-1, kButtonSkin, 127)).pictures[0];
    const SkinPicture& frame = SkinOf(DialogRect::kFrameSkin).pictures[0];
    for (const Layout& layout : cases) {
        UIWindowSystem system;
        system.SetScreenSize(float(kWidth), float(kHeight));
        auto* window = new InstalledLayoutWindow(&system, layout.path);
        ASSERT_TRUE(window->IsShown()) << layout.path;
        const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
        for (const char* id : layout.buttons) {
            IElement* button = window->Find(id);
            ASSERT_NE(button, nullptr) << layout.path << " " << id;
            ASSERT_EQ(button->GetSkin().GetEntryCount(), 2u) << layout.path << " " << id;
            const int32_t x = int32_t(window->left + button->left), y = int32_t(window->top + button->top);
            const float w = button->Width(), h = button->Height();
            struct Probe
            {
                int32_t dx, dy;
            };
            for (const Probe p : {Probe{1, 12}, Probe{3, 3}, Probe{int32_t(w) - 2, int32_t(h) - 3}, Probe{50, 1}})
                EXPECT_EQ(PixelAt(rgb, kWidth, x + p.dx, y + p.dy), StretchedTexel(normal, p.dx, p.dy, w, h))
                    << layout.path << " " << id << " at " << p.dx << "," << p.dy;
            if (!layout.labelled)
                continue;
            // The label lies over the picture, in the button's middle.
            size_t label = 0;
            for (int32_t dy = 4; dy < int32_t(h) - 4; ++dy)
                for (int32_t dx = 4; dx < int32_t(w) - 4; ++dx)
                    label += PixelAt(rgb, kWidth, x + dx, y + dy) != StretchedTexel(normal, dx, dy, w, h);
            EXPECT_GT(label, 20u) << id;
            // Level, the label stays inside: the rows just above the button show the frame's panel.
            for (int32_t dy = -6; dy < 0; ++dy)
                for (int32_t dx = 0; dx < int32_t(w); ++dx)
                    ASSERT_EQ(PixelAt(rgb, kWidth, x + dx, y + dy), frame.texels[32 * 64 + 32])
                        << id << " at " << dx << "," << dy;
        }
        window->Close();
        system.Update();
    }
}

// The overlay buttons at the window's bottom corners show their kind's icon
// from the standard button picture texel for texel: normal, highlighted
// while hovered, greyed while disabled.
TEST_F(InstalledSkinsTest, AWindowsOverlayButtonsShowTheirKindsIconFromTheStandardButtonPicture)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 800, kHeight = 600;
    const SkinPicture& icons = SkinOf(IElement::kStandardDialogTextures).pictures[OverlayButton::kIconEntry];
    // The icons fill its top-left 64 by 128 (the rest holds other regions).
    ASSERT_EQ(icons.width, kDialogTexturesEntry0Side);
    ASSERT_EQ(icons.height, kDialogTexturesEntry0Side);
    auto texel = [&](int32_t x, int32_t y) { return icons.texels[size_t(y) * icons.width + size_t(x)]; };
    struct Case
    {
        int32_t left, right;
        bool hoverRight;
        int32_t leftRow, rightRow; // icon rows' top in the picture
    };
    const Case cases[] = {
        {LayoutDialogWindow::kAccept, LayoutDialogWindow::kCloseButton, false, 64, 96},
        {LayoutDialogWindow::kAccept, LayoutDialogWindow::kCloseButton, true, 64, 96},
        {LayoutDialogWindow::kAcceptDisabled, LayoutDialogWindow::kCloseButton, false, 64, 96},
        {1, 3, false, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << c.left << ", " << c.right << (c.hoverRight ? ", hovered" : ""));
        UIWindowSystem system;
        system.SetScreenSize(float(kWidth), float(kHeight));
        auto* window = new InstalledLayoutWindow(&system, "Interface/DlgVYLogin.txt", c.left, c.right);
        OverlayButton* accept = window->GetOverlay(0);
        OverlayButton* close = window->GetOverlay(1);
        ASSERT_NE(accept, nullptr);
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(accept->GetIcons().IsTextureLoaded(OverlayButton::kIconEntry));
        if (c.hoverRight)
            close->SetFlag(IButton::kHovered, true);
        const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
        // Both lie inside the window, on its lower edge, left and right.
        EXPECT_LT(accept->right, close->left);
        EXPECT_LE(close->right, window->Width());
        EXPECT_LE(accept->bottom, window->Height());
        auto shows = [&](const OverlayButton& button, int32_t column, int32_t row) {
            const int32_t x = int32_t(window->left + button.left), y = int32_t(window->top + button.top);
            size_t same = 0;
            for (int32_t dy = 0; dy < 32; ++dy)
                for (int32_t dx = 0; dx < 32; ++dx)
                    same += PixelAt(rgb, kWidth, x + dx, y + dy) == texel(column + dx, row + dy);
            return same;
        };
        EXPECT_EQ(shows(*close, c.hoverRight ? 32 : 0, c.rightRow), 32u * 32u);
        if (c.left == LayoutDialogWindow::kAcceptDisabled) {
            // Greyed: none of the icon's own texels, and darker than them.
            EXPECT_EQ(shows(*accept, 0, c.leftRow), 0u);
            const int32_t x = int32_t(window->left + accept->left), y = int32_t(window->top + accept->top);
            EXPECT_LT(PixelAt(rgb, kWidth, x + 16, y + 4) & 0xFFu, texel(16, c.leftRow + 4) & 0xFFu);
        } else {
            EXPECT_EQ(shows(*accept, 0, c.leftRow), 32u * 32u);
        }
        window->Close();
        system.Update();
    }
    // The four icons differ from each other, and each from its highlighted look.
    std::set<std::vector<uint32_t>> looks;
    for (int32_t row = 0; row < 128; row += 32)
        for (int32_t column = 0; column < 64; column += 32) {
            std::vector<uint32_t> look;
            for (int32_t dy = 0; dy < 32; ++dy)
                for (int32_t dx = 0; dx < 32; ++dx)
                    look.push_back(texel(column + dx, row + dy));
            looks.insert(look);
        }
    EXPECT_EQ(looks.size(), 8u);
}

TEST_F(InstalledSkinsTest, ACheckBoxShowsItsClearPictureTexelForTexel)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 800, kHeight = 600;
    UIWindowSystem system;
    system.SetScreenSize(float(kWidth), float(kHeight));
    auto* window = new InstalledLayoutWindow(&system, "Interface/DlgHelpPopup.txt");
    IElement* box = window->Find("DONT");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetSkin().GetEntryCount(), 3u);
    const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
    const SkinPicture& clear = SkinOf(KUID(-1, kCheckBoxSkin, 127)).pictures[0];
    const int32_t x = int32_t(window->left + box->left), y = int32_t(window->top + box->top);
    ASSERT_EQ(box->Width(), 16.0f);
    for (int32_t dy = 0; dy < 16; ++dy)
        for (int32_t dx = 0; dx < 16; ++dx)
            ASSERT_EQ(PixelAt(rgb, kWidth, x + dx, y + dy), clear.texels[size_t(dy) * 16 + size_t(dx)]) << dx << "," << dy;
    window->Close();
    system.Update();
}

TEST_F(InstalledSkinsTest, TheStandardTexturesAtlasRegionsHoldFramedPictures)
{
    // Each region elements draw from: its corner is its rim, its middle its fill.
    struct Region
    {
        uint32_t entry, x, y, w, h;
    };
    const Region regions[] = {
        {2, 0, 0, 128, 20}, {2, 0, 20, 64, 12}, {2, 64, 20, 64, 12}, {2, 0, 32, 128, 43},
        {2, 0, 75, 21, 21}, {2, 21, 75, 21, 21}, {6, 0, 144, 64, 64}, {7, 0, 0, 16, 16},
    };
    const SkinAsset& standard = SkinOf(IElement::kStandardDialogTextures);
    for (const Region& r : regions) {
        const SkinPicture& p = standard.pictures[r.entry];
        ASSERT_LE(r.x + r.w, p.width) << r.entry << " at " << r.x << "," << r.y;
        ASSERT_LE(r.y + r.h, p.height) << r.entry << " at " << r.x << "," << r.y;
        const uint32_t corner = p.texels[size_t(r.y) * p.width + r.x];
        const uint32_t middle = p.texels[size_t(r.y + r.h / 2) * p.width + r.x + r.w / 2];
        EXPECT_NE(corner, middle) << r.entry << " at " << r.x << "," << r.y;
    }
}

TEST_F(InstalledSkinsTest, AProgressBarDrawsItsFrameAndReachedPartFromTheAtlas)
{
    constexpr int32_t kWidth = 200, kHeight = 40;
    IProgress bar;
    ASSERT_EQ(bar.GetStandardTextures().GetEntryCount(), 8u);
    bar.left = 10;
    bar.top = 10;
    bar.right = 190;
    bar.bottom = 30;
    bar.useTextures = true;
    bar.progress = 0.5f;
    for (float& c : bar.fillColour)
        c = 1.0f;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 0);
    {
        DrawTarget2DImage target(rgb.data(), kWidth, kHeight);
        DisplayInterface display;
        display.Begin(0, 0, kWidth, kHeight, &target);
        bar.Draw(display);
        display.End();
    }
    const SkinPicture& atlas = SkinOf(IElement::kStandardDialogTextures).pictures[2];
    auto texel = [&](uint32_t x, uint32_t y) { return atlas.texels[size_t(y) * atlas.width + x]; };
    EXPECT_EQ(PixelAt(rgb, kWidth, 10, 10), texel(0, 0));
    EXPECT_EQ(PixelAt(rgb, kWidth, 189, 29), texel(127, 19));
    EXPECT_EQ(PixelAt(rgb, kWidth, 11, 20), texel(1, 10));
    // The reached part, from the bar's left to its middle, is the atlas's reached picture.
    EXPECT_EQ(PixelAt(rgb, kWidth, 40, 20), texel(32, 26));
    EXPECT_EQ(PixelAt(rgb, kWidth, 14, 14), texel(0, 20));
}

TEST_F(InstalledSkinsTest, TheMenuBarsStripAndMenuButtonDrawFromTheAtlas)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 1024, kHeight = 200;
    UIWindowSystem system;
    system.SetScreenSize(float(kWidth), float(kHeight));
    auto* bar = new DlgMenuBar(&system, DlgMenuBar::Services{});
    IElement* strip = bar->Find("TGRP");
    IElement* menu = bar->Find("MENU");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(menu, nullptr);
    const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
    const SkinPicture& atlas = SkinOf(IElement::kStandardDialogTextures).pictures[2];
    auto texel = [&](uint32_t x, uint32_t y) { return atlas.texels[size_t(y) * atlas.width + x]; };
    const int32_t sx = int32_t(bar->left + strip->left), sy = int32_t(bar->top + strip->top);
    // The strip's corner and its middle, nine-slice from (0, 32, 128 by 43).
    EXPECT_EQ(PixelAt(rgb, kWidth, sx, sy), texel(0, 32));
    EXPECT_EQ(PixelAt(rgb, kWidth, sx + 1, sy + 1), texel(1, 33));
    // The Menu button's corner from (0, 75, 21 by 21), over the strip.
    const int32_t mx = int32_t(bar->left + strip->left + menu->left), my = int32_t(bar->top + strip->top + menu->top);
    EXPECT_EQ(PixelAt(rgb, kWidth, mx, my), texel(0, 75));
    EXPECT_EQ(PixelAt(rgb, kWidth, mx + 1, my + 1), texel(1, 76));
    EXPECT_NE(texel(1, 76), texel(1, 33));
    bar->Close();
    system.Update();
}

bool FindTickedBox(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& file)
{
    if (kuid != KUID(-1, 990150, 127) || size != 64)
        return false;
    accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(VOSK_RESOURCES_DIR "/images"), CXString("pictures")));
    file = CXString("checkbox-ticked.bmp");
    return true;
}

TEST_F(InstalledSkinsTest, AnAssetWithoutTexturesShowsItsThumbnailWhenTheFinderGivesOne)
{
    ElementAssetImages::SetThumbnailFinder(&FindTickedBox);
    IElement pictured, plain;
    // Version 0 of a negative user's KUID asks for the versionless asset.
    pictured.SetAssetImage(KUID(-1, 990150, 0));
    plain.SetAssetImage(KUID(-1, 990151, 127));
    ElementAssetImages::SetThumbnailFinder(nullptr);
    EXPECT_EQ(plain.GetSkin().GetEntryCount(), 0u);
    ASSERT_EQ(pictured.GetSkin().GetEntryCount(), 1u);
    ASSERT_TRUE(pictured.GetSkin().IsTextureLoaded(0));
    constexpr int32_t kSide = 36;
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3, 0);
    {
        DrawTarget2DImage target(rgb.data(), kSide, kSide);
        DisplayInterface display;
        display.Begin(0, 0, kSide, kSide, &target);
        const float white[4] = {1, 1, 1, 1};
        display.DrawSkinQuad(pictured.GetSkin(), 0, 0, 0, float(kSide), float(kSide), white);
        display.End();
    }
    // The installation's ticked box: its green tick.
    size_t green = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        green += rgb[i] == 90 && rgb[i + 1] == 200 && rgb[i + 2] == 120;
    EXPECT_GT(green, 100u);
}

} // namespace

// The gameplay menu tile as its menu shows it in the grid: the installed
// frame's rim along the tile's edge, its plate in the band the frame insets
// the page by, the page inside and what lies under the tile through it; with
// the frame faded out the page reaches the tile's edge and neither image shows.
TEST_F(InstalledSkinsTest, AGameplayMenuTileDrawsItsFrameRoundItsPageAndThePageAloneWithoutIt)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 320, kHeight = 240;
    const SkinAsset& skin = SkinOf(kGameplayMenuTileSkin);
    ASSERT_EQ(skin.pictures.size(), 2u);
    const SkinPicture& plate = skin.pictures[0];
    const IRect2 rect(40.0f, 40.0f, 240.0f, 168.0f);
    const auto draw = [&](float frameOpacity) {
        UIWindowSystem system;
        system.SetScreenSize(float(kWidth), float(kHeight));
        auto* tile = new IGameplayMenuTile();
        IElement::AttachChild(&system, tile);
        EXPECT_EQ(tile->GetFrame().GetSkin().GetEntryCount(), 2u);
        tile->GetBrowser().GetBox().SetHTMLText(
            CXURL(), "<html><body><table width=100% bgcolor=#C83214 cellspacing=0 cellpadding=0>"
                     "<tr><td height=200>band</td></tr></table></body></html>");
        tile->SetTarget(1.0f, frameOpacity, rect, 0.0f);
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 3; ++i)
            rgb = ReadBack(system, kWidth, kHeight);
        tile->DetachFromParent();
        delete tile;
        return rgb;
    };
    const SkinPicture& frame = skin.pictures[1];
    EXPECT_EQ(frame.texels[0], kGameplayMenuTileRim);
    EXPECT_EQ(frame.texels[32 * kGameplayMenuTileSide + 32] >> 24, 0u) << "the frame's middle is clear";
    // The tile's pixel at (dx, dy) from its corner, as the stretched picture gives it.
    const auto stretched = [&](const SkinPicture& picture, int32_t dx, int32_t dy) {
        return StretchedTexel(picture, dx, dy, rect.right - rect.left, rect.bottom - rect.top);
    };
    const uint32_t band = 0xFFC83214u, none = 0xFF000000u;
    struct Spot
    {
        int32_t x, y;
        uint32_t framed, bare;
        const char* why;
    };
    const Spot spots[] = {
        {41, 100, stretched(frame, 1, 60), none, "the frame's rim on the tile's left edge"},
        {140, 41, stretched(frame, 100, 1), band, "the rim along the top, the page's band there without it"},
        {238, 160, stretched(frame, 198, 120), none, "the rim at the far corner"},
        {44, 150, stretched(plate, 4, 110), none, "the plate between the rim and the inset page"},
        {140, 150, none, none, "through the page below its band, the plate's clear middle"},
        {140, 50, band, band, "the page's band"},
        {30, 100, none, none, "left of the tile"},
        {250, 100, none, none, "right of the tile"},
    };
    EXPECT_EQ(stretched(plate, 4, 110), kGameplayMenuTilePlateRim);
    EXPECT_EQ(stretched(plate, 100, 110) >> 24, 0u) << "the plate's middle is clear";
    const std::vector<uint8_t> framed = draw(1.0f);
    const std::vector<uint8_t> bare = draw(0.0f);
    for (const Spot& s : spots) {
        EXPECT_EQ(PixelAt(framed, kWidth, s.x, s.y), s.framed) << "framed: " << s.why;
        EXPECT_EQ(PixelAt(bare, kWidth, s.x, s.y), s.bare) << "without the frame: " << s.why;
    }
}

// The notice's window drawn as the HUD shows it: its normal face texel for
// texel, the flash's lit and dark halves while the flash lasts (one-second
// period on the interface clock), the normal face again once it is over.
TEST_F(InstalledSkinsTest, TheExceptionNoticeShowsItsFaceAndFlashesUntilItsTime)
{
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    constexpr int32_t kWidth = 800, kHeight = 600;
    const SkinAsset& skin = SkinOf(kExceptionNoticeSkin);
    ASSERT_EQ(skin.pictures.size(), 4u);
    const double before = AppClock::Get();
    UIWindowSystem system;
    system.SetScreenSize(float(kWidth), float(kHeight));
    auto* notice = new DlgExceptionNotify(&system, nullptr, nullptr);
    notice->Place(float(kWidth - 38), float(kHeight - 220), float(kWidth - 6), float(kHeight - 188));
    ASSERT_EQ(notice->GetButton()->GetSkin().GetEntryCount(), 4u);
    struct Case
    {
        double clock;
        double flashUntil;
        size_t face;
        const char* why;
    };
    const double t = std::floor(before) + 100.0;
    const Case cases[] = {
        {t + 0.25, 0.0, 0, "no flash set"},
        {t + 0.25, t + 1.0, 3, "the flash's lit half"},
        {t + 0.75, t + 1.0, 2, "the flash's dark half"},
        {t + 1.25, t + 1.0, 0, "the flash is over"},
    };
    for (const Case& c : cases) {
        AppClock::Set(c.clock);
        notice->FlashUntil(c.flashUntil);
        const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
        const SkinPicture& face = skin.pictures[c.face];
        struct Probe
        {
            int32_t x, y;
        };
        for (const Probe p : {Probe{5, 16}, Probe{16, 7}, Probe{16, 24}, Probe{1, 1}})
            EXPECT_EQ(PixelAt(rgb, kWidth, kWidth - 38 + p.x, kHeight - 220 + p.y),
                      face.texels[size_t(p.y) * face.width + size_t(p.x)])
                << c.why << " at " << p.x << "," << p.y;
    }
    AppClock::Set(before);
    notice->Close();
    system.Update();
}

// The notification pop-up as the route editor shows it, with the installed
// textures: the panel's edge and rim from the standard textures' entry 0
// round the pop-up, two texels wide at any size (its nine-slice insets),
// and its dark fill inside, blended over the picture.
TEST_F(InstalledSkinsTest, TheNotificationPopUpDrawsItsPanelFromTheStandardTextures)
{
    uitest::FixedFaces faces;
    EXPECT_EQ(uint32_t(DlgNotification::kBackX), kNotificationPanelX);
    EXPECT_EQ(uint32_t(DlgNotification::kBackY), kNotificationPanelY);
    EXPECT_EQ(uint32_t(DlgNotification::kBackWidth), kNotificationPanelWidth);
    EXPECT_EQ(uint32_t(DlgNotification::kBackHeight), kNotificationPanelHeight);
    constexpr int32_t kWidth = 800, kHeight = 600;
    UIWindowSystem system;
    system.SetScreenSize(float(kWidth), float(kHeight));
    const NoticeRect place{200, 100, 600, 122};
    auto* notice = new DlgNotification(&system, "", place, place, 5.0f, [] { return 0.0; });
    ASSERT_TRUE(notice->GetBackground().IsTextureLoaded(DlgNotification::kBackEntry));
    const std::vector<uint8_t> rgb = ReadBack(system, kWidth, kHeight);
    const auto scaled = [](uint32_t colour, uint32_t alpha) {
        uint32_t out = 0xFF000000u;
        for (int32_t shift : {16, 8, 0})
            out |= (((colour >> shift) & 0xFFu) * alpha / 255u) << shift;
        return out;
    };
    const uint32_t fill = scaled(kNotificationPanelFill, kNotificationPanelFill >> 24);
    struct Probe
    {
        int32_t x, y;
        uint32_t colour;
        const char* why;
    };
    const Probe probes[] = {
        {200, 100, kNotificationPanelEdge, "the top-left corner"}, {599, 121, kNotificationPanelEdge, "the far corner"},
        {400, 100, kNotificationPanelEdge, "the top edge"},        {201, 111, kNotificationPanelRim, "the left rim"},
        {400, 120, kNotificationPanelRim, "the bottom rim"},       {598, 105, kNotificationPanelRim, "the right rim"},
        {400, 111, fill, "the fill"},                              {203, 103, fill, "the fill at the corner's inset"},
        {199, 111, 0xFF000000u, "left of the pop-up"},             {400, 122, 0xFF000000u, "below it"},
    };
    for (const Probe& p : probes) {
        const uint32_t got = PixelAt(rgb, kWidth, p.x, p.y);
        for (int32_t shift : {16, 8, 0})
            EXPECT_NEAR(double((got >> shift) & 0xFFu), double((p.colour >> shift) & 0xFFu), 2.0)
                << p.why << std::hex << ": " << got << " for " << p.colour;
    }
    notice->Close();
    system.Update();
}
