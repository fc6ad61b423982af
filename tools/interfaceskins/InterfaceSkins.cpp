#include "InterfaceSkins.h"

#include "EditorToolIcons.h"
#include "LoadingScreenPictures.h"
#include "NavigationIcons.h"
#include "WorldMarkerTextures.h"

#include "textures/TextureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace interfaceskins {

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A picture filled by a function of its texel's place.
SkinPicture Paint(const std::string& file, uint32_t width, uint32_t height,
                  const std::function<uint32_t(uint32_t x, uint32_t y)>& texel)
{
    SkinPicture p;
    p.file = file;
    p.width = width;
    p.height = height;
    p.texels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            p.texels[size_t(y) * width + x] = texel(x, y);
    return p;
}

// Distance of a texel from the picture's nearest edge.
uint32_t EdgeDistance(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    const uint32_t dx = std::min(x, w - 1 - x), dy = std::min(y, h - 1 - y);
    return std::min(dx, dy);
}

// A flat panel: rims of the given colours from the edge inwards, then the fill.
SkinPicture Panel(const std::string& file, uint32_t w, uint32_t h, const std::vector<uint32_t>& rims, uint32_t fill)
{
    return Paint(file, w, h, [&](uint32_t x, uint32_t y) {
        const uint32_t d = EdgeDistance(x, y, w, h);
        return d < rims.size() ? rims[d] : fill;
    });
}

// A 16 by 16 arrow on a panel: up (less) or down (more).
SkinPicture Arrow(const std::string& file, bool up, uint32_t fill, uint32_t mark)
{
    return Paint(file, 16, 16, [=](uint32_t x, uint32_t y) {
        if (EdgeDistance(x, y, 16, 16) == 0)
            return Rgb(28, 32, 40);
        // The triangle: rows 5..10, widening away from the tip.
        const int32_t row = up ? int32_t(y) - 5 : 10 - int32_t(y);
        const int32_t half = row;
        if (row >= 0 && row <= 5 && int32_t(x) >= 8 - half - 1 && int32_t(x) <= 7 + half)
            return mark;
        return fill;
    });
}

// A 16 by 16 check box: its frame, and the tick when ticked.
SkinPicture CheckBox(const std::string& file, bool ticked, uint32_t frame)
{
    return Paint(file, 16, 16, [=](uint32_t x, uint32_t y) {
        const uint32_t d = EdgeDistance(x, y, 16, 16);
        if (d < 2)
            return frame;
        if (ticked) {
            // Two strokes: down from (4, 8) to (7, 11), then up to (12, 4).
            const int32_t ix = int32_t(x), iy = int32_t(y);
            const bool first = ix >= 4 && ix <= 7 && (iy - ix == 4 || iy - ix == 3);
            const bool second = ix >= 7 && ix <= 12 && (ix + iy == 18 || ix + iy == 17);
            if (first || second)
                return Rgb(120, 220, 130);
        }
        return Rgb(22, 32, 40);
    });
}

// A framed region of an atlas: rims from its own edge inwards, then the fill.
struct Region
{
    uint32_t x, y, w, h;
    std::vector<uint32_t> rims;
    uint32_t fill;
};

// An atlas picture: the regions over a plain ground.
SkinPicture Atlas(const std::string& file, uint32_t w, uint32_t h, uint32_t ground, const std::vector<Region>& regions)
{
    return Paint(file, w, h, [&](uint32_t x, uint32_t y) {
        for (const Region& r : regions)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                const uint32_t d = EdgeDistance(x - r.x, y - r.y, r.w, r.h);
                return d < r.rims.size() ? r.rims[d] : r.fill;
            }
        return ground;
    });
}

