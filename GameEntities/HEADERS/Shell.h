// A spent cartridge case ejected by a player's weapon on each shot: it
// starts at an ejection bone of its firer, flies off with a kick under
// gravity and friction, may bounce once with a clink (one shell in two),
// stops at its next hit and leaves the world one second later. Its model
// follows the calibre of the weapon that fired it.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Operatable.h"

namespace KAV {
class ISndResource;
}

class Shell : public ENTITYprojectile {
public:
    static constexpr const char* kSounds[3] = {"Sfx\\Weapons\\Shellcase01.wav", "Sfx\\Weapons\\Shellcase02.wav",
                                               "Sfx\\Weapons\\Shellcase03.wav"};

    ~Shell() override;
    // After the placement: INT weapon type, VECTOR kick velocity, INT start bone.
    void FromSpawn(int parentId, SpawnData* block) override;
    // The record's instance data: a header, int weapon type, vector kick, int start bone.
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void UpdatePosition() override;
    // The frame's movement ray (see the Algorithms of the class): returns zero.
    MathLib::Vec3f BasicCollision() override;
    void Despatch(int state, bool isTrigger) override;
    // The shell type of the weapon type (0 pistol, 1 assault, 2 shotgun,
    // -1 none), set once.
    virtual int GetShellType();
    // The model of a shell type, null for none.
    static const char* ModelFor(int shellType);
    // The bounce of a movement d off a surface of unit normal n: mirrored
    // and scaled by 0.3; zero for a movement of 0.001 or less.
    static MathLib::Vec3f BounceOf(const MathLib::Vec3f& d, const MathLib::Vec3f& n);

    int Init();
    int MainLoop();
    int STOP();
    int PathTrace();

    int weaponType = 0;
    MathLib::Vec3f kickVelocity{0, 0, 0};
    int startBone = -1;
    int shellType = -1;
    unsigned char bounce = 0;
    KAV::ISndResource* sounds[3] = {nullptr, nullptr, nullptr};
    std::vector<MathLib::Vec3f> path;
    int bounces = 0; // for the trace and the tests
};

extern EntityFactoryOf<Shell> ShellFactoryBase;
