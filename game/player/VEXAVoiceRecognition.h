// The voice-command layer: speech recognition of the squad orders.
#pragma once

class VEXAVoiceRecognition {
public:
    // Makes itself the voice-command singleton.
    VEXAVoiceRecognition();
    ~VEXAVoiceRecognition();
    static VEXAVoiceRecognition* GetInstance();
    // The singleton, or null before it exists.
    static VEXAVoiceRecognition* Instance() { return singleton; }
    // Polls the recogniser once.
    void Run() { ++runs; }
    int GetRunCount() const { return runs; }
    // Starts speech recognition for the title and language.
    bool Initialize(const char* titleName, int language);

private:
    static VEXAVoiceRecognition* singleton;
    bool started = false;
    int runs = 0;
};
