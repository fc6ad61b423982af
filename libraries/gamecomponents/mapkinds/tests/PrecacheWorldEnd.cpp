#include "PrecacheManager.h"

#include <gtest/gtest.h>

namespace mapkindsprecacheworld {

// The scenery kinds' specs precache as they load, which starts the precache
// world and its thread; both go before the program's static data does.
class EndThePrecacheWorld : public ::testing::Environment
{
public:
    void TearDown() override { PrecacheManager::ResetForTests(); }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EndThePrecacheWorld);

} // namespace mapkindsprecacheworld
