/*
 * Models a spent cartridge case that is thrown from a weapon, falls, may bounce once, lies still
 * for about a second and is removed. The spawn data give the weapon, the kick and the bone it
 * leaves from; the weapon decides the shell type and so the model. UpdatePosition first moves the
 * shell to that bone, MainLoop then applies the kick and waits, and BasicCollision ends the wait
 * by setting ENTITY_COLLIDED, after which STOP removes the shell.
 */
#include "GameEntities/HEADERS/Shell.h"

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<Shell> ShellFactoryBase{"Shell", "ENTITYprojectile", 0x3b4b1, 1};

Shell::~Shell() = default;

void Shell::FromSpawn(int parent, SpawnData* block) {
    ENTITYprojectile::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    weaponType = block->ReadSpawnBlockINT();
    kickVelocity = block->ReadSpawnBlockVECTOR();
    startBone = block->ReadSpawnBlockINT();
    // The overrun is tested once after the three reads. Kick and bone are then dropped, but the
    // weapon type is kept, so the shell can still get its model.
    if (block->ReadOverrun()) {
        DbgPrint("WARNING: Shell %d: short spawn block; no kick, no start bone\n", id);
        kickVelocity = {0, 0, 0};
        startBone = -1;
    }
}

void Shell::FromMap(PersistData* record, int mapIndex) {
    ENTITYprojectile::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    // The reads stop at the first failure, so what follows it is not filled in; the kick and the
    // bone are therefore reset together.
    const bool ok = record->ReadHeader(&header) && record->ReadIntData(&weaponType) &&
                    record->ReadVectorData(&kickVelocity) && record->ReadIntData(&startBone);
    if (!ok) {
        kickVelocity = {0, 0, 0};
        startBone = -1;
    }
}

// Works out the type from the weapon once and keeps it. Weapon 26, for example, gives type 1, the
// assault shell. An unlisted weapon leaves -1, for which ModelFor returns null and Init loads no
// model.
int Shell::GetShellType() {
    if (shellType == -1) {
        switch (weaponType) {
        case 20:
        case 21:
        case 22:
            shellType = 0;
            break;
        case 23:
        case 26:
        case 27:
        case 32:
            shellType = 1;
            break;
        case 24:
        case 25:
            shellType = 2;
            break;
        default:
            break;
        }
    }
    return shellType;
}

const char* Shell::ModelFor(int type) {
    switch (type) {
    case 0:
        return "Props\\ShellPistol.amf";
    case 1:
        return "Props\\ShellAssault.amf";
    case 2:
        return "Props\\ShellShotgun.amf";
    default:
        return nullptr;
    }
}

void Shell::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Cleared first because GetShellType keeps a value it already has; otherwise a type from an
    // earlier weapon would remain.
    shellType = -1;
    GetShellType();
    for (int i = 0; i < 3; ++i) sounds[i] = Sound_Load(kSounds[i]);
    Sound_SetRange(100.0f, 1000.0f);
    // Gives the shell an even chance of one bounce. Without a world it does not bounce.
    bounce = theWorld && theWorld->WORLDRandRange(-1.0f, 1.0f) > 0.0f ? 1 : 0;
}

void Shell::UpdatePosition() {
    if (startBone != -1) {
        // The ejection bone once; a firer or bone that is gone leaves the
        // shell where it was spawned.
        Entity* parent = EntityFromWorld(parentId);
        MathLib::Vec3f at;
        if (parent && parent->GetBoneWorldPos(startBone, at)) matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        // Cleared even when the bone was not found, so this is tried once and the shell does not
        // follow the weapon afterwards.
        startBone = -1;
    }
    ENTITYsentient::UpdatePosition();
}

// Mirrors the movement d at a surface with unit normal n and keeps 0.3 of its length. With d = (3,
// -4, 0) and n = (0, 1, 0), the length is 5, the mirrored direction is (0.6, 0.8, 0) and the
// result is (0.9, 1.2, 0).
MathLib::Vec3f Shell::BounceOf(const MathLib::Vec3f& d, const MathLib::Vec3f& n) {
    const float s = d.Magnitude();
    // Avoids dividing by a length of zero when the shell hardly moves.
    if (!(s > 0.001f)) return MathLib::Vec3f{0, 0, 0};
    const MathLib::Vec3f u = d * (1.0f / s);
    const float k = n.x * u.x + n.y * u.y + n.z * u.z;
    return (u - n * (2.0f * k)) * (0.3f * s);
}

