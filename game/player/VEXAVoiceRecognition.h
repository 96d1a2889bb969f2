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
    // Least forms until the speech kit is on this host: recognition is
    // counted, no headset is ever available and no command activates.
    void StartRecognition(int player) {
        (void)player;
        ++recognitionsStarted;
    }
    bool IsDeviceAvailable(int port) const {
        (void)port;
        return false;
    }
    bool ActivateCommand(int player, int command) {
        (void)player;
        (void)command;
        return false;
    }
    void RefreshCommandList(int port) { (void)port; }
    // The command the layer holds for a player (-1 none): none is ever
    // recognised here, so it answers what LatestCommand holds (tests set it).
    int GetLatestCommand(int player) const {
        (void)player;
        return LatestCommand;
    }
    int LatestCommand = -1;
    int GetRecognitionsStarted() const { return recognitionsStarted; }

private:
    static VEXAVoiceRecognition* singleton;
    bool started = false;
    int runs = 0;
    int recognitionsStarted = 0;
};
