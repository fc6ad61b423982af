#pragma once

#include "persistence/W2TrackFiles.h"

// The world's track files through its cell and its object layers (made by
// TrackWorldMembers): "mapfile.trk" / "profile.trk" and "mapfile.lyr" /
// "profile.lyr". Install it where the world's services are installed.
class TrackWorldFiles : public W2TrackFiles
{
public:
    bool LoadTrack(W2WorldState& world, CXStream& stream, uint32_t mask) override;
    void SaveTrack(W2WorldState& world, CXStream& stream, uint32_t mask) override;
    void DeleteTrack(W2WorldState& world, uint32_t mask) override;
    void BuildMissingGraphLines(W2WorldState& world) override;
    bool SetStretchLayer(W2WorldState& world, uint32_t id, uint8_t layer) override;
    void CollectDependencies(W2WorldState& world, KUIDSet& set, uint32_t mask) override;
    bool LoadLayers(W2WorldState& world, CXStream* stream, int kind) override;
    bool SaveLayers(W2WorldState& world, CXStream& stream, int kind) override;
    void ClearLayers(W2WorldState& world, int kind) override;
};
