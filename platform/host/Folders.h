// The disc and development folders: console paths resolved inside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Resolves a path relative to a folder the way the console's devices named
// files: '\' and '/' both separate, a trailing ";1" version is dropped, and
// every part is matched case-insensitively against what is on disk. A part
// ".." (a path that would leave the folder) is refused. When mayCreate is
// set, a last part that does not exist yet keeps the name as given.
bool ResolveInFolder(const std::string& root, std::string_view path, std::string& out, bool mayCreate = false);

// A console device path ("cdrom0:\\GAME.DIR;1", "host0:ps2/x") resolved to a
// host path: "cdrom0:"/"cdrom:" inside the disc folder, "host0:"/"host:"
// inside the development folder. False for other devices or refused paths.
enum class Device { None, Disc, Host, Tty };
Device DeviceOf(std::string_view path, std::string_view* rest = nullptr, int* unit = nullptr);
bool ResolveDevicePath(std::string_view path, std::string& out, bool mayCreate = false);

// The names of the files directly inside a console device folder ("host0:",
// "cdrom0:\\DATA"), sorted; false when the folder does not resolve or open.
bool ListDeviceFolder(std::string_view path, std::vector<std::string>& names);

// Replaces a host file whole: the text is written to a temporary file
// beside it, which is then renamed over it, so a reader never sees half a
// file. False when it cannot be written.
bool ReplaceFileWhole(const std::string& path, const std::string& text);

} // namespace platform
