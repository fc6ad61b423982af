#include "tables/CurveTable1D.h"

#include "containers/TagContainer.h"

#include <cmath>
#include <cstdlib>

float CurveTable1D::NameValue(const char* name)
{
    return name ? float(std::strtod(name, nullptr)) : 0.0f;
}

void CurveTable1D::LoadFromSoup(const TagContainer& container)
{
    m_points.clear();
    const uint64_t count = container.GetTagCount();
    m_points.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = container.GetTagName(i);
        const Point point{NameValue(name.Text()), container.GetFloat(name, 0.0f)};
        // A number beyond a float's range (or none at all) is no point of the
        // curve: infinite, it ran on into every quantity drawn from the curve,
        // and as 0 times infinity into a number that is not one.
        if (std::isfinite(point.x) && std::isfinite(point.y))
            m_points.push_back(point);
    }
}

float CurveTable1D::Evaluate(float x) const
{
    const size_t n = m_points.size();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_points[0].y;
    size_t i = 0;
    while (i < n - 2 && x > m_points[i + 1].x)
        ++i;
    const Point& a = m_points[i];
    const Point& b = m_points[i + 1];
    const float t = (x - a.x) / (b.x - a.x);
    // Two points at one x (a table typed twice) meet their x as 0/0: the first point holds.
    if (t != t)
        return a.y;
    if (t < 0.0f)
        return a.y;
    if (t > 1.0f)
        return b.y;
    return (1.0f - t) * a.y + t * b.y;
}
