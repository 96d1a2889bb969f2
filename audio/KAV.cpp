/*
 * Two independent helpers that share no state: one tests waves and wave streams for a loop, the
 * other brings sound names to a single spelling.
 */
#include "audio/KAV.h"

namespace KAV {

bool IsLoopedSound(ISndResource* sound) {
    if (!sound) return false;
    const KAV::IInterface& type = sound->GetResourceID();
    if (type == IID_ISndPrivateWave) {
        auto* wave = static_cast<ISndWave*>(sound->GetInterface(IID_ISndPrivateWave));
        return wave && wave->GetLoopLength(0) > 0;
    }
    if (type == IID_ISndPrivateWaveStream) {
        auto* stream = static_cast<ISndWaveStream*>(sound->GetInterface(IID_ISndPrivateWaveStream));
        return stream && stream->GetLoopLength(0) > 0;
    }
    return false;
}

} // namespace KAV

namespace KAV {

void NormaliseSoundName(const char* in, char* out, int outSize) {
    if (!out || outSize <= 0) return;
    int n = 0;
    bool lastSlash = false;
    // Stops at outSize - 1 characters so the terminator always fits; a null name gives an empty
    // string. Two backslashes between A and B come out as one: a\b.
    for (const char* p = in ? in : ""; *p && n < outSize - 1; ++p) {
        char c = *p;
        if (c == '\\') {
            if (lastSlash) continue;
            lastSlash = true;
        } else {
            lastSlash = false;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        out[n++] = c;
    }
    out[n] = '\0';
}

} // namespace KAV
