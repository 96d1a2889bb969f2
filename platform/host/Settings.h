// Host settings: the BRONDELS_* environment variables, read once.
#pragma once

#include <string>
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
    std::string audioOut;  // BRONDELS_AUDIO_OUT: WAV file of the sound output ("" = none)
    bool bootForced = false;   // BRONDELS_BOOT given
    BootMode boot = BootMode::Disc;
    std::vector<std::string> trace; // BRONDELS_TRACE: channels printed on tty0
    // BRONDELS_SESSION_FRAMES: frames the run had counted before a hand-off
    // started this program (set by the hand-off itself).
    long long sessionFrames = 0;
    int window = 0;            // BRONDELS_WINDOW: window scale 1-4 (0 = no window)
};

// The settings of this process: read from the environment on first use.
Settings& GetSettings();

// Re-reads the environment (tests change variables and reload).
void ReloadSettings();

// True when BRONDELS_TRACE names the channel.
bool TraceOn(const char* channel);

} // namespace platform
