// String helpers of the render back end used to split paths.
#include "backend/DbgString.h"

const char* dbgstrchr(const char* s, char c) {
    if (!s || c == 0) return nullptr;
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

const char* dbgstrrchr(const char* s, char c) {
    if (!s || !*s) return nullptr;
    const char* p = s;
    while (*p) ++p;
    for (--p; p > s; --p)
        if (*p == c) return p;
    return nullptr;
}
