// The level's music player: owns a "Music" emitter and a music control
// table, and plays or stops the table's named controls on that emitter when
// level scripts change the music (the world hands the play-music-track
// command to the registered manager).
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "audio/KAV.h"

class Sound_MusicManager : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    int MyAmountOfEditableSounds() const override { return 2; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void Despatch(int state, bool isTrigger) override;

    virtual void ChangeMusicTrack(const char* track);
    // A null name stops everything on the music emitter.
    virtual void StopMusic(const char* track);
    virtual void SetEventWeight(float weight) { eventWeight = weight; }

    KAV::ISndResource* firstSound = nullptr; // kept for the editor, never played
    KAV::ISndResource* musicTable = nullptr;
    KAV::ISndEmitter* emitter = nullptr;
    float eventWeight = 0.0f;

private:
    // The music table's control interface when the manager can play.
    KAV::ISndCtrlParam* Controls(const char* why);
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<Sound_MusicManager> Sound_MusicManagerFactoryBase;