// The windows' overlay buttons: four rows of 32 by 32 icons (left, right,
// accept, close at y 0, 32, 64, 96), normal in the left column and
// highlighted in the right one; the notification pop-up's panel at its own
// place; clear elsewhere.
SkinPicture OverlayButtons(const std::string& file)
{
    return Paint(file, kDialogTexturesEntry0Side, kDialogTexturesEntry0Side, [](uint32_t x, uint32_t y) {
        const uint32_t px = x - kNotificationPanelX, py = y - kNotificationPanelY;
        if (x >= kNotificationPanelX && y >= kNotificationPanelY && px < kNotificationPanelWidth &&
            py < kNotificationPanelHeight) {
            const uint32_t d = EdgeDistance(px, py, kNotificationPanelWidth, kNotificationPanelHeight);
            return d == 0 ? kNotificationPanelEdge : d == 1 ? kNotificationPanelRim : kNotificationPanelFill;
        }
        if (x >= 64 || y >= 128)
            return 0x00000000u;
        const uint32_t row = y / 32, cx = x % 32, cy = y % 32;
        const bool lit = x >= 32;
        const uint32_t d = EdgeDistance(cx, cy, 32, 32);
        if (d == 0)
            return Rgb(28, 32, 40);
        if (d == 1)
            return lit ? Rgb(170, 190, 210) : Rgb(110, 130, 150);
        const int32_t ix = int32_t(cx), iy = int32_t(cy);
        bool mark = false;
        switch (row) {
        case 0: // an arrow pointing left: its tip at x 8, rows widening to x 20
        case 1: { // the same, turned to point right
            const int32_t ax = row == 0 ? ix : 31 - ix;
            const int32_t half = ax - 8;
            mark = (half >= 0 && ax <= 16 && std::abs(iy * 2 + 1 - 32) <= 2 * half + 1) ||
                   (ax > 16 && ax <= 23 && iy >= 13 && iy <= 18);
            break;
        }
        case 2: // a tick: down from (8, 16) to (13, 21), then up to (23, 10)
            mark = (ix >= 8 && ix <= 13 && (iy - ix == 8 || iy - ix == 7 || iy - ix == 9)) ||
                   (ix >= 13 && ix <= 23 && (ix + iy == 34 || ix + iy == 33 || ix + iy == 35));
            break;
        default: // a cross from corner to corner of the middle
            mark = ix >= 9 && ix <= 22 && iy >= 9 && iy <= 22 && (std::abs(ix - iy) <= 1 || std::abs(ix + iy - 31) <= 1);
            break;
        }
        if (mark)
            return row == 2 ? Rgb(130, 220, 140) : row == 3 ? Rgb(236, 120, 110) : Rgb(236, 240, 244);
        return lit ? Rgb(84, 104, 124) : Rgb(52, 66, 80);
    });
}

} // namespace

bool ExceptionNoticeMarkAt(uint32_t x, uint32_t y)
{
    // The 5 by 10 mark at two texels a cell, from (11, 6): a bar narrowing downwards, a gap, a dot.
    static const char* const kMark[] = {".###.", ".###.", ".###.", "..#..", "..#..",
                                        "..#..", "..#..", ".....", ".###.", ".###."};
    const int32_t cx = (int32_t(x) - 11) / 2, cy = (int32_t(y) - 6) / 2;
    return int32_t(x) >= 11 && int32_t(y) >= 6 && cx < 5 && cy < 10 && kMark[cy][cx] == '#';
}

