/*
 * Passes when the layer's header compiles and a desktop window exists.
 */
#include <gtest/gtest.h>

#include "platform/win32/Win32.h"

TEST(Win32Smoke, Builds) { EXPECT_NE(GetDesktopWindow(), nullptr); }
