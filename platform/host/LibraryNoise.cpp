// Standard error caught in a temporary file while a library starts a device.
#include "platform/host/LibraryNoise.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"

namespace platform {

LibraryNoise::LibraryNoise() {
    // A file in memory rather than a pipe: a library writing more than a
    // pipe holds would block with nobody reading. The catch is the whole
    // process's standard error: a device starts on the main thread while the
    // drawing threads print nothing.
    const int file = memfd_create("brondels-stderr", MFD_CLOEXEC);
    if (file < 0) return;
    std::fflush(stderr);
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || dup2(file, 2) < 0) {
        if (saved >= 0) close(saved);
        close(file);
        return;
    }
    saved_ = saved;
    file_ = file;
}

LibraryNoise::~LibraryNoise() {
    if (!ended_) End(true, "");
}

void LibraryNoise::End(bool shown, const char* channel) {
    if (ended_) return;
    ended_ = true;
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(file_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        caught_.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    close(file_);
    file_ = -1;
    if (caught_.empty()) return;
    if (shown) {
        std::fwrite(caught_.data(), 1, caught_.size(), stderr);
        std::fflush(stderr);
        return;
    }
    if (!channel || !*channel || !TraceOn(channel)) return;
    for (std::size_t from = 0; from < caught_.size();) {
        std::size_t to = caught_.find('\n', from);
        if (to == std::string::npos) to = caught_.size();
        const std::string line = caught_.substr(from, to - from);
        ConsolePrintf(0, "%s: library: %s\n", channel, line.c_str());
        from = to + 1;
    }
}

} // namespace platform