namespace {

std::vector<SkinAsset> MakeSkins()
{
    const uint32_t edge = Rgb(28, 32, 40);
    std::vector<SkinAsset> skins;

    // The standard dialog textures: 7 is the frame of boxes, lists and text
    // (16 by 16, drawn with insets of 8), 2 and 6 atlases of bars and panels,
    // 0 the windows' overlay buttons.
    {
        SkinAsset a{"dialog-textures", KUID(30501, 12021, 0), "Interface Dialog Textures", {}};
        for (int32_t i = 0; i < 8; ++i) {
            const std::string file = "entry" + std::to_string(i) + ".texture";
            if (i == 2)
                // The progress bar's frame (0, 0, 128 by 20), its reached and rest parts
                // (0 and 64, 20, 64 by 12), the menu bar's strip (0, 32, 128 by 43) and its
                // menu button, normal and pressed (0 and 21, 75, 21 by 21).
                a.pictures.push_back(Atlas(file, 128, 128, Rgb(60, 72, 82),
                                           {{0, 0, 128, 20, {edge, Rgb(96, 118, 132)}, Rgb(22, 32, 40)},
                                            {0, 20, 64, 12, {Rgb(120, 170, 230)}, Rgb(64, 108, 176)},
                                            {64, 20, 64, 12, {Rgb(44, 56, 66)}, Rgb(30, 40, 48)},
                                            {0, 32, 128, 43, {edge, Rgb(58, 74, 86)}, Rgb(24, 36, 46)},
                                            {0, 75, 21, 21, {edge, Rgb(110, 130, 150)}, Rgb(60, 76, 92)},
                                            {21, 75, 21, 21, {edge, Rgb(80, 96, 112)}, Rgb(40, 52, 64)}}));
            else if (i == 6)
                // The menus' panel (0, 144, 64 by 64, drawn with insets of 18).
                a.pictures.push_back(Atlas(file, 64, 256, Rgb(60, 72, 82),
                                           {{0, 144, 64, 64, {edge, Rgb(96, 118, 132), Rgb(70, 88, 100)},
                                             Rgb(30, 40, 50)}}));
            else if (i == 7)
                a.pictures.push_back(Panel(file, 16, 16, {Rgb(96, 118, 132), Rgb(58, 74, 86)}, Rgb(22, 32, 40)));
            else if (i == 0)
                a.pictures.push_back(OverlayButtons(file));
            else
                a.pictures.push_back(Panel(file, 16, 16, {edge}, Rgb(60, 72, 82)));
        }
        skins.push_back(std::move(a));
    }
    // Scroll bars: thumb, thumb over, less, less over, more, more over, background.
    auto bar = [&](const char* folder, int32_t contentId, const char* name, uint32_t thumb, uint32_t track) {
        SkinAsset a{folder, KUID(-1, contentId, 127), name, {}};
        const uint32_t over = Rgb(176, 186, 200);
        a.pictures.push_back(Panel("thumb.texture", 16, 16, {edge, Rgb(190, 198, 210)}, thumb));
        a.pictures.push_back(Panel("thumb-over.texture", 16, 16, {edge, Rgb(220, 226, 234)}, over));
        a.pictures.push_back(Arrow("less.texture", true, thumb, Rgb(34, 40, 50)));
        a.pictures.push_back(Arrow("less-over.texture", true, over, Rgb(34, 40, 50)));
        a.pictures.push_back(Arrow("more.texture", false, thumb, Rgb(34, 40, 50)));
        a.pictures.push_back(Arrow("more-over.texture", false, over, Rgb(34, 40, 50)));
        a.pictures.push_back(Panel("background.texture", 16, 16, {Rgb(40, 44, 52)}, track));
        skins.push_back(std::move(a));
    };
    bar("slider", 6255, "Interface Slider", Rgb(140, 150, 166), Rgb(66, 72, 84));
    bar("scrollbar", 6256, "Interface Scroll Bar", Rgb(132, 142, 160), Rgb(72, 78, 90));

    // The HTML box's image: its first entry makes the box draw its background.
    skins.push_back(SkinAsset{"html-box", KUID(-1, 6205, 127), "Interface Page Box",
                              {Panel("box.texture", 16, 16, {Rgb(96, 118, 132)}, Rgb(22, 32, 40))}});

    // The window frame, drawn nine-slice with insets of 16: a dark rim, a lighter
    // border and the panel the dialog's elements lie on.
    skins.push_back(SkinAsset{
        "window-frame", KUID(-1, kFrameSkin, 127), "Interface Window Frame",
        {Panel("frame.texture", 64, 64, {Rgb(12, 14, 18), Rgb(104, 130, 146), Rgb(88, 112, 128), Rgb(72, 94, 110)},
               Rgb(38, 54, 64))}});

    // The push button: normal and highlighted, a bevel from light to dark.
    auto button = [&](const std::string& file, uint32_t top, uint32_t bottom) {
        return Paint(file, 64, 32, [=](uint32_t x, uint32_t y) {
            const uint32_t d = EdgeDistance(x, y, 64, 32);
            if (d == 0)
                return edge;
            if (d == 1)
                return Rgb(150, 164, 186);
            // Rows blend from the top colour to the bottom one.
            auto mix = [&](int shift) {
                const uint32_t a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
                return (a * (31 - y) + b * y) / 31;
            };
            return Rgb(mix(16), mix(8), mix(0));
        });
    };
    skins.push_back(SkinAsset{"push-button",
                              KUID(-1, kButtonSkin, 127),
                              "Interface Push Button",
                              {button("normal.texture", Rgb(104, 120, 144), Rgb(62, 72, 90)),
                               button("highlighted.texture", Rgb(136, 156, 186), Rgb(84, 98, 122))}});

    // The check box: clear, ticked and the hover look.
    skins.push_back(SkinAsset{"check-box",
                              KUID(-1, kCheckBoxSkin, 127),
                              "Interface Check Box",
                              {CheckBox("clear.texture", false, Rgb(96, 118, 132)),
                               CheckBox("ticked.texture", true, Rgb(96, 118, 132)),
                               CheckBox("hover.texture", false, Rgb(150, 190, 214))}});
    // The menu bar's help button: a question mark, plain, checked (help mode on) and hovered.
    auto help = [&](const std::string& file, uint32_t fill, uint32_t mark) {
        static const char* const kMark[] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
        return Paint(file, 32, 32, [=](uint32_t x, uint32_t y) {
            if (EdgeDistance(x, y, 32, 32) < 2)
                return edge;
            // The 5 by 7 mark at three texels a cell, from (9, 5).
            const int32_t cx = (int32_t(x) - 9) / 3, cy = (int32_t(y) - 5) / 3;
            if (int32_t(x) >= 9 && int32_t(y) >= 5 && cx < 5 && cy < 7 && kMark[cy][cx] == '#')
                return mark;
            return fill;
        });
    };
    skins.push_back(SkinAsset{"help-button",
                              KUID(-1, 6261, 127),
                              "Interface Help Button",
                              {help("normal.texture", Rgb(60, 72, 82), Rgb(210, 220, 230)),
                               help("checked.texture", Rgb(64, 108, 176), Rgb(255, 255, 255)),
                               help("hover.texture", Rgb(88, 104, 118), Rgb(240, 244, 250))}});

    // The driver's screenshot button on the menu bar: a camera, plain, checked and hovered.
    auto camera = [&](const std::string& file, uint32_t fill, uint32_t mark) {
        static const char* const kCamera[] = {"...###....", "##########", "#........#", "#...##...#", "#..#..#..#",
                                              "#..#..#..#", "#...##...#", "#........#", "##########"};
        return Paint(file, 32, 32, [=](uint32_t x, uint32_t y) {
            if (EdgeDistance(x, y, 32, 32) < 2)
                return edge;
            // The 10 by 9 camera at two texels a cell, from (6, 7).
            const int32_t cx = (int32_t(x) - 6) / 2, cy = (int32_t(y) - 7) / 2;
            if (int32_t(x) >= 6 && int32_t(y) >= 7 && cx < 10 && cy < 9 && kCamera[cy][cx] == '#')
                return mark;
            return fill;
        });
    };
    skins.push_back(SkinAsset{"screenshot-button",
                              kScreenshotButtonSkin,
                              "Interface Screenshot Button",
                              {camera("normal.texture", Rgb(60, 72, 82), Rgb(210, 220, 230)),
                               camera("checked.texture", Rgb(64, 108, 176), Rgb(255, 255, 255)),
                               camera("hover.texture", Rgb(88, 104, 118), Rgb(240, 244, 250))}});

    // The date picker's drop button: normal, pressed and hovered.
    auto drop = [&](const std::string& file, uint32_t fill) {
        return Paint(file, 32, 32, [=](uint32_t x, uint32_t y) {
            if (EdgeDistance(x, y, 32, 32) < 2)
                return edge;
            // A triangle pointing down, rows 12..19.
            const int32_t row = 19 - int32_t(y);
            if (row >= 0 && row <= 7 && int32_t(x) >= 16 - row - 1 && int32_t(x) <= 15 + row)
                return Rgb(220, 228, 236);
            return fill;
        });
    };
    skins.push_back(SkinAsset{"date-picker",
                              KUID(-1, 6360, 127),
                              "Interface Date Picker Button",
                              {drop("normal.texture", Rgb(72, 86, 104)), drop("pressed.texture", Rgb(48, 58, 72)),
                               drop("hover.texture", Rgb(96, 114, 136))}});

    // The mini map's controls: round buttons on a clear ground, a light sign on
    // a dark disc. The scroll arrow points up; the map turns it for the other ways.
    auto disc = [&](const std::string& file, uint32_t side, uint32_t fill, const std::function<bool(int32_t, int32_t)>& sign) {
        return Paint(file, side, side, [=](uint32_t x, uint32_t y) {
            const float c = float(side) / 2.0f, dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r > c - 0.5f)
                return 0x00000000u;
            if (r > c - 2.5f)
                return edge;
            return sign(int32_t(x), int32_t(y)) ? Rgb(236, 240, 244) : fill;
        });
    };
    const auto upArrow = [](int32_t x, int32_t y) {
        // The head, rows 7..16 widening from the tip at 15.5, and the shaft below it.
        const int32_t half = y - 7;
        return (y >= 7 && y <= 16 && x >= 15 - half && x <= 16 + half) || (y > 16 && y <= 24 && x >= 13 && x <= 18);
    };
    skins.push_back(SkinAsset{"map-scroll",
                              KUID(-1, kMapScrollSkin, 127),
                              "Interface Map Scroll Button",
                              {disc("normal.texture", 32, Rgb(52, 66, 80), upArrow),
                               disc("highlighted.texture", 32, Rgb(84, 104, 124), upArrow)}});
    const auto minus = [](int32_t x, int32_t y) { return x >= 8 && x <= 23 && y >= 14 && y <= 17; };
    skins.push_back(SkinAsset{"map-zoom-in",
                              KUID(-1, kMapZoomInSkin, 127),
                              "Interface Map Zoom In Button",
                              {disc("normal.texture", 32, Rgb(52, 66, 80),
                                    [=](int32_t x, int32_t y) { return minus(x, y) || minus(y, x); })}});
    skins.push_back(SkinAsset{"map-zoom-out",
                              KUID(-1, kMapZoomOutSkin, 127),
                              "Interface Map Zoom Out Button",
                              {disc("normal.texture", 32, Rgb(52, 66, 80), minus)}});
    // The map's options button: three lines on a framed square.
    auto lines = [&](const std::string& file, uint32_t fill) {
        return Paint(file, 16, 16, [=](uint32_t x, uint32_t y) {
            if (EdgeDistance(x, y, 16, 16) == 0)
                return edge;
            if (x >= 3 && x <= 12 && (y == 4 || y == 5 || y == 7 || y == 8 || y == 10 || y == 11))
                return Rgb(236, 240, 244);
            return fill;
        });
    };
    skins.push_back(SkinAsset{"map-options",
                              KUID(-1, kMapOptionsSkin, 127),
                              "Interface Map Options Button",
                              {lines("normal.texture", Rgb(52, 66, 80)), lines("highlighted.texture", Rgb(84, 104, 124))}});

