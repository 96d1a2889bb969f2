// The engine print: the renderer, archive layer and resource manager report
// through it. The console's build gave it the game print's name with plain C
// linkage; here it has a name of its own, so the two are never confused (a
// source may include both headers).
#pragma once

extern "C" void EngineDbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
