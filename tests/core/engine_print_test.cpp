// The engine print goes through vprintf (this file sees only the engine
// print's declaration, as the engine's own sources do).
#include <gtest/gtest.h>

#include <cstdio>

#include "core/EnginePrint.h"

TEST(EnginePrint, FormatsToStandardOutput) {
    ::testing::internal::CaptureStdout();
    EngineDbgPrint("engine %s %d\n", "print", 3);
    std::fflush(stdout);
    EXPECT_EQ("engine print 3\n", ::testing::internal::GetCapturedStdout());
}
