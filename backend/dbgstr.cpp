// The back end's string search helpers.
#include "backend/dbgstr.h"

#include <cstring>

// Both searches scan forwards once; the last-occurrence one compares before testing for the end,
// so it can match the terminator.
const char* dbgstrchr(const char* s, char c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

const char* dbgstrrchr(const char* s, char c) {
    if (!*s) return nullptr;
    const char* last = nullptr;
    for (const char* p = s;; ++p) {
        if (*p == c) last = p;
        if (!*p) break;
    }
    return last;
}
