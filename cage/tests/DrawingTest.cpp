#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "CageTestSupport.h"
#include "EngineLogCapture.h"
#include "draw/CageGraf.h"
#include "draw/CageSharedBitmap.h"
#include "draw/UIBitmap.h"
#include "gdi/WindowSurfaces.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// A 4 by 2 bitmap: left half opaque red, right half half-transparent blue.
UIBitmap* TestBitmap()
{
    static UIBitmap bitmap;
    if (!bitmap.IsValid()) {
        CXBitmap source;
        source.Create(4, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x)
                source.SetPixel(x, y, x < 2 ? 0xFF0000FFu : 0x80FF0000u);
        }
        bitmap.Assign(source);
    }
    return &bitmap;
}

// Paints the given bitmap over its whole frame.
class Picture : public UICustomControl
{
public:
    Picture() { SetDrawingMode(kDrawnByParent); }
    void Paint(CageGraf& graf) override
    {
        CXColor opaque;
        opaque.SetRGBA(0, 0, 0, 1);
        graf.DrawBitmap(*TestBitmap(), CageRect::Make(0, 0, GetWidth(), GetHeight()), opaque);
    }
};

TEST_F(CageTest, AWindowPaintsItsBackgroundAndABlendedBitmapOfAChildItDraws)
{
    auto* window = OpenWindow(100, 100, 200, 100);
    auto* owner = new UICustomControl();
    owner->Open();
    window->AddChild(owner);
    owner->SetAnchors(120, 10, 190, 90, 0, 0);
    auto* picture = new Picture();
    picture->Open();
    window->AddChild(picture);
    picture->SetAnchors(10, 10, 50, 30, 0, 0);
    UpdateWindow(window->GetHWND());
    UpdateWindow(owner->GetHWND());
    Pump();
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(window->GetHWND(), &w, &h, &px));
    ASSERT_EQ(w, 200);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0x00FFFFFF; };
    // Standard colour 0 is (0.84, 0.82, 0.80): bytes 214, 209, 204.
    const uint32_t background = 214u << 16 | 209u << 8 | 204u;
    EXPECT_EQ(at(5, 5), background);
    EXPECT_EQ(at(150, 50), background); // the owner-drawn child fills with the same colour
    // The picture: opaque red on the left, blue over the background at alpha 0x80 on the right.
    EXPECT_EQ(at(15, 15), 0xFF0000u);
    const uint32_t blended = at(45, 15);
    const int r = static_cast<int>(blended >> 16 & 0xFF);
    const int g = static_cast<int>(blended >> 8 & 0xFF);
    const int b = static_cast<int>(blended & 0xFF);
    EXPECT_NEAR(r, 214 * 127 / 255, 2);
    EXPECT_NEAR(g, 209 * 127 / 255, 2);
    EXPECT_NEAR(b, 0x80 + 204 * 127 / 255, 2);
}

// Paints a shared image (or none) over its whole frame.
class SharedPicture : public UICustomControl
{
public:
    explicit SharedPicture(const CageSharedBitmap* image) : m_image(image) { SetDrawingMode(kDrawnByParent); }
    void Paint(CageGraf& graf) override
    {
        CXColor opaque;
        opaque.SetRGBA(1, 1, 1, 1);
        graf.DrawCXBitmap(m_image, CageRect::Make(0, 0, GetWidth(), GetHeight()), opaque);
    }

private:
    const CageSharedBitmap* m_image;
};

TEST_F(CageTest, ASharedImageIsDrawnPremultipliedAndLeftAsItWas)
{
    auto* image = new CageSharedBitmap();
    image->Bitmap().Create(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            image->Bitmap().SetPixel(x, y, x < 2 ? 0xFF0000FFu : 0x80FF0000u);
    }
    auto* window = OpenWindow(100, 100, 200, 100);
    auto* shared = new SharedPicture(image);
    shared->Open();
    window->AddChild(shared);
    shared->SetAnchors(10, 10, 50, 30, 0, 0);
    auto* none = new SharedPicture(nullptr);
    none->Open();
    window->AddChild(none);
    none->SetAnchors(60, 10, 100, 30, 0, 0);
    UpdateWindow(window->GetHWND());
    Pump();
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(window->GetHWND(), &w, &h, &px));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0x00FFFFFF; };
    const uint32_t background = 214u << 16 | 209u << 8 | 204u;
    // Drawn as the same pixels in a UIBitmap would be: opaque red, then blue blended at alpha 0x80.
    EXPECT_EQ(at(15, 15), 0xFF0000u);
    const uint32_t blended = at(45, 15);
    EXPECT_NEAR(static_cast<int>(blended >> 16 & 0xFF), 214 * 127 / 255, 2);
    EXPECT_NEAR(static_cast<int>(blended >> 8 & 0xFF), 209 * 127 / 255, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x80 + 204 * 127 / 255, 2);
    // Without an image nothing is drawn over the background.
    EXPECT_EQ(at(65, 15), background);
    EXPECT_EQ(at(95, 25), background);
    // The shared pixels stay straight, and drawing took no reference.
    EXPECT_EQ(image->Bitmap().GetPixel(3, 1), 0x80FF0000u);
    EXPECT_EQ(image->Bitmap().GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(image->ReferenceCount(), 1u);
    // The window goes before the image it shows.
    window->RaiseMessage("ForceClose");
    Pump();
    image->Release();
}

