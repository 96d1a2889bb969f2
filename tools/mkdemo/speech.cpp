// The speech kit's archive "ps2voicerec.lst.wad" in both layouts, its
// dictionary cut from the speech package's CMU dictionary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/SpeechWriter.h"

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(46, "speech", [](tools::DemoBuilder& b) {
        tools::Bytes wad;
        std::string error;
        if (!tools::WriteSpeechArchive(BRONDELS_SPEECH_DICT, wad, error)) {
            std::fprintf(stderr, "mkdemo: ps2voicerec.lst: %s\n", error.c_str());
            std::exit(1);
        }
        b.AddHostFile("Brondels/ps2/ps2voicerec.lst.wad", wad);
        b.AddDiscFile("ps2voicerec.lst.wad", std::move(wad));
    });
    return true;
}();

} // namespace
