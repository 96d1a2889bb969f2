// Host settings: the BRONDELS_* environment variables, read once.
#include "platform/host/Settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef BRONDELS_DEFAULT_DISC
#define BRONDELS_DEFAULT_DISC "demo/disc"
#endif
#ifndef BRONDELS_DEFAULT_HOST
#define BRONDELS_DEFAULT_HOST "demo/host"
#endif

namespace platform {
namespace {

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

Settings Read() {
    Settings s;
    s.discDir = Env("BRONDELS_DISC", BRONDELS_DEFAULT_DISC);
    s.hostDir = Env("BRONDELS_HOST", BRONDELS_DEFAULT_HOST);
    s.cardsDir = Env("BRONDELS_CARDS", BRONDELS_DEFAULT_DISC "/../cards");
    s.padScript = Env("BRONDELS_PADS", "");
    std::string frames = Env("BRONDELS_FRAMES", "");
    if (!frames.empty()) {
        char* end = nullptr;
        long long n = std::strtoll(frames.c_str(), &end, 10);
        s.frameLimit = (end && *end == '\0' && n >= 0) ? n : -1;
    }
    s.trayOpen = Env("BRONDELS_TRAY", "closed") == "open";
    s.pace = Env("BRONDELS_PACE", "on") != "off";
    std::string boot = Env("BRONDELS_BOOT", "");
    if (boot == "disc" || boot == "host") {
        s.bootForced = true;
        s.boot = boot == "disc" ? BootMode::Disc : BootMode::Host;
    }
    std::string snapshot = Env("BRONDELS_SNAPSHOT", "");
    if (!snapshot.empty() && !ParseFrameRanges(snapshot, s.snapshotFrames)) {
        std::fprintf(stderr, "BRONDELS_SNAPSHOT: \"%s\" is not a list of frames N or ranges N-M\n",
                     snapshot.c_str());
        std::exit(1);
    }
    s.snapshotDir = Env("BRONDELS_SNAPSHOT_DIR", "snapshots");
    std::string window = Env("BRONDELS_WINDOW", "");
    if (!window.empty()) {
        if (window.size() != 1 || window[0] < '1' || window[0] > '4') {
            std::fprintf(stderr, "BRONDELS_WINDOW: '%s' is not a window scale from 1 to 4\n", window.c_str());
            std::exit(1);
        }
        s.window = window[0] - '0';
    }
    // Channels: comma-separated words of letters and digits.
    std::string trace = Env("BRONDELS_TRACE", "");
    for (std::size_t pos = 0; !trace.empty() && pos <= trace.size();) {
        std::size_t comma = trace.find(',', pos);
        std::string c = trace.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        bool good = !c.empty();
        for (char ch : c) good = good && (std::isalnum(static_cast<unsigned char>(ch)) != 0);
        if (!good) {
            std::fprintf(stderr, "BRONDELS_TRACE: '%s' is not a comma-separated list of channels\n", trace.c_str());
            std::exit(1);
        }
        s.trace.push_back(c);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return s;
}

Settings& Storage() {
    static Settings settings = Read();
    return settings;
}

} // namespace

Settings& GetSettings() { return Storage(); }

void ReloadSettings() { Storage() = Read(); }

bool TraceOn(const char* channel) {
    if (!channel) return false;
    for (const std::string& c : Storage().trace)
        if (c == channel) return true;
    return false;
}

bool ParseFrameRanges(const std::string& text, std::vector<std::pair<long long, long long>>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t dash = item.find('-');
        auto number = [](const std::string& t, long long& v) {
            if (t.empty() || t.size() > 15) return false;
            for (char c : t)
                if (c < '0' || c > '9') return false;
            v = std::atoll(t.c_str());
            return v >= 1;
        };
        long long a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!number(item, a)) return false;
            b = a;
        } else if (!number(item.substr(0, dash), a) || !number(item.substr(dash + 1), b) || b < a) {
            return false;
        }
        out.emplace_back(a, b);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !out.empty();
}

bool SnapshotWanted(long long frame) {
    for (const auto& [a, b] : GetSettings().snapshotFrames)
        if (frame >= a && frame <= b) return true;
    return false;
}

} // namespace platform
