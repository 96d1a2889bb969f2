// Host settings: the BRONDELS_* environment variables, read once.
#include "platform/host/Settings.h"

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
    s.audioOut = Env("BRONDELS_AUDIO_OUT", "");
    s.trayOpen = Env("BRONDELS_TRAY", "closed") == "open";
    s.pace = Env("BRONDELS_PACE", "on") != "off";
    std::string boot = Env("BRONDELS_BOOT", "");
    if (boot == "disc" || boot == "host") {
        s.bootForced = true;
        s.boot = boot == "disc" ? BootMode::Disc : BootMode::Host;
    }
    const std::string trace = Env("BRONDELS_TRACE", "");
    for (size_t at = 0; at <= trace.size();) {
        size_t comma = trace.find(',', at);
        if (comma == std::string::npos) comma = trace.size();
        if (comma > at) s.trace.push_back(trace.substr(at, comma - at));
        at = comma + 1;
    }
    std::string session = Env("BRONDELS_SESSION_FRAMES", "");
    if (!session.empty()) {
        char* end = nullptr;
        long long n = std::strtoll(session.c_str(), &end, 10);
        if (!end || *end != '\0' || n < 0) {
            std::fprintf(stderr, "BRONDELS_SESSION_FRAMES: '%s' is not a frame count\n", session.c_str());
            std::exit(1);
        }
        s.sessionFrames = n;
    }
    std::string window = Env("BRONDELS_WINDOW", "");
    if (!window.empty()) {
        if (window.size() != 1 || window[0] < '1' || window[0] > '4') {
            std::fprintf(stderr, "BRONDELS_WINDOW: '%s' is not a window scale from 1 to 4\n", window.c_str());
            std::exit(1);
        }
        s.window = window[0] - '0';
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

} // namespace platform
