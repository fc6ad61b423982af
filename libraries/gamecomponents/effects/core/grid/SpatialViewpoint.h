#pragma once

#include "grid/GridRect.h"
#include "grid/SpatialViewRay.h"

#include <cstdint>

// Where the spatial grid is seen from: the focus the grid is centred on,
// its square, and the view ray of the direction test. The world builds one
// every frame from its focus and camera.
class SpatialViewpoint
{
public:
    SpatialViewpoint() = default;

    // Taken as given (not normalised): an offset beyond the cell adds whole squares.
    void SetFocus(const WorldCoordinate& focus);
    SpatialViewRay& Ray() { return m_ray; }
    const SpatialViewRay& Ray() const { return m_ray; }
    const WorldCoordinate& GetFocus() const { return m_focus; }
    int32_t GetFocusColumn() const { return m_column; }
    int32_t GetFocusRow() const { return m_row; }

    // How visible the rectangle is: 1 when it holds the focus square, falling
    // linearly with its distance in squares to 0 at the view distance (metres)
    // and held at -0.5 beyond; -1 when the direction test puts it behind the
    // viewer.
    float GetFade(const GridRect& rect, float viewDistance, bool directionTest) const;

private:
    WorldCoordinate m_focus;
    int32_t m_column = 0;
    int32_t m_row = 0;
    SpatialViewRay m_ray;
};
