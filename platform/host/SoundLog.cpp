// Stands in for nothing on the console: the host's log of the audio library.
#include "platform/host/SoundLog.h"

#include <cstdio>
#include <string>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"

namespace platform {

namespace {
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
// The in-memory copy is bounded so that endless runs do not grow without end.
constexpr std::size_t kMaxKept = 100000;

// The log follows the settings' path: a run that sets another path (a
// forked child boot after the process wrote to its own log, say) writes to
// its own file instead of the one opened first.
std::FILE* Output() {
    static bool opened = false;
    static std::string openedPath;
    static std::FILE* out = nullptr;
    const std::string& path = GetSettings().soundLog;
    if (opened && path == openedPath) return out;
    if (out && out != stdout) std::fclose(out);
    out = nullptr;
    opened = true;
    openedPath = path;
    if (path == "-") {
        out = stdout;
    } else if (!path.empty()) {
        // A program started by a hand-off carries on the sitting's log.
        // Close-on-exec: the program a hand-off starts opens the log again.
        out = std::fopen(path.c_str(), GetSettings().sessionFrames > 0 ? "ae" : "we");
        if (!out) ConsoleError("BRONDELS_SOUNDLOG: cannot write '%s'; no sound log\n", path.c_str());
    }
    return out;
}
} // namespace

void SoundLogWrite(const std::string& line) {
    if (Lines().size() < kMaxKept) Lines().push_back(line);
    if (std::FILE* out = Output()) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    }
}

const std::vector<std::string>& SoundLogLines() {
    return Lines();
}

void SoundLogClear() {
    Lines().clear();
}

} // namespace platform
