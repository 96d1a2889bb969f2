// Host settings: the BRONDELS_* environment variables, read once.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class BootMode { Disc, Host };

struct Settings {
    std::string discDir;   // BRONDELS_DISC: folder behind "cdrom0:"
    std::string hostDir;   // BRONDELS_HOST: folder behind "host0:"
    std::string cardsDir;  // BRONDELS_CARDS: memory-card folder
    std::string padScript; // BRONDELS_PADS: pad script file ("" = one idle pad)
    long long frameLimit = -1; // BRONDELS_FRAMES: stop after this many frames (-1 = never)
    bool trayOpen = false;     // BRONDELS_TRAY=open
    bool pace = true;          // BRONDELS_PACE=off: frames run flat out instead of at 60 Hz
    bool bootForced = false;   // BRONDELS_BOOT given
    BootMode boot = BootMode::Disc;
    // BRONDELS_SNAPSHOT=N[,N-M...]: frames whose screen is written as PNG.
    std::vector<std::pair<long long, long long>> snapshotFrames;
    std::string snapshotDir = "snapshots"; // BRONDELS_SNAPSHOT_DIR
    int window = 0;            // BRONDELS_WINDOW: window scale 1-4 (0 = no window)
    std::vector<std::string> trace; // BRONDELS_TRACE: channels printed on tty0
};

// Parses "N[,N-M...]" (frame numbers from 1); false when it does not parse.
bool ParseFrameRanges(const std::string& text, std::vector<std::pair<long long, long long>>& out);
// Whether the screen of this frame is to be written.
bool SnapshotWanted(long long frame);

// The settings of this process: read from the environment on first use.
Settings& GetSettings();

// True when BRONDELS_TRACE names the channel.
bool TraceOn(const char* channel);

// Re-reads the environment (tests change variables and reload).
void ReloadSettings();

} // namespace platform
