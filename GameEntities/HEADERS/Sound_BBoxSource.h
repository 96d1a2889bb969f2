// The region sound source: binds two looping ambient sounds to a box round
// itself in the world's ambient sound manager, which plays them while the
// listener is inside and starts the source's enter and leave scripts as the
// listener crosses the box. Its flag events are taken up only while the
// listener is inside.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/EntityLibs/SpawnData.h"
#include "Components/MathLib/MathLib"
#include "audio/KAV.h"

class Sound_BBoxSource : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    int MyAmountOfEditableSounds() const override { return 2; }
    KAV::ISndResource* MySoundResource(int i) const override;
    // A due flag event is taken (and so used up) without running while the
    // listener is outside; inside it is armed as for any sentient.
    bool FlagScriptEventInitHandler(int event, int priority) override;
    void Despatch(int state, bool isTrigger) override;
    // Said by the ambient sound manager as the listener crosses the box.
    void RegionCrossed(bool entered);

    MathLib::Vec3f halfExtents{0, 0, 0};
    KAV::ISndResource* sound1 = nullptr;
    effect link1{0, -1};
    KAV::ISndResource* sound2 = nullptr;
    effect link2{0, -1};
    MathLib::BBox3 region{};
    int enterEvent = -1; // entry 1's map event: started when the listener enters
    int leaveEvent = -1; // entry 2's: started when it leaves
    int inside = 0;      // 1 while the listener is inside (the manager writes it)
    // The flag events (below 32) whose taking outside has been traced since
    // they were last armed: a due repeatable event is taken every frame.
    unsigned outsideTraced = 0;

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<Sound_BBoxSource> Sound_BBoxSourceFactoryBase;
