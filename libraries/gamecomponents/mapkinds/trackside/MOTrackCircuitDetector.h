#pragma once

#include "graph/TrackCircuitBlock.h"
#include "trackside/MOTrackside.h"

// A trackside object that belongs to the track circuit block bearing its
// name ("trackcircuitdetector" assets). It joins the block the first time
// its layer state is found visible, and follows its name, visibility and
// position from then on: renamed it changes block, hidden it leaves, moved
// it has its block walk its extent again. An empty name joins no block.
//
// World thread only; no lock.
class MOTrackCircuitDetector final : public MOTrackside, public TrackCircuitDetector
{
public:
    MOTrackCircuitDetector(MapKindWorld* world, SpecReference spec) : MOTrackside(world, std::move(spec)) {}
    ~MOTrackCircuitDetector() override;

    Trackpos GetTrackpos() const override { return MOTrackside::GetTrackpos(); }
    void UpdateLayerState() override;
    void OnNameChanged() override;
    void UpdatePlacement() override;

    void JoinBlock();
    void LeaveBlock();
    TrackCircuitBlock* GetBlock() const { return m_block.Get(); }

private:
    TrackCircuitBlockRef m_block;
};

// A trackside object that bounds track circuits ("trackcircuitinsulator"
// assets): whenever it moves, is shown or hidden, is renamed or goes, the
// block of its name walks its extent again, or every block when it has no
// name (a rename re-walks every block).
//
// World thread only; no lock.
class MOTrackCircuitInsulator final : public MOTrackside
{
public:
    MOTrackCircuitInsulator(MapKindWorld* world, SpecReference spec) : MOTrackside(world, std::move(spec)) {}
    ~MOTrackCircuitInsulator() override;

    bool IsCircuitBoundary() const override { return true; }
    void UpdateLayerState() override;
    void OnNameChanged() override;
    void UpdatePlacement() override;

private:
    void RebuildOwnBlock();
};
