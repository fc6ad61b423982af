#include "PrecacheManager.h"

#include <gtest/gtest.h>

namespace precacheworldenvironment {

// A test that precaches spline specs starts the precache world and its
// thread; both go before the program's static data does, or the thread
// would still be recording timings into it.
class EndThePrecacheWorld : public ::testing::Environment
{
public:
    void TearDown() override { PrecacheManager::ResetForTests(); }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EndThePrecacheWorld);

} // namespace precacheworldenvironment
