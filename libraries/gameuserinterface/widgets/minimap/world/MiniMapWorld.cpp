/*
 * Grows and clamps the map's ground boxes and gives the world interface its default text lookup.
 */
#include "world/MiniMapWorld.h"

#include "strings/InterfaceTextDB.h"

#include <algorithm>

void MiniMapBox::Extend(double x, double y)
{
    // The first point must replace the inverted default corners, or min and max would mix them in.
    if (IsEmpty()) {
        x0 = x1 = x;
        y0 = y1 = y;
        return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
}

MiniMapPoint MiniMapBox::Clamp(const MiniMapPoint& p) const
{
    if (IsEmpty())
        return p;
    return MiniMapPoint{std::clamp(p.x, x0, x1), std::clamp(p.y, y0, y1), p.z};
}

std::string MiniMapWorld::GetText(const char* key) const
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}
