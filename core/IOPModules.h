// Hardware reset at start-up and the I/O-processor modules.
#pragma once

void ResetHardware();
void IOPLoadModules();
int LoadModule(const char* name);
void GetModulePath(char* path, const char* name); // path: 256 bytes

namespace IOPModules {
constexpr int kPathSize = 256;
constexpr int kModuleCount = 10;
extern const char* const kModules[kModuleCount];
} // namespace IOPModules
