/*
 * Fits the shared grid section to a 10 m grid: the constructor hands side and spacing to the base
 * class, and the overrides supply this grid's own rules for holes, vertex copying and border
 * walls.
 */
#pragma once

#include "sections/GroundGridSection.h"

// A section with a 10 m grid: 76 x 76 vertices from -20 to 730 m.
class GroundSectionClassic : public GroundGridSection
{
public:
    static constexpr int kSide = 76;
    static constexpr int kVertexCount = kSide * kSide;
    static constexpr float kSpacing = 10.0f;

    GroundSectionClassic(Ground& ground, uint32_t cellWord)
        : GroundGridSection(ground, cellWord, kSide, kSpacing, "GroundSectionClassic")
    {
    }

    uint32_t GetTypeTag() const override { return kTagClassic; }

protected:
    bool AreaHoleFits(int width, int depth) const override;
    bool HoleCovers(const GroundHole& hole, int col, int row) const override;
    void DeriveAreaHoleLocked(GroundHole& hole) override;
    bool DerivePortalHoleLocked(GroundHole& hole) override;
    bool CopiesVertex(GroundGridSection& target, int col, int row) override
    {
        return IsAloneIn(target, col, row);
    }
    // A neighbour that exists but is not loaded counts as absent here, while GroundSectionQuad
    // walls only towards a null one. The null test must stay first, since IsLoaded is called
    // through the pointer.
    bool WallTowards(const GSECTION* neighbour) const override { return neighbour == nullptr || !neighbour->IsLoaded(); }
    bool AreasOfOwnCellOnly() const override { return true; }
    void BeforePortalMoveLocked(GroundHole& hole) override;
};
