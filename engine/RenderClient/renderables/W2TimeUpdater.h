#pragma once

// A per-frame updater of a world: the world calls each once a frame and
// drops one from its list when it answers false.
class W2TimeUpdater
{
public:
    virtual ~W2TimeUpdater() = default;
    virtual bool Update(float step) = 0;
};
