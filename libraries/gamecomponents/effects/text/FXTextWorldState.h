#pragma once

#include "FXTextWorld.h"

#include <atomic>
#include <cstdint>

class W2WorldState;

// A world's side of its text effects: their jobs run on the world's thread,
// in posting order with the world's other jobs, and their textures count in
// the world's total of text-texture memory.
class FXTextWorldState final : public FXTextWorld
{
public:
    explicit FXTextWorldState(W2WorldState& world) : m_world(world) {}

    bool PostJob(std::function<void()> job) override;
    void AddTextTextureBytes(int64_t delta) override { m_bytes.fetch_add(delta); }
    int64_t GetTextTextureBytes() const { return m_bytes.load(); }

private:
    W2WorldState& m_world;
    std::atomic<int64_t> m_bytes{0};
};