    // The driver bar: its tab, an entry's background, the placeholder of no
    // selected driver (a grey head and shoulders) and the alert mark.
    {
        SkinAsset a{"driver-bar", kDriverBarSkin, "Interface Driver Bar", {}};
        a.pictures.push_back(Panel("tab.texture", 64, 128, {edge, Rgb(96, 118, 132)}, Rgb(38, 54, 64)));
        a.pictures.push_back(Paint("entry.texture", 128, 64, [=](uint32_t x, uint32_t y) {
            const uint32_t d = EdgeDistance(x, y, 128, 64);
            return d == 0 ? 0xC01C2028u : d == 1 ? 0xC060768Au : 0xA0263640u;
        }));
        a.pictures.push_back(Paint("placeholder.texture", 64, 64, [=](uint32_t x, uint32_t y) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            const float hx = (fx - 32.0f) / 12.0f, hy = (fy - 26.0f) / 14.0f;
            const float sx = (fx - 32.0f) / 24.0f, sy = (fy - 66.0f) / 16.0f;
            if (hx * hx + hy * hy <= 1.0f || sx * sx + sy * sy <= 1.0f)
                return Rgb(120, 130, 140);
            return Rgb(44, 52, 60);
        }));
        a.pictures.push_back(Paint("alert.texture", 32, 32, [=](uint32_t x, uint32_t y) {
            // A yellow triangle, its tip at the top, with a dark mark down its middle.
            const int32_t ix = int32_t(x), iy = int32_t(y);
            const int32_t half = (iy - 3) / 2;
            if (iy < 3 || iy > 28 || ix < 16 - half - 1 || ix > 15 + half)
                return 0x00000000u;
            if ((ix == 15 || ix == 16) && ((iy >= 11 && iy <= 21) || (iy >= 24 && iy <= 25)))
                return Rgb(30, 30, 30);
            return Rgb(246, 196, 40);
        }));
        skins.push_back(std::move(a));
    }

    // The driver bar's scroll buttons (stretched over the bar's 72 by 24):
    // an arrow up on a panel; the down button turns it over. Sides of a
    // power of two, as the texture compiler takes them.
    auto scroll = [&](const std::string& file, uint32_t fill) {
        return Paint(file, 64, 32, [=](uint32_t x, uint32_t y) {
            const uint32_t d = EdgeDistance(x, y, 64, 32);
            if (d == 0)
                return edge;
            if (d == 1)
                return Rgb(96, 118, 132);
            // The arrow: rows 8..23, widening from its tip at the top.
            const int32_t row = int32_t(y) - 8, dx = std::abs(int32_t(x) * 2 + 1 - 64);
            if (row >= 0 && row < 16 && dx <= 2 * row + 2)
                return Rgb(236, 240, 244);
            return fill;
        });
    };
    skins.push_back(SkinAsset{"driver-bar-scroll",
                              KUID(-1, kDriverBarScrollSkin, 127),
                              "Interface Driver Bar Scroll Button",
                              {scroll("normal.texture", Rgb(38, 54, 64)), scroll("highlighted.texture", Rgb(64, 84, 98))}});

    // The driver order bar: its atlas (the bar's end caps, the add mark of
    // the gap after the last order and the flash of a new order, where the
    // bar takes them) and the repeat mark. The caps' fill is the bar's own
    // translucent black; their rims are opaque.
    {
        SkinAsset a{"order-bar", kOrderBarSkin, "Interface Driver Order Bar", {}};
        const uint32_t rim = Rgb(150, 164, 186), fill = 0x6F000000u;
        a.pictures.push_back(Paint("atlas.texture", 128, 128, [=](uint32_t x, uint32_t y) {
            // The caps: 0..64 and 64..128 across, rows 50..126; each rimmed on its outer end, top and bottom.
            if (y >= 50 && y < 126) {
                const bool leftCap = x < 64;
                const uint32_t outer = leftCap ? x : 127 - x;
                if (outer < 3 || y < 53 || y >= 123)
                    return rim;
                return fill;
            }
            // The add mark (68..96 across, rows 2..18): a plus.
            if (x >= 68 && x < 96 && y >= 2 && y < 18) {
                const bool across = y >= 8 && y < 12 && x >= 70 && x < 94;
                const bool down = x >= 80 && x < 84 && y >= 2 && y < 18;
                return across || down ? Rgb(236, 240, 244) : 0x00000000u;
            }
            // The flash (4..36 across, rows 2..18): a white diamond.
            if (x >= 4 && x < 36 && y >= 2 && y < 18) {
                const int32_t dx = std::abs(int32_t(x) - 20), dy = std::abs(int32_t(y) - 10);
                return dx / 2 + dy <= 8 ? Rgb(255, 255, 255) : 0x00000000u;
            }
            return 0x00000000u;
        }));
        // Two arrows round a ring: the order list starts again.
        a.pictures.push_back(Paint("repeat.texture", 32, 32, [=](uint32_t x, uint32_t y) {
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const bool ring = r >= 8.0f && r <= 12.0f && !(std::fabs(dy) < 2.5f && dx > 0.0f);
            // The head where the ring opens on the right, pointing down.
            const int32_t ix = int32_t(x), iy = int32_t(y), half = 20 - iy;
            const bool head = iy >= 13 && iy <= 20 && ix >= 26 - half && ix <= 26 + half;
            return ring || head ? Rgb(236, 240, 244) : 0x00000000u;
        }));
        skins.push_back(std::move(a));
    }
    // The upload spinner: the ring between radii 20 and 30 of the picture's
    // 32, white, opaque at its head (the top) and fading to clear
    // anticlockwise round the ring: the tail of a clockwise turn.
    skins.push_back(SkinAsset{
        "upload-spinner", kUploadSpinnerSkin, "Interface Upload Spinner",
        {Paint("spinner.texture", kUploadSpinnerSide, kUploadSpinnerSide, [](uint32_t x, uint32_t y) {
            const float c = float(kUploadSpinnerSide) / 2.0f, dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < 20.0f || r > 30.0f)
                return 0x00FFFFFFu;
            // The turn behind the head, anticlockwise from the top: 0 at the head, 1 all round.
            float behind = std::atan2(-dx, -dy) / 6.2831853f;
            if (behind < 0.0f)
                behind += 1.0f;
            const auto alpha = uint32_t(std::lround(255.0f * (1.0f - behind)));
            return (alpha << 24) | 0x00FFFFFFu;
        })}});
    // The thumbnails' placeholders: a card edged in its mark's grey, with a
    // cross from corner to corner (no picture) or three dots (reading).
    {
        constexpr uint32_t w = kThumbnailPlaceholderWidth, h = kThumbnailPlaceholderHeight;
        const auto card = [](uint32_t x, uint32_t y, bool mark) {
            return EdgeDistance(x, y, w, h) == 0 || mark ? kThumbnailPlaceholderMark : kThumbnailPlaceholderCard;
        };
        skins.push_back(SkinAsset{
            "thumbnail-placeholders", kThumbnailPlaceholderSkin, "Interface Thumbnail Placeholders",
            {Paint("missing.texture", w, h,
                   [=](uint32_t x, uint32_t y) {
                       // The diagonals of the card, two texels wide.
                       const int32_t across = int32_t(x) * int32_t(h) - int32_t(y) * int32_t(w);
                       const int32_t back = int32_t(x) * int32_t(h) + int32_t(y) * int32_t(w) - int32_t(w * h);
                       const int32_t reach = int32_t(w);
                       return card(x, y, std::abs(across) <= reach || std::abs(back) <= reach);
                   }),
             Paint("pending.texture", w, h, [=](uint32_t x, uint32_t y) {
                 bool dot = false;
                 for (int32_t cx : {20, 32, 44}) {
                     const int32_t dx = int32_t(x) - cx, dy = int32_t(y) - 32;
                     dot = dot || dx * dx + dy * dy <= 9;
                 }
                 return card(x, y, dot);
             })}});
    }
    // The gameplay menu tile's frame, stretched over the tile: entry 0 lies
    // under the page and shows round it where the frame insets the page,
    // entry 1 over it; both clear in the middle.
    skins.push_back(SkinAsset{
        "gameplay-menu-tile", kGameplayMenuTileSkin, "Interface Gameplay Menu Tile",
        {Panel("plate.texture", kGameplayMenuTileSide, kGameplayMenuTileSide, {Rgb(28, 32, 40), kGameplayMenuTilePlateRim},
               0x00000000u),
         Paint("frame.texture", kGameplayMenuTileSide, kGameplayMenuTileSide, [](uint32_t x, uint32_t y) {
             return EdgeDistance(x, y, kGameplayMenuTileSide, kGameplayMenuTileSide) == 0 ? kGameplayMenuTileRim
                                                                                           : 0x00000000u;
         })}});
    // The script-exception notice's button: an exclamation mark, normal,
    // checked (held), hovered (and the flash's dark half) and the flash's lit half.
    auto notice = [&](const std::string& file, uint32_t fill, uint32_t mark) {
        return Paint(file, kExceptionNoticeSide, kExceptionNoticeSide, [=](uint32_t x, uint32_t y) {
            if (EdgeDistance(x, y, kExceptionNoticeSide, kExceptionNoticeSide) < 2)
                return edge;
            return ExceptionNoticeMarkAt(x, y) ? mark : fill;
        });
    };
    skins.push_back(SkinAsset{"exception-notice",
                              kExceptionNoticeSkin,
                              "Interface Script Exception Notice",
                              {notice("normal.texture", Rgb(60, 72, 82), kExceptionNoticeMark),
                               notice("checked.texture", Rgb(64, 108, 176), Rgb(255, 255, 255)),
                               notice("hover.texture", Rgb(88, 104, 118), kExceptionNoticeMark),
                               notice("flash.texture", kExceptionNoticeMark, Rgb(40, 24, 16))}});
    // The time-of-day clock, drawn over its 160 by 160 element: the hand
    // (pointing up, turned to its time), a disc inside the hour ticks, and
    // the round markers of the day's colour keyframes on the rim.
    {
        constexpr uint32_t kSide = 128, kMarker = 16;
        const auto disc = [](int32_t x, int32_t y, float cx, float cy) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            return std::sqrt(dx * dx + dy * dy);
        };
        const auto marker = [&](const std::string& file, uint32_t fill, uint32_t rim) {
            return Paint(file, kMarker, kMarker, [=](uint32_t x, uint32_t y) {
                const float r = disc(int32_t(x), int32_t(y), 8.0f, 8.0f);
                return r <= 5.0f ? fill : r <= 7.0f ? rim : 0x00000000u;
            });
        };
        skins.push_back(SkinAsset{
            "clock",
            KUID(-1, kClockSkin, 127),
            "Interface Clock",
            {// 128 texels span the element's 160: the hand reaches 25 of its units from the centre.
             Paint("hand.texture", kSide, kSide,
                   [=](uint32_t x, uint32_t y) {
                       return x >= 62 && x <= 65 && y >= 44 && y <= 68 ? Rgb(226, 232, 238) : 0x00000000u;
                   }),
             Paint("face.texture", kSide, kSide,
                   [=](uint32_t x, uint32_t y) {
                       const float r = disc(int32_t(x), int32_t(y), 64.0f, 64.0f);
                       return r <= 20.0f ? Rgb(52, 64, 80) : r <= 21.0f ? Rgb(96, 114, 136) : 0x00000000u;
                   }),
             marker("marker.texture", Rgb(226, 178, 64), Rgb(28, 32, 40)),
             marker("selected.texture", Rgb(255, 255, 255), Rgb(64, 108, 176))}});
    }
    // The route editor's tool buttons.
    for (SkinAsset& icon : EditorToolIconAssets())
        skins.push_back(std::move(icon));
    // The driving overlay's navigation-point icons.
    skins.push_back(NavigationIconAsset());
    // The route editor's compass and spline-point markers.
    skins.push_back(WorldMarkerAsset());
    // A world's loading screen.
    for (SkinAsset& picture : LoadingScreenAssets())
        skins.push_back(std::move(picture));
    return skins;
}