TEST_F(CageTest, AControlsOwnDrawingContextDrawsOutsidePaintingAndNeedsAWindow)
{
    auto* window = OpenWindow(100, 100, 200, 100);
    auto* owner = new UICustomControl();
    owner->SetName(CXString("drag-owner"));
    owner->Open();
    window->AddChild(owner);
    owner->SetAnchors(20, 20, 120, 80, 0, 0);
    UpdateWindow(window->GetHWND());
    UpdateWindow(owner->GetHWND());
    Pump();
    CageGraf* graf = owner->CreateGraf();
    ASSERT_NE(graf, nullptr);
    EXPECT_EQ(graf->ReferenceCount(), 1u);
    CXColor red;
    red.SetRGBA(1, 0, 0, 1);
    graf->FillRect(CageRect::Make(5, 5, 15, 15), red);
    graf->Release();
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(window->GetHWND(), &w, &h, &px));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0x00FFFFFF; };
    // In the control's own coordinates, on the window's surface, without a paint.
    EXPECT_EQ(at(20 + 5, 20 + 5), 0xFF0000u);
    EXPECT_EQ(at(20 + 14, 20 + 14), 0xFF0000u);
    EXPECT_NE(at(20 + 15, 20 + 15), 0xFF0000u);
    EXPECT_NE(at(20 + 4, 20 + 4), 0xFF0000u);
    // A control that is not open has no window yet.
    auto* closed = new UICustomControl();
    closed->SetName(CXString("drawn-label"));
    EngineLogCapture log;
    EXPECT_EQ(closed->CreateGraf(), nullptr);
    EXPECT_EQ(log.Count("UICustomControl::CreateGraf> the control 'drawn-label' has no window"), 1u);
    closed->Close();
}

TEST(UIElementDescription, NamesTheElementsAddressAndName)
{
    struct Case
    {
        const char* name;
    };
    for (const Case& c : {Case{"speed-box"}, Case{""}}) {
        auto* element = new UIElement();
        element->SetName(CXString(c.name));
        char expected[128];
        std::snprintf(expected, sizeof(expected), "CXMessageTarget{%p='%s'}", static_cast<const void*>(element),
                      c.name);
        EXPECT_STREQ(element->GetDescription().Text(), expected);
        element->Close();
    }
}

TEST(UIBitmapTest, PremultiplyingSwapsRedAndBlue)
{
    struct Case
    {
        uint32_t in;
        uint32_t out;
    };
    const Case cases[] = {
        {0xFF302010u, 0xFF102030u}, // bytes 10 20 30 FF become 30 20 10 FF
        {0x800040FFu, 0x80802000u}, // red FF, green 40, blue 0 at alpha 80
        {0x00FFFFFFu, 0x00000000u},
    };
    for (const Case& c : cases) {
        CXBitmap source;
        source.Create(1, 1);
        source.SetPixel(0, 0, c.in);
        UIBitmap bitmap;
        EXPECT_EQ(bitmap.Assign(source), CXResultOK);
        EXPECT_EQ(bitmap.GetPixel(0, 0), c.out) << std::hex << c.in;
    }
    EXPECT_STREQ(UIBitmap().GetName().Text(), "UIBitmap");
    // A missing image is cached empty, once.
    UIBitmap* missing = UIBitmap::Get(CXString("no-such-image.bmp"));
    EXPECT_FALSE(missing->IsValid());
    EXPECT_EQ(UIBitmap::Get(CXString("no-such-image.bmp")), missing);
}

} // namespace
