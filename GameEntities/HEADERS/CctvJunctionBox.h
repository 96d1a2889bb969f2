// The hack box of a group of surveillance cameras: the tech agent hacks it
// in five seconds, and for the next sixty seconds of frame time it is not
// hackable, which blinds every camera linked to it.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

class CctvJunctionBox : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Buttons\\gen-hack-box\\gen-hack-box.amf";
    static constexpr float kBlindSeconds = 60.0f;

    ~CctvJunctionBox() override = default;
    void InitialiseEntityMembers() override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    bool IsHackable() const { return Hackable; }

    bool Hackable = false;
    // An activation taken before the base dispatch could swallow it; only
    // the Active state acts on it.
    devices::Pending Activation;

private:
    int Init();
    int Active();
    int Hacked();
    int forced = -1;
};

extern EntityFactoryOf<CctvJunctionBox> CctvJunctionBoxFactoryBase;