std::vector<uint8_t> TextureBytes(const SkinPicture& picture)
{
    texturefile::TextureImage image;
    image.version = 6;
    image.width = picture.width;
    image.height = picture.height;
    image.mipCount = 1;
    image.format = texturefile::kFormatRGBA;
    std::vector<uint8_t> texels;
    texels.reserve(picture.texels.size() * 4);
    uint64_t sums[4] = {0, 0, 0, 0};
    bool opaque = true;
    for (uint32_t t : picture.texels) {
        // Blue, green, red, alpha: the word's bytes from the lowest.
        for (int32_t i = 0; i < 4; ++i)
            texels.push_back(uint8_t(t >> (8 * i)));
        sums[0] += (t >> 16) & 0xFF;
        sums[1] += (t >> 8) & 0xFF;
        sums[2] += t & 0xFF;
        sums[3] += t >> 24;
        opaque = opaque && (t >> 24) == 0xFF;
    }
    const uint64_t n = std::max<uint64_t>(1, picture.texels.size());
    for (int32_t i = 0; i < 4; ++i)
        image.averageColour[i] = uint8_t(sums[i] / n);
    image.alphaKind = opaque ? 1 : 3;
    image.images.push_back(std::move(texels));
    return texturefile::WriteTextureFile(image);
}

