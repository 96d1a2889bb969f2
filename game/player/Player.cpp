#include "game/player/Player.h"

#include "game/flow/Game.h"

constinit EntityFactoryOf<ENTITYVEXAMainPlayer> MainplayerFactoryBase{"Mainplayer", "ENTITYVEXAMainPlayer", 0x1b7bf5c8,
                                                                      0};

ENTITYVEXAPlayer::~ENTITYVEXAPlayer() {
    LeaveSlot();
}

void ENTITYVEXAPlayer::FromMap(PersistData* record, int index) {
    ENTITYsentient::FromMap(record, index);
}

void ENTITYVEXAPlayer::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    if (playerSlot == -1) playerSlot = Game::RegisterPlayer(id);
}

void ENTITYVEXAPlayer::LeaveSlot() {
    if (playerSlot != -1) Game::UnregisterPlayer(id);
    playerSlot = -1;
}

void ENTITYVEXAPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    LeaveSlot();
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

MathLib::Vec3f ENTITYVEXAPlayer::GetHeadPos() const {
    MathLib::Vec3f p = matrix.row[3].Xyz();
    p.y += 165.0f;
    return p;
}

MathLib::Vec3f ENTITYVEXAPlayer::GetHeadDirection() const {
    return matrix.row[2].Xyz();
}

int ENTITYVEXAPlayer::Init() {
    return 1;
}

int ENTITYVEXAPlayer::Stand() {
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ENTITYVEXAPlayer::Despatch(int state, bool isTrigger) {
    static int (ENTITYVEXAPlayer::*const kStates[])() = {
        &ENTITYVEXAPlayer::FlagScriptScheduleManager, &ENTITYVEXAPlayer::RunScript,
        &ENTITYVEXAPlayer::FlagScriptExecutionManager, &ENTITYVEXAPlayer::Init, &ENTITYVEXAPlayer::Stand};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
