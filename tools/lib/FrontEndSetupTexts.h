// The English texts of the front end's set-up screens: the match set-up
// (the game type carousel with its team question and sides, the match
// options), the TV and sound screen's row descriptions, the language
// carousel's names, the co-op loadout's controller options, the voice
// recognition screen's words and the co-op missions' names. Where a
// screen's table holds the ids, each is written under its entry there.
#pragma once

#include <vector>

#include "tools/lib/TextWriter.h"

namespace tools {

const std::vector<TextEntry>& DemoSetupTexts();

} // namespace tools
