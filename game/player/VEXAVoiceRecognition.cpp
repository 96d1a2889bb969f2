// The voice-command layer. The speech kit is not on this host yet, so
// recognition starts without a microphone.
#include "game/player/VEXAVoiceRecognition.h"

VEXAVoiceRecognition* VEXAVoiceRecognition::singleton = nullptr;

VEXAVoiceRecognition::VEXAVoiceRecognition() {
    singleton = this;
}

VEXAVoiceRecognition::~VEXAVoiceRecognition() {
    if (singleton == this) singleton = nullptr;
}

VEXAVoiceRecognition* VEXAVoiceRecognition::GetInstance() {
    return singleton;
}

bool VEXAVoiceRecognition::Initialize(const char* titleName, int) {
    started = titleName != nullptr;
    return started;
}
