#pragma once

#include "tables/CurveTable1D.h"

#include <vector>

class TagContainer;

// Curves keyed by a second parameter: each child container is one curve and
// its name the key (ascending). Evaluation interpolates between the two
// neighbouring curves and holds the end curves outside.
class CurveTable2D
{
public:
    void LoadFromSoup(const TagContainer& container);
    float Evaluate(float x, float key) const;

    const std::vector<CurveTable1D>& GetCurves() const { return m_curves; }
    const std::vector<float>& GetKeys() const { return m_keys; }

private:
    std::vector<CurveTable1D> m_curves;
    std::vector<float> m_keys;
};
