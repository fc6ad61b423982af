#pragma once

#include "GameSessionWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

// Runs a body on a game world's thread and waits for it; the test fails if
// the world refuses the job or does not run it within two minutes (a bound
// for a hung world only: the body normally runs at once).
namespace gametest {

template <class Body>
void OnWorld(game::GameSessionWorld& world, Body body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    ASSERT_TRUE(world.Post([body, done](GameWorld& w) {
        body(static_cast<game::GameSessionWorld&>(w));
        done->set_value();
    }));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(120)), std::future_status::ready);
}

} // namespace gametest
