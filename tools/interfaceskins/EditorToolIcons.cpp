/*
 * Draws the route editor's tool buttons in code, texel by texel. Tools lists the buttons in id
 * order and pairs each with a sign, a function that answers a colour for a point of a unit box,
 * built from small shape tests. EditorToolIconAssets walks that list, numbers the skins by
 * position and has Face paint each sign twice, on a normal and on a lighter ground. Face averages
 * nine samples of the sign per texel, so slanted edges blend into the button. MakeSkins in
 * InterfaceSkins.cpp appends the resulting skins to its own.
 */
#include "EditorToolIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace interfaceskins {

// Named apart from the other skins' helpers: the target builds as one unit.
namespace editorsigns {

// The top byte is set to 0xFF, so even black is non-zero and can't be mistaken for a sign's 0.
// Channels are not masked: a value over 255 would spill into its neighbour.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A sign: the colour at (u, v) of its box (0..1 across and down), 0 where the
// face shows through.
using Sign = std::function<uint32_t(float u, float v)>;

constexpr uint32_t kLight = Rgb(236, 240, 244);
constexpr uint32_t kWater = Rgb(90, 160, 235);
constexpr uint32_t kEarth = Rgb(156, 112, 70);
constexpr uint32_t kGrass = Rgb(120, 206, 110);
constexpr uint32_t kRed = Rgb(226, 84, 72);
constexpr uint32_t kRail = Rgb(206, 210, 220);
constexpr uint32_t kSleeper = Rgb(120, 84, 52);

// Both ends count as inside, so two bands that share an edge both hold on it and the test that
// comes first wins.
bool Band(float t, float from, float to) { return t >= from && t <= to; }

// A disc of radius 0.3 round (0.5, 0.62) joined to a cone with its tip at v 0.08. At v 0.62 the
// cone's half width is 0.54 * 0.55 = 0.297, nearly the disc's radius, so the outline has no
// visible step.
bool Drop(float u, float v)
{
    const float du = u - 0.5f, dv = v - 0.62f;
    return du * du + dv * dv <= 0.09f || (Band(v, 0.08f, 0.62f) && std::fabs(du) <= (v - 0.08f) * 0.55f);
}

// The rails are centred at u 0.3 and 0.7 and are 0.11 wide; only their length is up to the caller.
bool Rails(float u, float v, float top, float bottom)
{
    return Band(v, top, bottom) && (std::fabs(u - 0.3f) < 0.055f || std::fabs(u - 0.7f) < 0.055f);
}

// Rows are the centre heights of the sleepers, which are 0.1 thick. They reach past the rails on
// both sides, so callers test Rails first to keep the rails on top.
bool Sleepers(float u, float v, std::initializer_list<float> rows)
{
    for (float row : rows)
        if (std::fabs(v - row) < 0.05f && Band(u, 0.14f, 0.86f))
            return true;
    return false;
}

// The tools, in content-id order (a new one goes at the end: the ids are
// installed): the folder's last word, the name, the sign.
struct Tool
{
    const char* folder;
    const char* name;
    Sign sign;
};

// A tool's place decides its id: "raise" gets 990170, "lower" 990171. Inserting or reordering
// would move the later ids, and the range up to 990194 holds 25 tools. Within a sign the first
// test that returns lies on top.
std::vector<Tool> Tools()
{
    // The signs that use this capture it by value, because they are called after Tools has
    // returned.
    const auto ground = [](float v, float from, float to) { return Band(v, from, to) ? kEarth : 0u; };
    return {
        {"raise", "Raise",
         [=](float u, float v) {
             const float du = std::fabs(u - 0.5f);
             // An arrow head with its tip at v 0.08, about 0.41 to either side at v 0.45, where
             // the narrower shaft takes over.
             if ((Band(v, 0.08f, 0.45f) && du <= (v - 0.08f) * 1.1f) || (Band(v, 0.45f, 0.76f) && du <= 0.12f))
                 return kLight;
             return ground(v, 0.82f, 0.96f);
         }},
        {"lower", "Lower",
         [=](float u, float v) {
             const float du = std::fabs(u - 0.5f);
             if ((Band(v, 0.4f, 0.76f) && du <= (0.76f - v) * 1.1f) || (Band(v, 0.06f, 0.4f) && du <= 0.12f))
                 return kLight;
             return ground(v, 0.82f, 0.96f);
         }},
        {"level", "Level",
         [=](float u, float v) {
             if (Band(v, 0.3f, 0.42f) && Band(u, 0.06f, 0.94f))
                 return kLight;
             return ground(v, 0.56f, 0.76f);
         }},
        {"water", "Water", [](float u, float v) { return Drop(u, v) ? kWater : 0u; }},
        {"dry", "Dry",
         [](float u, float v) {
             // Tested before the drop, so the stroke crosses over the water.
             if (std::fabs(u - v) < 0.08f && Band(u, 0.08f, 0.92f))
                 return kRed;
             return Drop(u, v) ? kWater : 0u;
         }},
        {"flood", "Flood",
         [](float u, float v) {
             for (int k = 0; k < 3; ++k) {
                 // 12.566371 is 4 pi, so each line makes two full waves across the box. The
                 // centres 0.28, 0.50 and 0.72 swing by 0.06.
                 const float centre = 0.28f + 0.22f * float(k) + 0.06f * std::sin(u * 12.566371f);
                 if (std::fabs(v - centre) < 0.05f && Band(u, 0.04f, 0.96f))
                     return kWater;
             }
             return 0u;
         }},
        {"paint", "Paint",
         [](float u, float v) {
             // The handle from the top right down to the bristles, then the stroke they laid.
             const float t = std::clamp((0.8f - u) / 0.35f, 0.0f, 1.0f);
             // Between its ends hu equals u, so the distance below is the vertical gap to the
             // handle's line; past the ends t is clamped and the distance is to the end point,
             // which rounds the tips.
             const float hu = 0.8f - 0.35f * t, hv = 0.08f + 0.42f * t;
             if (std::hypot(u - hu, v - hv) < 0.07f)
                 return kEarth;
             if (std::hypot(u - 0.36f, v - 0.62f) < 0.15f || (Band(v, 0.82f, 0.93f) && Band(u, 0.06f, 0.7f)))
                 return kGrass;
             return 0u;
         }},
        {"set-texture", "Set Texture",
         [](float u, float v) {
             // Has to come before the cell numbers: the conversion to int rounds towards zero, so
             // points just left of 0.1 would otherwise count as cell 0.
             if (!Band(u, 0.1f, 0.9f) || !Band(v, 0.1f, 0.9f))
                 return 0u;
             // Four by four cells of side 0.2. At (0.35, 0.15) cu is int(1.25) = 1 and cv is
             // int(0.25) = 0; the odd sum gives earth.
             const int cu = int((u - 0.1f) / 0.2f), cv = int((v - 0.1f) / 0.2f);
             return (cu + cv) % 2 ? kEarth : kGrass;
         }},
        {"place", "Place",
         [](float u, float v) {
             const bool down = std::fabs(u - 0.5f) < 0.1f && Band(v, 0.14f, 0.86f);
             const bool across = std::fabs(v - 0.5f) < 0.1f && Band(u, 0.14f, 0.86f);
             return down || across ? kGrass : 0u;
         }},
        {"delete", "Delete",
         [](float u, float v) {
             const bool inside = Band(u, 0.14f, 0.86f) && Band(v, 0.14f, 0.86f);
             return inside && (std::fabs(u - v) < 0.09f || std::fabs(u + v - 1.0f) < 0.09f) ? kRed : 0u;
         }},
        {"move", "Move",
         [](float u, float v) {
             const float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
             const bool bars = (du < 0.06f && Band(v, 0.2f, 0.8f)) || (dv < 0.06f && Band(u, 0.2f, 0.8f));
             // A head at each end: 0.04..0.28 from the edge, widening inwards.
             const float ends = std::min({v, 1.0f - v}), sides = std::min({u, 1.0f - u});
             // Because ends is measured from the nearer edge, one test draws both the top and the
             // bottom head. At v 0.9 ends is 0.1, so the half width is 0.06 * 0.8 = 0.048.
             const bool vertical = Band(ends, 0.04f, 0.28f) && du <= (ends - 0.04f) * 0.8f;
             const bool horizontal = Band(sides, 0.04f, 0.28f) && dv <= (sides - 0.04f) * 0.8f;
             return bars || vertical || horizontal ? kLight : 0u;
         }},
        {"lay-track", "Lay Track",
         [](float u, float v) {
             if (Rails(u, v, 0.04f, 0.96f))
                 return kRail;
             return Sleepers(u, v, {0.18f, 0.39f, 0.61f, 0.82f}) ? kSleeper : 0u;
         }},
        {"flatten", "Flatten",
         [=](float u, float v) {
             if (Rails(u, v, 0.06f, 0.56f))
                 return kRail;
             if (Sleepers(u, v, {0.2f, 0.42f}))
                 return kSleeper;
             return ground(v, 0.66f, 0.86f);
         }},
        {"mark-area", "Mark Area",
         [](float u, float v) {
             // A dashed frame: the marked rectangle's edges.
             const bool inside = Band(u, 0.1f, 0.9f) && Band(v, 0.1f, 0.9f);
             // The minimum is negative outside the frame and would pass here too, so the result
             // below also needs inside.
             const bool edge = std::min({u - 0.1f, 0.9f - u, v - 0.1f, 0.9f - v}) < 0.08f;
             // Stripes along the diagonal give dashes on all four sides with one formula. On the
             // top edge at v 0.12, u 0.2 gives int(2.24) = 2, a dash, and u 0.35 gives int(3.29) =
             // 3, a gap.
             const bool dash = int((u + v) * 7.0f) % 2 == 0;
             return inside && edge && dash ? kLight : 0u;
         }},
        {"split", "Split",
         [](float u, float v) {
             // Track cut across its middle by a red bar.
             if (Band(v, 0.44f, 0.56f) && Band(u, 0.08f, 0.92f))
                 return kRed;
             // The rails stop 0.08 short of the red bar on either side, so the cut reads as a gap.
             if (Rails(u, v, 0.04f, 0.36f) || Rails(u, v, 0.64f, 0.96f))
                 return kRail;
             return Sleepers(u, v, {0.2f, 0.8f}) ? kSleeper : 0u;
         }},
        {"move-point", "Move Point",
         [](float u, float v) {
             // A track point: a red disc, with a bar of track leading off it down-left.
             const float du = u - 0.62f, dv = v - 0.38f;
             if (du * du + dv * dv <= 0.045f)
                 return kRed;
             const float along = (u - v + 1.0f) * 0.5f;
             // The bar follows the diagonal u + v = 1, on which the disc's centre also lies; u <
             // 0.5 keeps the lower left half, which ends under the disc.
             return std::fabs(u + v - 1.0f) < 0.09f && Band(along, 0.0f, 1.0f) && u < 0.5f ? kRail : 0u;
         }},
        {"delete-point", "Delete Point",
         [](float u, float v) {
             // A red cross over a point in the middle of a track.
             if (Band(u, 0.18f, 0.82f) && Band(v, 0.18f, 0.82f) &&
                 (std::fabs(u - v) < 0.07f || std::fabs(u + v - 1.0f) < 0.07f))
                 return kRed;
             if (Rails(u, v, 0.04f, 0.96f))
                 return kRail;
             return Sleepers(u, v, {0.12f, 0.88f}) ? kSleeper : 0u;
         }},
        {"separate-point", "Separate Point",
         [](float u, float v) {
             // Two red discs pulled apart on a track broken between them.
             const float du = u - 0.5f, a = v - 0.3f, b = v - 0.7f;
             if (du * du + a * a <= 0.02f || du * du + b * b <= 0.02f)
                 return kRed;
             // The discs reach about 0.02 into this gap from both sides, so they are tested before
             // it and stay whole.
             if (Band(v, 0.42f, 0.58f))
                 return 0u;
             if (Rails(u, v, 0.04f, 0.96f))
                 return kRail;
             return Sleepers(u, v, {0.12f, 0.88f}) ? kSleeper : 0u;
         }},
        {"trackside", "Place Trackside",
         [](float u, float v) {
             // A signal beside a track: a red lamp on a post at the left, the rails to its right.
             const float du = u - 0.2f, dv = v - 0.22f;
             if (du * du + dv * dv <= 0.018f)
                 return kRed;
             if (std::fabs(u - 0.2f) < 0.05f && Band(v, 0.22f, 0.92f))
                 return kLight;
             // Rails has fixed places across the box, so this track, moved right to clear the
             // post, is drawn by its own tests.
             if (Band(v, 0.04f, 0.96f) && (std::fabs(u - 0.55f) < 0.05f || std::fabs(u - 0.85f) < 0.05f))
                 return kRail;
             for (float row : {0.2f, 0.5f, 0.8f})
                 if (std::fabs(v - row) < 0.05f && Band(u, 0.45f, 0.95f))
                     return kSleeper;
             return 0u;
         }},
        {"camera", "Camera",
         [](float u, float v) {
             // A camera's body with its lens, on a post standing on the ground.
             const float du = u - 0.42f, dv = v - 0.34f;
             if (du * du + dv * dv <= 0.012f)
                 return kWater;
             if (Band(u, 0.12f, 0.72f) && Band(v, 0.16f, 0.52f))
                 return kLight;
             // The hood widens from a half height of 0.04 at the body and is cut off at 0.1 by the
             // band, from about u 0.82 on.
             if (Band(u, 0.72f, 0.9f) && Band(v, 0.24f, 0.44f) && std::fabs(v - 0.34f) <= (u - 0.72f) * 0.6f + 0.04f)
                 return kLight;
             if (std::fabs(u - 0.42f) < 0.05f && Band(v, 0.52f, 0.84f))
                 return kRail;
             return Band(v, 0.84f, 0.96f) ? kGrass : 0u;
         }},
        {"delete-section", "Delete Section",
         [](float u, float v) {
             // A red cross over a square of ground.
             const bool square = Band(u, 0.1f, 0.9f) && Band(v, 0.1f, 0.9f);
             if (square && (std::fabs(u - v) < 0.08f || std::fabs(u + v - 1.0f) < 0.08f))
                 return kRed;
             return square ? kGrass : 0u;
         }},
    };
}

// Blends each colour channel in whole numbers: num 0 gives a, num equal to den gives b. It needs
// den above 0 and num no greater than den, or the unsigned subtraction wraps. With 104 and 62 at
// 16 of 31: (104 * 15 + 62 * 16) / 31 = 82.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t num, uint32_t den)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (den - num) + cb * num) / den) << shift;
    }
    return out;
}

