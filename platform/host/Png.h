// PNG output of the host (pictures of the display, snapshots).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Writes an 8-bit RGBA picture (4 bytes a pixel, row after row). Returns
// false with a message on standard error when the file cannot be written.
bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height);

} // namespace platform
