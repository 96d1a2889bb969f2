// The back end's string search helpers, used to split paths.
#pragma once

// First occurrence of c in s, or null; the terminating zero is never found.
const char* dbgstrchr(const char* s, char c);
// Last occurrence of c in s, the first character included; null when absent
// or s is empty. The zero character of a non-empty string is its terminator.
const char* dbgstrrchr(const char* s, char c);

inline char* dbgstrchr(char* s, char c) {
    return const_cast<char*>(dbgstrchr(static_cast<const char*>(s), c));
}
inline char* dbgstrrchr(char* s, char c) {
    return const_cast<char*>(dbgstrrchr(static_cast<const char*>(s), c));
}
