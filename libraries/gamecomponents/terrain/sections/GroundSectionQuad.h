#pragma once

#include "sections/GroundGridSection.h"

// A section with a 5 m grid: 148 x 148 vertices from -10 to 725 m. Its
// record is the classic one with 21904 vertex records; along a classic
// neighbour only every second border vertex meets one of the neighbour's.
class GroundSectionQuad : public GroundGridSection
{
public:
    static constexpr int kSide = 148;
    static constexpr int kVertexCount = kSide * kSide;
    static constexpr float kSpacing = 5.0f;

    GroundSectionQuad(Ground& ground, uint32_t cellWord)
        : GroundGridSection(ground, cellWord, kSide, kSpacing, "GroundSectionQuad")
    {
    }

    uint32_t GetTypeTag() const override { return kTagQuad; }

protected:
    bool AreaHoleFits(int width, int depth) const override;
    bool HoleCovers(const GroundHole& hole, int col, int row) const override;
    void DeriveAreaHoleLocked(GroundHole& hole) override;
    bool DerivePortalHoleLocked(GroundHole& hole) override;
    bool CopiesVertex(GroundGridSection& target, int col, int row) override;
    bool WallTowards(const GSECTION* neighbour) const override { return neighbour == nullptr; }
    void StitchNeighbours() override;
    bool AreasOfOwnCellOnly() const override { return false; }
};