// An uncompressed 32-bit picture, its rows from the bottom up.
std::vector<uint8_t> TgaBytes(const SkinPicture& picture)
{
    const auto w = uint16_t(picture.width), h = uint16_t(picture.height);
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 8};
    for (uint32_t y = picture.height; y-- > 0;)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint32_t t = picture.texels[size_t(y) * picture.width + x];
            tga.push_back(uint8_t(t));
            tga.push_back(uint8_t(t >> 8));
            tga.push_back(uint8_t(t >> 16));
            tga.push_back(uint8_t(t >> 24));
        }
    return tga;
}

std::string ConfigText(const SkinAsset& skin)
{
    std::string text = "kuid " + std::string(skin.kuid.ToString().TextOrEmpty()) + "\n";
    text += "kind \"texture-group\"\n";
    text += "username \"" + skin.name + "\"\n";
    text += "holvar-build 3.5\n";
    text += "category-class \"TX\"\n";
    text += "category-region \"New_Zealand\"\n";
    text += "category-era \"2000s\"\n";
    text += "description \"An interface skin of the installation.\"\n";
    text += "author \"Vosk\"\n";
    text += "license \"Part of the Vosk installation.\"\n";
    text += "textures\n{\n";
    for (size_t i = 0; i < skin.pictures.size(); ++i)
        text += "  " + std::to_string(i) + " \"" + skin.pictures[i].file + "\"\n";
    text += "}\n";
    return text;
}

} // namespace

