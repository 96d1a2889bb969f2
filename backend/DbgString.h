// String helpers of the render back end used to split paths.
#pragma once

// The first occurrence of c in s, or null; the terminator is never found.
const char* dbgstrchr(const char* s, char c);
// The last occurrence of c in s, searching back from the terminator; the
// first character of s is never examined.
const char* dbgstrrchr(const char* s, char c);
