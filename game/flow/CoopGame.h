// The co-op campaign's game (game type 1): two players play a campaign
// level on a split screen. Over the multiplayer base it keeps the campaign's
// bookkeeping (the restart records, the gang leaders and their cuff
// markers) and its own rule for a death: a shared pool of continues brings
// the dead player back at once beside the restart point; only a death with
// no continue left ends the mission.
#pragma once

#include "game/flow/MultiPlayerGame.h"

class CoopGame : public MultiPlayerGame {
public:
    static constexpr int kGangLeaders = 5;
    // The restart records checked, the two "CoopMultiMainPlayer" players made
    // and placed, the machines installed (slot 0 the co-op flow, 1-4 one
    // co-op player machine each, its record holding the player index and
    // entity id, 5 the confirmation), the gang leaders counted for the
    // difficulty, the cuff markers made with no leader.
    CoopGame();
    ~CoopGame() override;
    // The cuff markers run, then the base frame.
    void Run(float dt) override;
    // True while the flow machine is in "normalPlay".
    bool IsPlayerInControl() const override;
    // Event 1: a continue spent and the player back at once, or with none
    // left the team-member-died flag the flow ends the mission on. Events
    // 10-12 and 15 count and mark the gang leaders as the campaign does;
    // 6 and 7 draw the cuff markers. Then the multiplayer handling.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    // The current restart point's leader matrix, 100 x slot along x (the
    // restart manager asked once); without one, the deathmatch placing.
    void PlayerReposition(int slot);

    GangLeaderList gangLeaders;
    GameHUDMarker* cuffMarkers[kGangLeaders] = {};

};
