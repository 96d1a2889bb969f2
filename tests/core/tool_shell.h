// Runs a command line through the shell for the command-line tools' tests.
#pragma once

#include <cstdio>
#include <string>

namespace testtool {

// The command's standard output; its wait status in `status`.
inline std::string Shell(const std::string& cmd, int& status) {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

} // namespace testtool
