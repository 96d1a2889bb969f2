// The microphone's WAV reader: any bytes give samples or a message, never a
// read past the data.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/Microphone.h"
#include "tools/lib/SoundWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::int16_t> out;
    std::string error;
    platform::MicrophoneDecodeWav(data, size, out, error);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::WaveDesc mono = tools::ToneWave(0.05, 22050);
    seeds.push_back(tools::WriteWave(mono));
    tools::WaveDesc stereo = tools::ToneWave(0.05, 44100);
    stereo.channels = 2;
    seeds.push_back(tools::WriteWave(stereo));
    // A found fault: 16 KB whose rate word says 1 Hz asked for 1.9 GB of
    // 16 kHz samples; such a rate is refused now.
    tools::WaveDesc oneHertz = tools::ToneWave(0.5, 16000);
    oneHertz.rate = 1;
    seeds.push_back(tools::WriteWave(oneHertz));
}
