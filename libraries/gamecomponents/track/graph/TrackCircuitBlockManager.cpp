/*
 * Keeps blocks findable by name through plain pointers: a request either adds a reference to a
 * known block or makes and registers a new one, and rebuilds find their blocks in the same map.
 * Blocks point back here, so a change of cell and the teardown are passed on to each of them.
 */
#include "graph/TrackCircuitBlockManager.h"

#include <vector>

TrackCircuitBlockManager::TrackCircuitBlockManager(W2WorldState* world, WorldCel* cel, TrackCircuitSink* sink)
    : m_world(world), m_cel(cel), m_sink(sink)
{
}

TrackCircuitBlockManager::~TrackCircuitBlockManager()
{
    // A block may outlive the registry; cutting its back pointer keeps it from reaching a deleted
    // object.
    for (auto& [name, block] : m_blocks)
        block->m_manager = nullptr;
}

void TrackCircuitBlockManager::SetCel(WorldCel* cel)
{
    m_cel = cel;
    for (auto& [name, block] : m_blocks)
        block->m_cel = cel;
}

TrackCircuitBlockRef TrackCircuitBlockManager::GetOrCreateBlock(const std::string& name)
{
    if (name.empty())
        return TrackCircuitBlockRef();
    if (TrackCircuitBlock* found = FindBlock(name)) {
        found->AddRef();
        return TrackCircuitBlockRef(found);
    }
    auto* block = new TrackCircuitBlock(m_cel, name, m_sink);
    block->m_manager = this;
    m_blocks.emplace(name, block);
    // The creator's reference passes to the handle as it is; an extra one here would keep the
    // block from being deleted.
    return TrackCircuitBlockRef(block);
}

TrackCircuitBlock* TrackCircuitBlockManager::FindBlock(const std::string& name) const
{
    const auto it = m_blocks.find(name);
    return it == m_blocks.end() ? nullptr : it->second;
}

void TrackCircuitBlockManager::RemoveName(const std::string& name)
{
    m_blocks.erase(name);
}

void TrackCircuitBlockManager::RebuildBlocks(const std::string& name)
{
    if (!name.empty()) {
        if (TrackCircuitBlock* block = FindBlock(name))
            block->Rebuild();
        return;
    }
    // A rebuild tells objects, which may drop detectors and so blocks:
    // walk a copy and skip the names that went meanwhile.
    std::vector<std::string> names;
    names.reserve(m_blocks.size());
    for (const auto& [n, block] : m_blocks)
        names.push_back(n);
    for (const std::string& n : names)
        if (TrackCircuitBlock* block = FindBlock(n))
            block->Rebuild();
}
