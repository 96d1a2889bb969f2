// The engine print: the renderer, archive layer and resource manager report
// through it. Plain C linkage, so it never clashes with the game print of
// core/DbgPrint.h (a source includes one of the two headers, never both).
#pragma once

extern "C" void DbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
