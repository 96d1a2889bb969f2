// The audio library's small helpers: intrusive doubly linked rings, a clamp
// template, a private random generator, string helpers, and the conversions
// between the library's units (pitch in 1/4096 octave, levels in millibels,
// linear gains).
#pragma once

#include <cstddef>
#include <cstdint>

namespace KAV {

// A ring link. A list head is an entry whose links point to itself when the
// list is empty; members embed one and are found from it by their offset.
struct _LIST_ENTRY {
    _LIST_ENTRY* Flink;
    _LIST_ENTRY* Blink;
};

inline void InitializeListHead(_LIST_ENTRY* head) {
    head->Flink = head;
    head->Blink = head;
}
inline bool IsListEmpty(const _LIST_ENTRY* head) { return head->Flink == head; }
// Links the entry before the head (the list's end); returns the head.
_LIST_ENTRY* InsertTailList(_LIST_ENTRY* head, _LIST_ENTRY* entry);
// Unlinks the entry and leaves it self-linked, so removing it again does
// nothing; returns the entry.
_LIST_ENTRY* RemoveEntryList(_LIST_ENTRY* entry);

// The object holding a link: CONTAINING_RECORD(link, Class, member).
template <class T> T* ContainingRecord(_LIST_ENTRY* link, std::size_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offset);
}
#define KAV_CONTAINING_RECORD(link, Class, member) \
    ::KAV::ContainingRecord<Class>((link), offsetof(Class, member))

enum eSpeakerMode : int {
    SPEAKER_MONO = 0,
    SPEAKER_STEREO = 1,
    SPEAKER_HEADPHONES = 2,
    SPEAKER_SURROUND = 3,
    SPEAKER_51 = 4,
};

// The low bound when the value is below it (for floats also when the value
// is not a number), the high bound when above it, else the value.
template <class T> const T& RANGE(const T& low, const T& value, const T& high);
template <> const float& RANGE<float>(const float& low, const float& value, const float& high);
extern template const short& RANGE<short>(const short&, const short&, const short&);
extern template const int& RANGE<int>(const int&, const int&, const int&);
extern template const unsigned& RANGE<unsigned>(const unsigned&, const unsigned&, const unsigned&);
extern template const eSpeakerMode& RANGE<eSpeakerMode>(const eSpeakerMode&, const eSpeakerMode&,
                                                        const eSpeakerMode&);

namespace Platform {
constexpr int HARDWARE_RATE = 48000;
constexpr int MINIMUM_RATE = 0;
constexpr int MAXIMUM_RATE = 100000;
constexpr int MINIMUM_ATTENUATION = -10000;
constexpr int MAXIMUM_ATTENUATION = 0;
} // namespace Platform

class Util {
public:
    static std::uint32_t _seed;
    static void srand(std::uint32_t seed) { _seed = seed; }
    // seed = seed x 22,695,477 + 1; the high 16 bits.
    static int rand();
    static std::size_t strlen(const char* s);
    static void strcpy(char* dst, const char* src);
    static char tolower(char c);
    // -1 when either is null; 0 when equal without regard to ASCII case; 1
    // for any difference (no order).
    static int mstricmp(const char* a, const char* b);
    static void* memset(void* dst, int value, std::size_t size);
    static void* memcpy(void* dst, const void* src, std::size_t size);
};

class Math {
public:
    // log2(ratio) x 4096 toward zero; -32768 for a ratio at or below 0 (or
    // not a number), the 16-bit range's ends beyond it.
    static short RatioToPitch(float ratio);
    static float PitchToRatio(short pitch);
    // 2000 x log10(gain) toward zero; -10000 for a gain at or below 0, 0 at
    // 1.0 and above; -32768 where the level would leave the 16-bit range.
    static short Linear2Decibels(float gain);
    static float Decibels2Linear(short level);
};

} // namespace KAV
