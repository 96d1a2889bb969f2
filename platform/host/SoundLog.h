// Host output of the audio library's event log (BRONDELS_SOUNDLOG): a file,
// or standard output for "-". Tests read the lines kept in memory instead.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Appends one line (no line feed) to the log and to the in-memory copy.
void SoundLogWrite(const std::string& line);
// The lines written since the last clear (tests).
const std::vector<std::string>& SoundLogLines();
void SoundLogClear();

} // namespace platform
