// The back end's string search helpers.
#include "backend/dbgstr.h"

#include <cstring>

const char* dbgstrchr(const char* s, char c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

const char* dbgstrrchr(const char* s, char c) {
    for (const char* p = s + std::strlen(s); p > s; --p)
        if (*p == c) return p;
    return nullptr;
}
