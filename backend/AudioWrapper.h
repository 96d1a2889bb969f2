// The back end's side of sound packages: sounds found in an opened resource
// archive are handed to the audio library and registered by name.
#pragma once

namespace Vorn {
class IWad;
}

class AudioWrapper {
public:
    // Registers each ".wav" and ".xbr" entry of the archive with the audio
    // engine under its normalised name, once; nothing without an engine.
    static void AddCatalogResources(Vorn::IWad* wad);
    // True for names the audio library reads (".wav", ".xbr", any case).
    static bool IsSoundName(const char* name);
};
