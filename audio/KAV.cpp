#include "audio/KAV.h"

namespace KAV {

bool IsLoopedSound(ISndResource* sound) {
    if (!sound) return false;
    int type = sound->GetResourceID();
    if (type == IID_ISndPrivateWave) {
        auto* wave = static_cast<ISndPrivateWave*>(sound->GetInterface(IID_ISndPrivateWave));
        return wave && wave->GetLoopLength(0) > 0;
    }
    if (type == IID_ISndPrivateWaveStream) {
        auto* stream = static_cast<ISndPrivateWaveStream*>(sound->GetInterface(IID_ISndPrivateWaveStream));
        return stream && stream->GetLoopLength(0) > 0;
    }
    return false;
}

} // namespace KAV
