// The voice-command layer: turns a recognised phrase into one of the 17
// voice commands, accepts it when the command is active for the player's
// device, keeps it as the latest command for a tenth of a second and keeps
// the colours of the headset icons the HUD shows.
#pragma once

#include <cstdint>

#include "Components/EntityLibs/EntityMemory.h"
#include "game/player/PS2VoiceRec.h"

enum VoiceCommand {
    VOICE_COMPLIANCE = 0,
    VOICE_TEAM = 1,
    VOICE_TECH = 2,
    VOICE_SNIPER = 3,
    VOICE_FALLIN = 4,
    VOICE_ENTER_AND_CLEAR = 5,
    VOICE_COVER = 6,
    VOICE_TARGET = 7,
    VOICE_MOVE = 8,
    VOICE_CANCEL = 9,
    VOICE_OPEN = 10,
    VOICE_PICKLOCK = 11,
    VOICE_BREACH = 12,
    VOICE_OPERATE = 13,
    VOICE_HACK = 14,
    VOICE_RESTRAIN = 15,
    VOICE_TAKEDOWN = 16,
    NUM_VOICE_COMMANDS = 17,
};

// The commands' name text ids.
extern const unsigned int VoiceCommandNames[NUM_VOICE_COMMANDS];
// The command names as the grammar's word lists call them.
extern const char* const VoiceCommandIdentifiers[NUM_VOICE_COMMANDS];

// One command's grammar words: a count and the words' indices.
struct VoiceWordList {
    int count;
    const int* words;
};
// Phrase p (1-85) is the text id EnglishText[p]; phrases 5c+1 to 5c+5 are
// the phrasings of command c, the used ones first, the others 0.
constexpr int kVoicePhrases = 86;
constexpr int kVoiceGrammarWords = 42;
extern const unsigned int EnglishText[kVoicePhrases];
extern const VoiceWordList EnglishWordIDs[NUM_VOICE_COMMANDS];
// Per voice language {phrase texts, word lists}: all six share the English
// tables.
struct VoiceRecLanguageDataEntry {
    const unsigned int* phraseText;
    const VoiceWordList* wordLists;
};
extern const VoiceRecLanguageDataEntry VoiceRecLanguageData[6];

class VEXAVoiceRecognition : public PS2VoiceRec {
public:
    static constexpr int kDevices = 4;
    static constexpr unsigned kIconColour = 0xFF93B5DA;
    static constexpr unsigned kIconFlashColour = 0xFFFF0000;

    // Makes itself the voice-command singleton.
    VEXAVoiceRecognition();
    ~VEXAVoiceRecognition() override;
    static VEXAVoiceRecognition* GetInstance() { return ms_pVoiceRec; }
    // The singleton, or null before it exists.
    static VEXAVoiceRecognition* Instance() { return ms_pVoiceRec; }

    // Polls the recogniser once every 1/60 s of the clock, then keeps player
    // 0's latest command, listening and icons.
    void Run() override;
    void ReceiveVoiceCommand(int device, int phrase, float confidence) override;
    virtual void RefreshCommandList(int device);

    bool DeviceFromPlayer(int player, int* device);
    void StartRecognition(int player);
    int GetLatestCommand(int player);
    int GetLatestPhrase(int player);
    float GetLatestConfidence(int player);
    void ClearLatest(int player);
    bool IsLatestAgentOrder(int player);
    bool ActivateCommand(int player, int command);
    bool DeactivateCommand(int player, int command);
    void ClearCommandList(int player);
    bool GetIconColours(int player, unsigned* colour2, unsigned* colour);

    // Tests: the number of Run calls, and a device's records.
    int GetRunCount() const { return runs; }
    bool IsCommandActive(int device, int command) const {
        return device >= 0 && device < kDevices && command >= 0 && command < NUM_VOICE_COMMANDS &&
               CommandActive[device][command];
    }
    bool GetHasActiveCommands(int device) const { return device >= 0 && device < kDevices && HasActiveCommands[device]; }
    float GetIconBrightness(int device) const { return device >= 0 && device < kDevices ? IconBrightness[device] : 0.0f; }
    bool GetIconFlash(int device) const { return device >= 0 && device < kDevices && IconFlash[device]; }

    float LatestTimer[kDevices];
    int LatestCommand[kDevices];
    int LatestPhrase[kDevices];
    float LatestConfidence[kDevices];
    std::uint8_t CommandActive[kDevices][NUM_VOICE_COMMANDS];
    std::uint8_t HasActiveCommands[kDevices];
    unsigned IconColour[kDevices];
    unsigned IconColour2[kDevices];
    std::uint8_t IconFlash[kDevices];
    float IconFlashTimer[kDevices];
    float IconBrightness[kDevices];
    EntityTime LastRun;
    float RunCountdown;

private:
    void TraceActiveSet(int device);

    static VEXAVoiceRecognition* ms_pVoiceRec;
    int runs = 0;
    int tracedSet = -1;
};
