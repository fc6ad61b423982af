/*
 * Callers fill three lists of stitched-mesh request ids through references; destruction hands each
 * id back to the stitcher, which must therefore still be alive. The blade sets arrive as raw
 * pointers and are owned from that call on.
 */
#include "renderables/W2AttachmentPointSplineSpec29.h"

#include "renderables/W2PointRenderableSet.h"
#include "stitching/StitchedMeshWorld.h"

W2AttachmentPointSplineSpec29::W2AttachmentPointSplineSpec29(StitchedMeshWorld* stitcher) : m_stitcher(stitcher)
{
    for (auto& list : m_requests)
        list.reserve(4);
}

W2AttachmentPointSplineSpec29::~W2AttachmentPointSplineSpec29()
{
    if (m_stitcher) {
        for (auto& list : m_requests) {
            for (uint64_t id : list)
                m_stitcher->RemoveRequest(id);
            list.clear();
        }
    }
    for (uint32_t i = 0; i < m_bladeCount; ++i) {
        // Detaching comes before the delete and inside this body, while the set and the base point
        // both still exist.
        m_bladeSets[i]->DetachFrom(*this);
        delete m_bladeSets[i];
        m_bladeSets[i] = nullptr;
    }
    m_bladeCount = 0;
}

void W2AttachmentPointSplineSpec29::AddBladeSet(W2PointRenderableSet* set)
{
    if (!set)
        return;
    if (m_bladeCount >= kMaxBladeSets) {
        // Ownership passed with the call: a set that cannot be shown goes.
        delete set;
        return;
    }
    m_bladeSets[m_bladeCount++] = set;
    set->AttachTo(*this);
}
