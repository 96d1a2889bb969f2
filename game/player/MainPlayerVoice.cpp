// The squad leader's voice orders. Until the voice-command layer is built
// the leader hears no command: the look evaluation's voice step does
// nothing and the latest command is none.
#include "game/player/MainPlayer.h"

void ENTITYVEXAMainPlayer::OrdersVoiceRecognitionUpdate() {}

int ENTITYVEXAMainPlayer::GetLatestVoiceCommand() const {
    return -1;
}

void ENTITYVEXAMainPlayer::ClearLatestVoiceCommand() {}
