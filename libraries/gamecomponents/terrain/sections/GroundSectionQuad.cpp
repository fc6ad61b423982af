#include "sections/GroundSectionQuad.h"

#include "ground/Ground.h"

#include <mutex>
#include <shared_mutex>

void GroundSectionQuad::StitchNeighbours()
{
    // Neighbours in the order W, E, S, N, SW, SE, NE, NW.
    static constexpr int kOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::unique_lock<std::shared_mutex> hold(m_lock);
    if (!HasBlockLocked())
        return;
    bool coarser[8] = {};
    {
        std::shared_lock<std::shared_mutex> list(m_ground.SectionListLock());
        for (int n = 0; n < 8; ++n) {
            const GSECTION* s = m_ground.FindByCellListLocked(
                PackedCellKey(int16_t(CellX() + kOffsets[n][0]), int16_t(CellY() + kOffsets[n][1])));
            coarser[n] = s != nullptr && s != this && s->IsLoaded() && s->GetTypeTag() != kTagQuad;
        }
    }
    enum { W, E, S, N, SW, SE, NE, NW };
    // Strip: first vertex, step along a line, step to the next line.
    struct Strip
    {
        bool wanted;
        int col, row, stepCol, stepRow, nextCol, nextRow;
    };
    const Strip strips[4] = {
        {coarser[SW] || coarser[S] || coarser[SE], 0, 0, 1, 0, 0, 1},
        {coarser[SE] || coarser[E] || coarser[NE], kSide - 1, 0, 0, 1, -1, 0},
        {coarser[NE] || coarser[N] || coarser[NW], 0, kSide - 1, 1, 0, 0, -1},
        {coarser[NW] || coarser[W] || coarser[SW], 0, 0, 0, 1, 1, 0},
    };
    std::unique_lock<std::shared_mutex> ring(m_ground.VertexRingLock());
    for (const Strip& strip : strips) {
        if (!strip.wanted)
            continue;
        for (int line = 0; line < 7; ++line) {
            const int c0 = strip.col + line * strip.nextCol;
            const int r0 = strip.row + line * strip.nextRow;
            for (int i = 1; i + 1 < kSide; ++i) {
                GVERTEX& v = VertexLocked(c0 + i * strip.stepCol, r0 + i * strip.stepRow);
                const GVERTEX& before = VertexLocked(c0 + (i - 1) * strip.stepCol, r0 + (i - 1) * strip.stepRow);
                const GVERTEX& after = VertexLocked(c0 + (i + 1) * strip.stepCol, r0 + (i + 1) * strip.stepRow);
                if (v.IsAlone() && !before.IsAlone() && !after.IsAlone()) {
                    // Derived from the neighbours, so it leaves the section unmodified.
                    v.SetHeight((before.height + after.height) * 0.5f);
                }
            }
        }
    }
}

bool GroundSectionQuad::CopiesVertex(GroundGridSection& target, int col, int row)
{
    // The section's own square; its east and north borders keep what a
    // loaded neighbour holds there, but for two corners.
    if (col < 2 || row < 2 || col > kSide - 2 || row > kSide - 2)
        return false;
    const int last = kSide - 2;
    if (IsAloneIn(target, col, row) || (col != last && row != last))
        return true;
    if (col == 2 && row == last)
        return IsAloneIn(target, 5, last);
    if (col == last && row == 2)
        return IsAloneIn(target, last, 5);
    return false;
}
