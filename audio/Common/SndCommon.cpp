// The audio library's helpers.
#include "audio/Common/SndCommon.h"

#include <cmath>
#include <cstring>

namespace KAV {

// Supplies the audio code's basic tools: ring links, clamping, a random generator, string
// routines, and conversions between integer pitch or level units and linear factors. The ring
// functions only rewire pointers and own nothing; an entry still in another ring must be removed
// before it is inserted. Conversions to the integer units truncate and saturate, so a round trip
// is approximate.
_LIST_ENTRY* InsertTailList(_LIST_ENTRY* head, _LIST_ENTRY* entry) {
    _LIST_ENTRY* last = head->Blink;
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
    return head;
}

_LIST_ENTRY* RemoveEntryList(_LIST_ENTRY* entry) {
    _LIST_ENTRY* next = entry->Flink;
    _LIST_ENTRY* prev = entry->Blink;
    // A zeroed entry that was never linked skips the rewiring and simply becomes self-linked.
    if (next && prev) {
        prev->Flink = next;
        next->Blink = prev;
    }
    entry->Flink = entry;
    entry->Blink = entry;
    return entry;
}

// Returns a reference to one of its arguments, so a result taken from temporaries must be copied
// within the same expression.
template <class T> const T& RANGE(const T& low, const T& value, const T& high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}
template <> const float& RANGE<float>(const float& low, const float& value, const float& high) {
    // NaN fails both comparisons and would otherwise pass through as the value.
    if (value < low || std::isnan(value)) return low;
    if (value > high) return high;
    return value;
}
template const short& RANGE<short>(const short&, const short&, const short&);
template const int& RANGE<int>(const int&, const int&, const int&);
template const unsigned& RANGE<unsigned>(const unsigned&, const unsigned&, const unsigned&);
template const eSpeakerMode& RANGE<eSpeakerMode>(const eSpeakerMode&, const eSpeakerMode&, const eSpeakerMode&);

std::uint32_t Util::_seed = 1;

int Util::rand() {
    _seed = _seed * 22695477u + 1u;
    // Results run from 0 to 65535; seed 1 first gives 22695478, hence 346.
    return static_cast<int>(_seed >> 16);
}

std::size_t Util::strlen(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

void Util::strcpy(char* dst, const char* src) {
    if (!dst || !src) return;
    while ((*dst++ = *src++)) {
    }
}

char Util::tolower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int Util::mstricmp(const char* a, const char* b) {
    if (!a || !b) return -1;
    for (;; ++a, ++b) {
        if (tolower(*a) != tolower(*b)) return 1;
        if (!*a) return 0;
    }
}

void* Util::memset(void* dst, int value, std::size_t size) { return std::memset(dst, value, size); }
void* Util::memcpy(void* dst, const void* src, std::size_t size) { return std::memcpy(dst, src, size); }

namespace {
short Saturate(double v) {
    // Clamped before the cast, because converting an out-of-range double to int is undefined.
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<short>(static_cast<int>(v));
}
} // namespace

short Math::RatioToPitch(float ratio) {
    if (!(ratio > 0.0f)) return -32768;
    // The factor is 4096 / ln 2, which turns a natural logarithm into 1/4096 octaves.
    return Saturate(std::trunc(static_cast<double>(std::log(ratio) * 5909.2788f)));
}

float Math::PitchToRatio(short pitch) {
    return std::pow(2.0f, static_cast<float>(pitch) * (1.0f / 4096.0f));
}

short Math::Linear2Decibels(float gain) {
    if (!(gain > 0.0f)) return -10000;
    if (gain >= 1.0f) return 0;
    // A gain of 0.5 gives -602.
    return Saturate(std::trunc(static_cast<double>(std::log10(1.0f / gain) * -2000.0f)));
}

float Math::Decibels2Linear(short level) {
    if (level >= 0) return 1.0f;
    // The floor means silence, where the power would still leave 0.00001.
    if (level <= -10000) return 0.0f;
    return std::pow(10.0f, static_cast<float>(level) * 0.0005f);
}

} // namespace KAV
