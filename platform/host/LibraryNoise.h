// What the media libraries print while a device starts. SDL's back ends
// (ALSA, the Wayland client) write straight to standard error while they
// look for a sound card or a display; where none is found the program
// already says, in one line of its own, that it goes on without the device,
// and their lines only bury that one.
#pragma once

#include <string>

namespace platform {

// Catches what is written to standard error (file descriptor 2) from its
// making until End. Where the catch cannot be set up (no temporary file,
// no descriptor to spare) nothing is caught and End does nothing.
class LibraryNoise {
public:
    LibraryNoise();
    ~LibraryNoise(); // End(true, ...) when End was not called
    LibraryNoise(const LibraryNoise&) = delete;
    LibraryNoise& operator=(const LibraryNoise&) = delete;

    // Stops catching. With `shown` (the device started) what was caught goes
    // to standard error as it came; without, it is kept off the terminal and
    // printed only on the trace channel `channel`, each line as
    // "CHANNEL: library: LINE".
    void End(bool shown, const char* channel);

    // What was caught so far by End (for tests).
    const std::string& Caught() const { return caught_; }

private:
    int saved_ = -1;
    int file_ = -1;
    bool ended_ = false;
    std::string caught_;
};

} // namespace platform
