#pragma once

#include "kuid/KUID.h"
#include "persistence/W2ServiceSlot.h"

#include <cstdint>
#include <string>
#include <vector>

class DisplayInterface;

// A car of a consist as its spec lists it.
struct TrainCarInstance
{
    KUID vehicle;
    std::string text;
    bool facing = true;
};

// What the cell lists (consists, texture grids) need of the asset layers: a
// consist's cars, what kind of asset a KUID names and whether it is usable,
// its display name, and its images drawn into a cell. The program installs
// the real services; the defaults know no assets and draw nothing.
class AssetCellServices : public W2ServiceSlot<AssetCellServices>
{
public:
    enum class Image
    {
        Texture,   // the texture asset itself
        Thumbnail, // the asset's thumbnail from the glyph cache
        Badge,     // texture 0 of <kuid:-1:6413>, the "unavailable" badge
    };
    // Where an image goes: the corners from the top left clockwise, each
    // with its texture coordinates.
    struct Quad
    {
        float x[4];
        float y[4];
        float u[4];
        float v[4];
    };

    virtual ~AssetCellServices() = default;

    // The cars of the consist asset, in order; false (no cars) when the KUID
    // names no consist. The spec's use is released before this returns.
    virtual bool GetConsistCars(const KUID&, std::vector<TrainCarInstance>&) { return false; }
    virtual bool IsTextureAsset(const KUID&) { return false; }
    // Installed, its availability bit set and none of its problem bits.
    virtual bool IsAssetUsable(const KUID&) { return false; }
    virtual std::string GetDisplayName(const KUID&) { return std::string(); }
    // The interface's size level (the texture grid's mode 3 widens at 2).
    virtual int32_t GetInterfaceSizeLevel() { return 0; }
    // Whether the image exists (a thumbnail requested at `pixels`, loaded in
    // the background or at once); it may still be loading.
    virtual bool HasImage(Image, const KUID&, int32_t /*pixels*/, bool /*background*/) { return false; }
    // Draws the image tinted by colour; false when it is not loaded (yet).
    virtual bool DrawImage(DisplayInterface&, Image, const KUID&, int32_t /*pixels*/, bool /*background*/,
                           const Quad&, const float* /*colour*/)
    {
        return false;
    }
};
