#pragma once

#include "graph/TrackCircuitBlock.h"
#include "state/W2WorldMembers.h"

#include <map>
#include <string>

class W2WorldState;
class WorldCel;

// The registry of a world's track circuit blocks, by name. It does not own
// them: the detectors of a block hold its references, and a block leaves the
// registry when its last reference goes. The world makes it before its cell
// and deletes it last; it has no per-frame work.
//
// World thread only; no lock.
class TrackCircuitBlockManager : public W2WorldMember
{
public:
    TrackCircuitBlockManager(W2WorldState* world, WorldCel* cel, TrackCircuitSink* sink);
    // Forgets the blocks; those still held no longer reach the registry.
    ~TrackCircuitBlockManager() override;
    TrackCircuitBlockManager(const TrackCircuitBlockManager&) = delete;
    TrackCircuitBlockManager& operator=(const TrackCircuitBlockManager&) = delete;

    void Call(W2MemberCall, float, int32_t) override {}

    W2WorldState* GetWorld() const { return m_world; }
    WorldCel* GetCel() const { return m_cel; }
    // The cell the blocks walk (the world makes its cell after the registry).
    void SetCel(WorldCel* cel);

    // Null for an empty name; else the block of that name with one more
    // reference, made when there is none.
    TrackCircuitBlockRef GetOrCreateBlock(const std::string& name);
    TrackCircuitBlock* FindBlock(const std::string& name) const;
    void RemoveName(const std::string& name);
    // The block of that name; every block, in name order, for an empty name.
    void RebuildBlocks(const std::string& name);
    size_t CountBlocks() const { return m_blocks.size(); }

private:
    W2WorldState* m_world;
    WorldCel* m_cel;
    TrackCircuitSink* m_sink;
    std::map<std::string, TrackCircuitBlock*> m_blocks;
};
