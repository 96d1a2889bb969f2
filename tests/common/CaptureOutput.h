// Captures what the code under test prints on both streams: the console's
// tty0 goes to standard output, errors for the user to standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testout {

inline void Begin() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

// Standard output, then standard error.
inline std::string End() {
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    return out + err;
}

} // namespace testout
