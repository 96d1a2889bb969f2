// The demo's sound archives: the global interface sounds ("SoundGlobals.lst")
// and the placeholders ("SoundDummy.lst"), in both layouts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/WadWriter.h"

namespace {

void AddArchive(tools::DemoBuilder& b, const std::string& name, const std::vector<tools::WadEntry>& entries) {
    tools::Bytes wad;
    std::string error;
    if (!tools::PackWad(entries, wad, error)) {
        std::fprintf(stderr, "mkdemo: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    b.AddHostFile("Brondels/ps2/" + name + ".wad", wad);
    b.AddDiscFile(name + ".wad", std::move(wad));
}

const bool registered = [] {
    tools::RegisterDemoContributor(40, "sound archives", [](tools::DemoBuilder& b) {
        AddArchive(b, "SoundGlobals.lst",
                   {{"Sfx\\Front-end\\Select.wav", tools::WriteWave(tools::ToneWave(0.1, 22050, 880.0))},
                    {"Sfx\\Front-end\\Back.wav", tools::WriteWave(tools::ToneWave(0.1, 22050, 440.0))},
                    {"Sfx\\Front-end\\Scroll.wav", tools::WriteWave(tools::ToneWave(0.05, 22050, 660.0))}});
        tools::WaveDesc placeholder = tools::ToneWave(0.25, 22050, 220.0);
        placeholder.loop = true;
        placeholder.loopLength = static_cast<std::uint32_t>(placeholder.samples.size());
        AddArchive(b, "SoundDummy.lst",
                   {{"default.wav", tools::WriteWave(placeholder)}, {"generic.xbr", tools::WriteReverb()}});
    });
    return true;
}();

} // namespace
