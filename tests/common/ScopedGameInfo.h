// A game-info store for one test: made fresh (it sets pGameInfo), and the
// store before it put back when the test's scope ends.
#pragma once

#include <memory>

#include "FrontEnd/GameInfo.h"

class ScopedGameInfo {
public:
    ScopedGameInfo() : saved_(pGameInfo), info_(std::make_unique<GameInfo>()) {}
    ~ScopedGameInfo() { pGameInfo = saved_; }
    ScopedGameInfo(const ScopedGameInfo&) = delete;
    ScopedGameInfo& operator=(const ScopedGameInfo&) = delete;
    GameInfo* operator->() { return info_.get(); }
    GameInfo& operator*() { return *info_; }
    GameInfo* get() { return info_.get(); }

private:
    GameInfo* saved_;
    std::unique_ptr<GameInfo> info_;
};
