// The game-data frame count as base-object tests see it.
#pragma once

#include <functional>

#include "backend/gamedata.h"

namespace testframe {

// A base object's reset stamps the frame it happens in as its drawn frame,
// so "drawn last frame" is asked one frame on: an object never drawn since
// is then not drawn last frame, whatever frame earlier tests left counted.
inline bool DrawnLastFrameOneFrameOn(const std::function<bool()>& ask) {
    if (!GameData) return ask();
    const auto saved = GameData->mFrameCount;
    GameData->mFrameCount = saved + 1;
    const bool drawn = ask();
    GameData->mFrameCount = saved;
    return drawn;
}

} // namespace testframe