// Casts a ray along this step's displacement. The first hit uses up the bounce if the shell has
// one; otherwise a hit marks it as collided, which MainLoop waits for.
MathLib::Vec3f Shell::BasicCollision() {
    const MathLib::Vec3f p = Position();
    const MathLib::Vec3f d = displacement;
    // One ray for every shell: the collision manager's shared ray, which
    // belongs to the manager (reset or replaced with it at a level change).
    Collision::MRayObjRec* hit = RayCast(p, p + d, 9, collisionId, 0x200000, nullptr);
    if (!hit) return MathLib::Vec3f{0, 0, 0};
    if (bounce) {
        const MathLib::Vec3f v = BounceOf(d, hit->contact.normal);
        SetNoFRIAbsVelocity(v);
        kickVelocity = v;
        // A number outside 0 to 2 falls back to the first sound, so the array is never read past
        // its end.
        const int i = theWorld ? theWorld->WORLDRandRangeInt(0, 3) : 0;
        if (sounds[i >= 0 && i < 3 ? i : 0]) Sound_Play(sounds[i >= 0 && i < 3 ? i : 0], nullptr);
        bounce = 0;
        ++bounces;
        PropsTrace("shell %d: bounces at (%.0f, %.0f, %.0f)", id, hit->contact.point.x, hit->contact.point.y,
                   hit->contact.point.z);
    } else {
        flagsA |= ENTITY_COLLIDED;
    }
    return MathLib::Vec3f{0, 0, 0};
}

int Shell::Init() {
    if (const char* model = ModelFor(shellType)) ENTITYLoadModel(model, nullptr);
    SetGravity(false);
    return 1;
}

// The kick is applied once, before the loop. Gravity was off since Init and is turned on only
// here, so the shell does not fall before it is thrown.
int Shell::MainLoop() {
    SetMass(5.0f);
    AbsAccelerateY(kickVelocity.y);
    AbsAccelerateZ(kickVelocity.z);
    AbsAccelerateX(kickVelocity.x);
    SetGravity(true);
    SetFriction(MathLib::Vec3f{0.63f, 0.5f, 0.63f}, true, true, true);
    for (;;) {
        if (flagsA & ENTITY_COLLIDED) {
            const MathLib::Vec3f at = Position();
            PropsTrace("shell %d: weapon %d type %d rests at (%.0f, %.0f, %.0f)", id, weaponType, shellType, at.x,
                       at.y, at.z);
            return 2;
        }
        const int forced = SleepInState();
        // A forced 1 is this same state. Returning it would enter the method again and repeat the
        // kick, so the loop goes on instead.
        if (forced >= 0 && forced != 1) return forced;
    }
}

int Shell::STOP() {
    float t = 0.0f;
    for (;;) {
        // Looks one frame ahead: with steps of 0.25 s the shell sleeps three times and is then
        // removed.
        if (t + WorldFrameStep() >= 1.0f) break;
        t += WorldFrameStep();
        const int forced = SleepInState();
        if (forced >= 0 && forced != 2) return forced;
    }
    RemoveMeFromWorld(true);
    return 2;
}

// Records the position each frame and draws the whole path so far. No state method here returns 3,
// so it is entered only by a forced change, and the path grows for as long as it runs.
int Shell::PathTrace() {
    for (;;) {
        path.push_back(Position());
        if (theWorld)
            for (std::size_t i = 1; i < path.size(); ++i) theWorld->DrawLine(path[i - 1], path[i], 0xffffff);
        const int forced = SleepInState();
        if (forced >= 0 && forced != 3) return forced;
    }
}

void Shell::Despatch(int state, bool isTrigger) {
    // Counting from -3, Init is 0, MainLoop 1, STOP 2 and PathTrace 3. The tests against forced
    // states above use these numbers too.
    static int (Shell::*const kStates[])() = {&Shell::FlagScriptScheduleManager, &Shell::RunScript,
                                              &Shell::FlagScriptExecutionManager, &Shell::Init,
                                              &Shell::MainLoop, &Shell::STOP, &Shell::PathTrace};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
