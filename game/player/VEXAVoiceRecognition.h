// The voice-command layer: speech recognition of the squad orders.
#pragma once

class VEXAVoiceRecognition {
public:
    // Makes itself the voice-command singleton.
    VEXAVoiceRecognition();
    ~VEXAVoiceRecognition();
    static VEXAVoiceRecognition* GetInstance();
    // Starts speech recognition for the title and language.
    bool Initialize(const char* titleName, int language);

private:
    static VEXAVoiceRecognition* singleton;
    bool started = false;
};
