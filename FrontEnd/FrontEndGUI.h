// The front-end owner: one visit to the front end. It chooses the first
// screen, runs the chain of screens until none is left, and hands over to
// the main loop, which loads the level the game-info store describes.
#pragma once

#include <cstdint>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/FrontEndInput.h"

namespace Vorn {
class ILight;
}
namespace KAV {
class ISndEmitter;
}
class BaseScreenProcess;

class FrontEndGUI {
public:
    FrontEndGUI();
    ~FrontEndGUI();
    // Runs the whole front end until no screen is left.
    void Update();
    void Initialise(bool load);
    // Records the archive stage (0, 2-33) and sets the light.
    void LoadWAD(bool load, unsigned char stage);
    void CloseFrontEndWAD(bool stopAll);
    void Exit();
    void PlayMusic();
    void StopMusic();
    void SetLight();

    InSys::Client* clients[8] = {};
    KAV::ISndEmitter* music = nullptr;
    BaseScreenProcess* firstScreen = nullptr;
    std::uint8_t stage = 0;
    // The archive stage of the current mission, which the briefing opens
    // and the equipment screen goes back to.
    std::uint8_t missionStage = 4;

private:
    static constexpr int kNoLayer = 0x7FFFFFFF;
    int packageLayer_ = kNoLayer; // the package layer of the open stage
    Vorn::ILight* light_ = nullptr; // the front-end light, made by the first SetLight
};

extern FrontEndGUI* FrontEnd;
// Read by the mission-select screen.
extern std::uint8_t StoredMissionMode;