const std::vector<SkinAsset>& InterfaceSkinAssets()
{
    static const std::vector<SkinAsset> skins = MakeSkins();
    return skins;
}

std::vector<SkinFile> BuildInterfaceSkins()
{
    std::vector<SkinFile> files;
    for (const SkinAsset& skin : InterfaceSkinAssets()) {
        const std::string config = ConfigText(skin);
        files.push_back(SkinFile{skin.folder + "/config.txt", std::vector<uint8_t>(config.begin(), config.end())});
        for (const SkinPicture& picture : skin.pictures) {
            files.push_back(SkinFile{skin.folder + "/" + picture.file, TextureBytes(picture)});
            // The picture's source and description beside it, as the validator asks of a compiled texture.
            const std::string stem = picture.file.substr(0, picture.file.size() - std::strlen(".texture"));
            files.push_back(SkinFile{skin.folder + "/" + stem + ".tga", TgaBytes(picture)});
            const std::string description =
                "primary=" + stem + ".tga\r\nalpha=" + stem + ".tga\r\ncompression=none\r\n";
            files.push_back(SkinFile{skin.folder + "/" + picture.file + ".txt",
                                     std::vector<uint8_t>(description.begin(), description.end())});
        }
    }
    return files;
}

bool WriteInterfaceSkins(const std::string& folder, std::string& error)
{
    return generatedfiles::WriteGeneratedFiles(folder, BuildInterfaceSkins(), error);
}

} // namespace interfaceskins
