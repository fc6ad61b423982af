/*
 * Works out how far a node can be seen and how visible its rectangle is from a viewer.
 * ComputeSpatialReach turns class, draw distance and detail level into metres and a behind flag,
 * the two values ComputeVisibilityFactor takes as its last arguments. Distances are measured in 20
 * m grid units, so metres are converted before they are compared.
 */
#include "spatial/SpatialVisibility.h"

#include <algorithm>
#include <cmath>

namespace SpatialVisibilityLocal
{
// Shares of the draw distance per detail level: factor 1 .. factor 4.
constexpr float kFactors[4][4] = {
    {0.2f, 0.2f, 0.2f, 0.05f},
    {0.5f, 0.4f, 0.3f, 0.15f},
    {0.75f, 0.6f, 0.4f, 0.4f},
    {0.9f, 0.6f, 0.5f, 0.4f},
};

double GridOf(int16_t cell, float offset) { return double(cell) * 36.0 + double(offset) / 20.0; }

int64_t AxisGap(int64_t value, int32_t low, int32_t high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}
} // namespace SpatialVisibilityLocal

SpatialReach ComputeSpatialReach(bool isContainer, uint8_t visibilityClass, float drawDistance, int32_t sceneryDetail)
{
    using namespace SpatialVisibilityLocal;
    // The detail level picks the row and the class the column: draw distance 2000, detail 1 and
    // class 2 give 2000 x 0.4 = 800 m.
    const float* factor = kFactors[std::clamp(sceneryDetail, 0, 3)];
    if (isContainer || visibilityClass == 0)
        return {drawDistance, false};
    switch (visibilityClass) {
    case 2:
        return {drawDistance * factor[1], true};
    case 3:
    case 6:
        return {drawDistance * factor[3], true};
    case 4:
        return {15000.0f, false};
    case 5:
        return {drawDistance * factor[0], true};
    default: // 1, and 7 and above
        return {drawDistance * factor[2], true};
    }
}

float ComputeVisibilityFactor(const SpatialCullView& view, const SpatialRect& rect, float reachMetres, bool behindTest)
{
    using namespace SpatialVisibilityLocal;
    // Written as a negated comparison so that NaN also ends here; it also keeps the division by
    // the reach below from meeting zero.
    if (!(reachMetres > 0.0f))
        return 0.0f;
    if (behindTest && !view.noDirection) {
        const double aheadX = GridOf(view.ahead.cellX, view.ahead.x);
        const double aheadY = GridOf(view.ahead.cellY, view.ahead.y);
        const double nearX = std::clamp(aheadX, double(rect.minX), double(rect.maxX));
        const double nearY = std::clamp(aheadY, double(rect.minY), double(rect.maxY));
        const double toX = nearX - GridOf(view.position.cellX, view.position.x);
        const double toY = nearY - GridOf(view.position.cellY, view.position.y);
        // The rectangle's point nearest to the point ahead decides, so a large rectangle reaching
        // from behind the viewer to in front of him is kept.
        if (toX * view.direction.x + toY * view.direction.y <= 0.0)
            return -1.0f;
    }
    const double dx = double(AxisGap(view.gridX, rect.minX, rect.maxX));
    const double dy = double(AxisGap(view.gridY, rect.minY, rect.maxY));
    const double d = std::sqrt(dx * dx + dy * dy);
    // A reach of 2000 m is 100 grid units: a gap of 25 gives 0.75, and 150 or more gives -0.5.
    const double t = 1.0 - d / (double(reachMetres) * 0.05);
    return float(std::max(t, -0.5));
}
