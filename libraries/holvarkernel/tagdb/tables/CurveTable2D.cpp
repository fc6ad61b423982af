/*
 * Turns a container of curves into a surface over x and key. Loading fills curves and keys in
 * step, so one index serves both; evaluation picks the pair of curves around the key, evaluates
 * them at x and blends the results.
 */
#include "tables/CurveTable2D.h"

#include "containers/TagContainer.h"

#include <cmath>

void CurveTable2D::LoadFromSoup(const TagContainer& container)
{
    m_curves.clear();
    m_keys.clear();
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = container.GetTagName(i);
        const float key = CurveTable1D::NameValue(name.Text());
        if (!std::isfinite(key))
            continue; // as a point beyond a float's range
        CurveTable1D curve;
        curve.LoadFromSoup(container.GetSoup(name));
        m_curves.push_back(std::move(curve));
        m_keys.push_back(key);
    }
}

float CurveTable2D::Evaluate(float x, float key) const
{
    const size_t n = m_curves.size();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_curves[0].Evaluate(x);
    size_t i = 0;
    // Stops at n - 2 at the latest, so i + 1 stays valid. With keys 0, 10 and 20, a key of 15
    // gives i = 1 and t = 0.5; a key of 30 gives i = 1 and t = 2, which holds the last curve.
    while (i < n - 2 && key > m_keys[i + 1])
        ++i;
    const float t = (key - m_keys[i]) / (m_keys[i + 1] - m_keys[i]);
    // Two curves under one key meet it as 0/0: the first curve holds.
    if (t != t)
        return m_curves[i].Evaluate(x);
    if (t < 0.0f)
        return m_curves[i].Evaluate(x);
    if (t > 1.0f)
        return m_curves[i + 1].Evaluate(x);
    return (1.0f - t) * m_curves[i].Evaluate(x) + t * m_curves[i + 1].Evaluate(x);
}
