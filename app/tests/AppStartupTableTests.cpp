#include "startup/CXKernelModuleInit.h"

#include <gtest/gtest.h>

// The kernel's start-up table runs from static initialisers before main, in
// every program that links the kernel, whether or not its code refers to it.
TEST(AppStartupTable, KernelModuleIsReadyBeforeMain)
{
    EXPECT_TRUE(CXKernelModuleInitDone());
}
