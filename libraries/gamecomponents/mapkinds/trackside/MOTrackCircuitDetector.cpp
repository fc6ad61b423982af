/*
 * Ties two kinds of track object to the blocks kept by the world's TrackCircuitBlockManager: one
 * registers itself in a block and holds a reference to it, the other holds none and has the
 * manager rebuild blocks by name.
 */
#include "trackside/MOTrackCircuitDetector.h"

#include "graph/TrackCircuitBlockManager.h"
#include "graph/TrackStretch.h"

MOTrackCircuitDetector::~MOTrackCircuitDetector()
{
    LeaveBlock();
}

void MOTrackCircuitDetector::JoinBlock()
{
    if (m_block)
        return;
    TrackCircuitBlockManager* circuits = GetMapKindWorld() ? GetMapKindWorld()->GetTrackCircuits() : nullptr;
    if (!circuits)
        return;
    m_block = circuits->GetOrCreateBlock(GetName());
    if (m_block)
        m_block->AddDetector(this);
}

void MOTrackCircuitDetector::LeaveBlock()
{
    if (!m_block)
        return;
    // The block is needed for the deregistration, so the reference is let go only afterwards.
    m_block->RemoveDetector(this);
    m_block.Reset();
}

void MOTrackCircuitDetector::UpdateLayerState()
{
    // Has to run first: the base may mark the object hidden because of its stretch's layer, and
    // IsHidden() is read next.
    MOTrackside::UpdateLayerState();
    if (IsHidden())
        LeaveBlock();
    else
        JoinBlock();
}

void MOTrackCircuitDetector::OnNameChanged()
{
    if (m_block && m_block->GetName() != GetName()) {
        LeaveBlock();
        JoinBlock();
    }
}

void MOTrackCircuitDetector::UpdatePlacement()
{
    MOTrackside::UpdatePlacement();
    if (m_block)
        m_block->Rebuild();
}

MOTrackCircuitInsulator::~MOTrackCircuitInsulator()
{
    // Out of the stretch first, so that the walks no longer stop here.
    if (TrackStretch* s = GetAttachedStretch())
        s->Detach(this);
    RebuildOwnBlock();
}

void MOTrackCircuitInsulator::RebuildOwnBlock()
{
    if (TrackCircuitBlockManager* circuits = GetMapKindWorld() ? GetMapKindWorld()->GetTrackCircuits() : nullptr)
        circuits->RebuildBlocks(GetName());
}

void MOTrackCircuitInsulator::UpdateLayerState()
{
    MOTrackside::UpdateLayerState();
    RebuildOwnBlock();
}

void MOTrackCircuitInsulator::OnNameChanged()
{
    // GetName() already gives the new name here, so the block of the old one cannot be singled
    // out.
    if (TrackCircuitBlockManager* circuits = GetMapKindWorld() ? GetMapKindWorld()->GetTrackCircuits() : nullptr)
        circuits->RebuildBlocks(std::string());
}

void MOTrackCircuitInsulator::UpdatePlacement()
{
    MOTrackside::UpdatePlacement();
    RebuildOwnBlock();
}
