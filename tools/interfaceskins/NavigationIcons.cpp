#include "NavigationIcons.h"

#include <cmath>
#include <string>

namespace interfaceskins {

// Named apart from the other skins' helpers: the target builds as one unit.
namespace navigationsigns {

// Each sign as 8 rows of 8 cells, '#' the sign; drawn at two texels a cell
// from (8, 8), inside the disc.
const char* const kSigns[kNavigationIconCount][8] = {
    // 0 station: a building under its roof.
    {"...##...", "..####..", ".######.", "########", ".#.##.#.", ".#.##.#.", ".######.", "........"},
    // 1 industry: a works with its chimney.
    {"......#.", "......#.", "......#.", "#..#..#.", "##.##.#.", "########", "########", "........"},
    // 2 junction: a line that parts in two.
    {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "...##...", "...##...", "........"},
    // 3 signal: a head on its post.
    {"..####..", "..#..#..", "..####..", "..#..#..", "..####..", "...##...", "...##...", "..####.."},
    // 4 flag: a flag on its pole.
    {".######.", ".######.", ".####...", ".#......", ".#......", ".#......", ".#......", "###....."},
    // 5 star.
    {"...##...", "...##...", "########", ".######.", "..####..", ".##..##.", "##....##", "........"},
    // 6 passenger: a figure.
    {"...##...", "...##...", "..####..", ".#.##.#.", "...##...", "..#..#..", "..#..#..", "........"},
    // 7 freight: a crate.
    {"........", "########", "#..##..#", "#.#..#.#", "#.#..#.#", "#..##..#", "########", "........"},
    // 8 fuel: a drop.
    {"...##...", "...##...", "..####..", ".######.", ".######.", ".######.", "..####..", "........"},
    // 9 finish: a chequered flag.
    {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.......", "#.......", "#.......", "#......."},
};

SkinPicture Icon(int32_t n)
{
    SkinPicture p;
    p.file = "icon" + std::to_string(n) + ".texture";
    p.width = kNavigationIconSide;
    p.height = kNavigationIconSide;
    p.texels.resize(size_t(p.width) * p.height);
    const float c = float(kNavigationIconSide) / 2.0f;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint32_t texel = 0x00000000u;
            if (r <= c - 0.5f) {
                texel = r > c - 2.5f ? 0xFF1C2028u : kNavigationIconDiscs[n];
                const int32_t cx = (int32_t(x) - 8) / 2, cy = (int32_t(y) - 8) / 2;
                if (int32_t(x) >= 8 && int32_t(y) >= 8 && cx < 8 && cy < 8 && kSigns[n][cy][cx] == '#')
                    texel = kNavigationIconSign;
            }
            p.texels[size_t(y) * p.width + x] = texel;
        }
    return p;
}

} // namespace navigationsigns

SkinAsset NavigationIconAsset()
{
    SkinAsset a{"hud-nav-icons", kNavigationIconSkin, "Interface Navigation Icons", {}};
    for (int32_t n = 0; n < kNavigationIconCount; ++n)
        a.pictures.push_back(navigationsigns::Icon(n));
    return a;
}

} // namespace interfaceskins
