// Spoken lines over the squad's radio, on the "Speaker" group.
#pragma once

#include <vector>

#include "world/WorldManagers.h"

class RadioManager : public IRadioManager {
public:
    struct VoiceInfo {
        Speaker speaker;
        KAV::ISndVoice* voice;
        // Borrowed from the caller and may be null; it must stay valid until Run sets it or
        // WithdrawDoneFlag detaches it.
        bool* done;
    };
    ~RadioManager() override;
    bool IsSpeaking(Speaker speaker) override;
    void Speak(Speaker speaker, KAV::ISndResource* sound, bool* done, unsigned short priority) override;
    void Stop() override;
    void Run(float dt) override;
    void WithdrawDoneFlag(bool* done) override;
    const std::vector<VoiceInfo>& Lines() const { return lines; }
    KAV::ISndEmitter* GetEmitter() const { return emitter; }

private:
    // Null until Speak creates it; no line is listed before that, so Run can return early.
    KAV::ISndEmitter* emitter = nullptr;
    std::vector<VoiceInfo> lines;
};