// The face (a bevel from top to bottom colour) with the sign over its box,
// each texel of the box the mean of 3 by 3 samples of the sign.
SkinPicture Face(const std::string& file, uint32_t top, uint32_t bottom, const Sign& sign)
{
    constexpr uint32_t w = kEditorToolIconWidth, h = kEditorToolIconHeight;
    SkinPicture p;
    p.file = file;
    p.width = w;
    p.height = h;
    p.texels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t d = std::min({x, y, w - 1 - x, h - 1 - y});
            // Two rims of one texel, then the bevel. The rims cover the first and last two rows,
            // so the blend shows from row 2 to row 29.
            uint32_t face = d == 0 ? Rgb(28, 32, 40) : d == 1 ? Rgb(150, 164, 186) : Mix(top, bottom, y, h - 1);
            // The box covers x 4 to 22 and y 3 to 28, which stays clear of the rims; behind the
            // sign there is just the bevel.
            if (x >= kSignLeft && x < kSignLeft + kSignWidth && y >= kSignTop && y < kSignTop + kSignHeight) {
                uint32_t sums[3] = {0, 0, 0};
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) {
                        // Samples sit at 1/6, 1/2 and 5/6 of the texel, so u runs from about 0.009
                        // to 0.991 and never touches the box's edge.
                        const float u = (float(x - kSignLeft) + (float(i) + 0.5f) / 3.0f) / float(kSignWidth);
                        const float v = (float(y - kSignTop) + (float(j) + 0.5f) / 3.0f) / float(kSignHeight);
                        const uint32_t c = sign(u, v);
                        // An uncovered sample counts as the face's colour, which softens the
                        // edges: with 4 of 9 samples at 236 over a face of 80 the channel becomes
                        // (944 + 400) / 9 = 149.
                        const uint32_t s = c ? c : face;
                        for (int k = 0; k < 3; ++k)
                            sums[k] += (s >> (8 * k)) & 0xFF;
                    }
                face = 0xFF000000u | ((sums[2] / 9) << 16) | ((sums[1] / 9) << 8) | (sums[0] / 9);
            }
            p.texels[size_t(y) * w + x] = face;
        }
    return p;
}

} // namespace editorsigns

std::vector<SkinAsset> EditorToolIconAssets()
{
    using namespace editorsigns;
    std::vector<SkinAsset> icons;
    // Grows by one per tool, used once for the skin and not per picture.
    int32_t id = kEditorToolIconFirst;
    for (const Tool& tool : Tools()) {
        SkinAsset a{std::string("editor-tool-") + tool.folder, KUID(-1, id++, 127),
                    std::string("Editor Tool ") + tool.name, {}};
        // The order matters: ConfigText numbers the textures by their place, so normal is 0 and
        // highlighted is 1. The names must end in ".texture", since BuildInterfaceSkins cuts off
        // that many characters to name the .tga beside it.
        a.pictures.push_back(Face("normal.texture", Rgb(104, 120, 144), Rgb(62, 72, 90), tool.sign));
        a.pictures.push_back(Face("highlighted.texture", Rgb(136, 156, 186), Rgb(84, 98, 122), tool.sign));
        icons.push_back(std::move(a));
    }
    return icons;
}

} // namespace interfaceskins
