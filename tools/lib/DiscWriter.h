// Writer of the disc's single archive: "GAME.DIR" (count, then 72-byte
// entries {file name[32], directory[32], size, offset}) and "GAME.WAD" (the
// files concatenated at 2,048-byte aligned offsets).
#pragma once

#include <map>
#include <string>

#include "tools/lib/DemoBuilder.h"

namespace tools {

// files: path inside the disc ('/' separated) -> contents. File names and
// directories are at most 31 characters; false with a message otherwise.
bool BuildDiscArchive(const std::map<std::string, Bytes>& files, Bytes& dir, Bytes& wad, std::string& error);

} // namespace tools
