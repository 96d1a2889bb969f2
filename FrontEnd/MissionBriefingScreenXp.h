// The mission briefing: a timed slide show of maps, pictures and a model
// over a box of text that scrolls by itself, with the mission's recorded
// speeches played one after another.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/Screens.h"

namespace Vorn {
class IRenderable;
}
namespace KAV {
class ISndEmitter;
class ISndResource;
class ISndVoice;
} // namespace KAV

// One slide of a briefing record (76 bytes).
struct BriefingSlide {
    char name[48];
    std::int32_t kind;
    float p[6];
};

// A mission's briefing record (768 bytes).
struct BriefingRecord {
    std::uint8_t stage;
    std::uint8_t paragraphs;
    std::uint8_t paragraphs2;
    std::uint8_t security;
    std::uint32_t label;
    BriefingSlide slides[10];
};
static_assert(sizeof(BriefingSlide) == 76 && sizeof(BriefingRecord) == 768);

class MissionBriefingScreen : public LinkScreen {
public:
    MissionBriefingScreen();
    ~MissionBriefingScreen() override;
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void UpPressed(unsigned char player) override;
    void DownPressed(unsigned char player) override;
    void PrintLinks() override;

    void DrawImage(signed char slide, std::uint32_t colour, float x, float y, float width, float height, float fadesOut);
    void DrawMap(signed char slide, signed char kind);
    void FlashingRedCirlce(signed char slide, float x, float y, bool label, unsigned char mission, signed char kind);
    float CalcZoom(signed char slide);
    void UpdateTimer(signed char slide);
    void PlaySpeech();
    bool SpeechFinished(signed char);
    void StopSpeech();
    void CreateModel(float scale, float y, const char* name);

    // The record and speech names of the mission in play.
    const BriefingRecord& Record() const;
    const char* SpeechName(int index) const;
    int Mission() const;

    std::uint8_t Revealed = 0;
    std::uint8_t SpeechIndex = 0;
    std::uint8_t TextFinished = 0;
    std::uint8_t ScrollStopped = 0;
    std::uint8_t MapShown = 1;
    std::uint8_t ModelCreated = 0;
    std::uint8_t SpeechStarted = 0;
    float TextScroll = 20.0f;
    float PulseAngle = 0.0f;

    static std::uint32_t timer[10];
    static std::uint32_t FadeDowntimer[10];
    static std::uint8_t ImageDisplayed[10];

private:
    void DestroyModel();
    bool PadConnected() const;
    kEnumScreen EquipmentScreen() const;
    Vorn::IRenderable* model_ = nullptr;
    MathLib::Matrix modelMatrix_;
    KAV::ISndEmitter* emitter_ = nullptr;
    KAV::ISndResource* speech_ = nullptr;
    KAV::ISndVoice* voice_ = nullptr;
};

extern const BriefingRecord* CampaignMissionInfo;    // 22 records
extern const BriefingRecord* CooperativeMissionInfo; // 10 records
extern const char (*CampaignSpeechWavs)[5][64];      // 22 missions
extern const char (*CooperativeSpeechWavs)[5][64];   // 10 missions
extern const std::uint32_t (*FullMissionBriefingTextEntries)[10];
extern const std::uint32_t (*CoopMissionBriefingTextEntries)[10];
extern const char SecurityShaders[5][32];
extern const float OtherTargets[4][2];
