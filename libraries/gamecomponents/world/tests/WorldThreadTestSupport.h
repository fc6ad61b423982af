#pragma once

#include "index/AssetIndex.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <chrono>
#include <future>
#include <memory>

namespace worldtest {

template <typename F>
bool OnWorldThread(W2WorldState& world, F&& body)
{
    return vosktest::RunPostedJob(world, body);
}

// A headless world whose parts of its own (clock, settings, string tables,
// loader and undo history) exist once it has started.
inline std::unique_ptr<W2WorldState> StartedWorld(const char* name)
{
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString(name));
    OnWorldThread(*world, [] {});
    return world;
}

// The user settings the undo history reads, with "disable-undo" as given.
inline void UseSettings(bool disableUndo)
{
    AssetIndex::Global().StartEmptySettings();
    KOBSetSettingBool("general", "disable-undo", disableUndo);
}

} // namespace worldtest
