#pragma once

#include <vector>

class TagContainer;

// A function given by sample points: tag names are the x values and tag
// values the y values, in the container's order (which must ascend in x).
// Evaluation interpolates linearly and holds the end values outside.
class CurveTable1D
{
public:
    struct Point
    {
        float x;
        float y;
    };

    void LoadFromSoup(const TagContainer& container);
    float Evaluate(float x) const;

    const std::vector<Point>& GetPoints() const { return m_points; }

    // The leading number of a tag name, 0 when it begins with none.
    static float NameValue(const char* name);

private:
    std::vector<Point> m_points;
};
