// The front end's data on the demo disc: its list archive's package (the
// background, controller and skin pictures, the 3D logo as a mesh model and
// the menu music), the memory-card icon resource and the English texts of
// the front-end screens.
#pragma once

#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/TextWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// The name the logo model is created by.
constexpr const char* kFrontEndLogoModel = "WEAPONS\\FrontEnd\\VEXA-Logo.AMF";
constexpr const char* kFrontEndMusic = "music\\vexa test 1 ps2.wav";

// "FrontEnd.LST.qib": the pictures under their shader names
// ("clouds.shader", "grid.shader", "vexa_group1.shader", "cities.shader",
// "controller.shader", "sound_bar.shader", "SKIN1.SHADER" .. "SKIN16.SHADER"),
// the logo model and a 4-second tone as the music; `more` adds a stage's
// own pictures.
Bytes WriteFrontEndPackage(void (*more)(QibWriter&) = nullptr);
// The archive's entries: one small shader description per picture.
std::vector<WadEntry> FrontEndArchiveEntries();
// "FRONTENDGUI\icon.bin" in "DialogueFonts.LST": a 4-byte length, then the
// save icon's bytes (our own picture, copied unchanged onto the cards).
Bytes FrontEndIconBin();
// The front-end screens' texts (the "frontend" level text file).
const std::vector<TextEntry>& DemoFrontEndTexts();

} // namespace tools
