/*
 * Defines eight car models and the part entities (wheels, windows, headlights) that go with them.
 * Each model is a constant name, mass and part table; CarModel::Init applies the mass, hands the
 * table to SpawnComponents and then leaves the car in an idle state. A CarComponent picks its loop
 * from its type in Init. After that the window and headlight loops poll Hit, which the collision
 * handler sets. Parts look their car up through parentId each time they need it and carry on
 * without one when the lookup fails.
 */
#include "GameEntities/HEADERS/Cars.h"

#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

// Expanded once for each class in BRONDELS_CAR_CLASSES. #NAME turns the class name into the
// factory's string, so renaming a class changes that string too. constinit makes the compiler
// reject an initialiser that would have to run at start-up.
#define BRONDELS_CAR_FACTORY(NAME)                                                                                      \
    constinit EntityFactoryOf<NAME> NAME##FactoryBase{#NAME, "ENTITYVEXACar", 0x8c6, 0};
BRONDELS_CAR_CLASSES(BRONDELS_CAR_FACTORY)
#undef BRONDELS_CAR_FACTORY
constinit EntityFactoryOf<CarComponent> CarComponentFactoryBase{"CarComponent", "ENTITYsentient", 0x121e6, 1};

// ---- the component tables ------------------------------------------------------------

#define PART(M, P) "SceneItems\\Cars\\" M "\\Generic\\" P ".mtxt"
// The leading number agrees with the cases in CarComponent::Init: 0 for wheels, 1 for windows, 2
// for lights. Neighbouring string literals join, so the Jeep's first row names
// SceneItems\Cars\Jeep\Generic\wheel-f-l.mtxt.
#define WHEELS(M)                                                                                                      \
    {0, PART(M, "wheel-f-l"), false, true}, {0, PART(M, "wheel-f-r"), false, true},                                    \
        {0, PART(M, "wheel-b-l"), false, true}, {0, PART(M, "wheel-b-r"), false, true}
#define WIN(M, P) {1, PART(M, P), true, false}
#define LIGHT(M, P) {2, PART(M, P), true, false}
#define SIX_WINDOWS(M)                                                                                                 \
    WIN(M, "window-f"), WIN(M, "window-f-l"), WIN(M, "window-f-r"), WIN(M, "window-b"), WIN(M, "window-b-l"),          \
        WIN(M, "window-b-r")
#define FOUR_LIGHTS(M)                                                                                                 \
    LIGHT(M, "headlight-f-l"), LIGHT(M, "headlight-f-r"), LIGHT(M, "headlight-b-l"), LIGHT(M, "headlight-b-r")

namespace {
using Desc = ENTITYVEXACar::ComponentDesc;
// There are no light rows, so the table has 4 wheels and 6 windows, 10 rows in all.
const Desc kAmbulance[] = {WHEELS("Ambulance"), SIX_WINDOWS("Ambulance")};
const Desc kExecutive[] = {WHEELS("Executive"), SIX_WINDOWS("Executive"), FOUR_LIGHTS("Executive")};
const Desc kHatchback[] = {WHEELS("Hatchback"), WIN("Hatchback", "window-f"), WIN("Hatchback", "window-f-l"),
                           WIN("Hatchback", "window-f-r"), WIN("Hatchback", "window-b"), FOUR_LIGHTS("Hatchback")};
const Desc kJeep[] = {WHEELS("Jeep"), SIX_WINDOWS("Jeep"), FOUR_LIGHTS("Jeep")};
const Desc kSaloon[] = {WHEELS("Saloon"), SIX_WINDOWS("Saloon"), FOUR_LIGHTS("Saloon")};
const Desc kStretchlimo[] = {WHEELS("Stretchlimo"), SIX_WINDOWS("Stretchlimo"), FOUR_LIGHTS("Stretchlimo")};
// Without a "window-b" row or rear lights this comes to 4 wheels, 5 windows and 2 lights, 11 rows.
const Desc kTruck[] = {WHEELS("Truck"),
                       WIN("Truck", "window-f"),
                       WIN("Truck", "window-f-l"),
                       WIN("Truck", "window-f-r"),
                       WIN("Truck", "window-b-l"),
                       WIN("Truck", "window-b-r"),
                       LIGHT("Truck", "headlight-f-l"),
                       LIGHT("Truck", "headlight-f-r")};
const Desc kVan[] = {WHEELS("Van"), WIN("Van", "window-f"), WIN("Van", "window-f-l"), WIN("Van", "window-f-r"),
                     FOUR_LIGHTS("Van")};
// Takes the count from the array's type, so adding a row to a table needs no second edit. A plain
// pointer does not compile here.
template <std::size_t N> constexpr int CarRows(const Desc (&)[N]) {
    return static_cast<int>(N);
}
} // namespace

#undef PART
#undef WHEELS
#undef WIN
#undef LIGHT
#undef SIX_WINDOWS
#undef FOUR_LIGHTS

const CarModel::Model CarAmbulance::kModel{"Ambulance", 4000.0f, kAmbulance, CarRows(kAmbulance)};
const CarModel::Model CarExecutive::kModel{"Executive", 2000.0f, kExecutive, CarRows(kExecutive)};
const CarModel::Model CarHatchback::kModel{"Hatchback", 2000.0f, kHatchback, CarRows(kHatchback)};
const CarModel::Model CarJeep::kModel{"Jeep", 3000.0f, kJeep, CarRows(kJeep)};
const CarModel::Model CarSaloon::kModel{"Saloon", 2000.0f, kSaloon, CarRows(kSaloon)};
const CarModel::Model CarStretchlimo::kModel{"Stretchlimo", 4000.0f, kStretchlimo, CarRows(kStretchlimo)};
const CarModel::Model CarTruck::kModel{"Truck", 16000.0f, kTruck, CarRows(kTruck)};
const CarModel::Model CarVan::kModel{"Van", 6000.0f, kVan, CarRows(kVan)};

// ---- the car models ------------------------------------------------------------------

void CarModel::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
}

void CarModel::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
}

// Runs as state 0 and returns 1, DoNowt, so the parts are not spawned again unless the car is put
// back into state 0.
int CarModel::Init() {
    SetMass(model_.Mass);
    SpawnComponents(model_.Table, model_.Rows);
    SetCollisionPassive(6);
    return 1;
}

int CarModel::DoNowt() {
    return 1;
}

void CarModel::Despatch(int state, bool isTrigger) {
    // Entry 0 serves state -3, so state s uses entry s + 3: Init is state 0 and DoNowt state 1.
    // Inserting an entry shifts the numbers that the handlers return.
    static int (CarModel::*const kStates[])() = {&CarModel::FlagScriptScheduleManager, &CarModel::RunScript,
                                                 &CarModel::FlagScriptExecutionManager, &CarModel::Init,
                                                 &CarModel::DoNowt};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the components --------------------------------------------------------------------

void CarComponent::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The type comes before the follow flag, the same order as in FromMap. Without a block both
    // members keep the values they had.
    ComponentType = b->ReadSpawnBlockINT();
    FollowsCar = b->ReadSpawnBlockBOOL() != 0;
}

void CarComponent::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read gives type 0, whose loop reacts to nothing, and a failed flag below means the
    // part does not follow the car.
    if (!record->ReadIntData(&ComponentType)) ComponentType = 0;
    unsigned int follows = 0;
    if (!record->ReadBoolData(&follows)) follows = 0;
    FollowsCar = follows != 0;
}

void CarComponent::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    Hit = false;
}

void CarComponent::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    // Only a car takes the hit on: a parent that is itself a part (or the
    // part itself) would hand the hit round for ever.
    ENTITYVEXACar* car = ENTITYVEXACar::Get(parentId);
    if (car)
        car->EntityCollisionHandler(other, rec, flag);
    else
        DbgPrint("WARNING: CarComponent::EntityCollisionHandler: Could not find parent.\n");
    if (model) {
        // A hit shows the last sub-model: with 3 of them, index 2. The max keeps the index at 0 if
        // the model reports none.
        model->SetSubModel(std::max(0, model->GetNumSubModels() - 1));
        SetCollisionPassive(6);
        // Hit still has its value from before this collision, so only the first hit is traced.
        // Setting it earlier would silence the trace.
        if (!Hit && ComponentType == 2) PropsTrace("car part %d: headlight broken", id);
    }
    Hit = true;
}

void CarComponent::UpdatePosition() {
    if (!FollowsCar) return;
    ENTITYVEXACar* car = ENTITYVEXACar::Get(parentId);
    if (!car) return;
    for (int i = 0; i < 3; ++i) {
        // Only rows 0 to 2 come from the car, with w cleared; row 3 keeps the part's own values.
        matrix.row[i] = car->matrix.row[i];
        matrix.row[i].w = 0.0f;
    }
}

int CarComponent::Init() {
    SetGravity(false);
    SetCollisionPassive(6);
    SmashSound = Sound_Load(kSmashSounds[0]);
    SmashSound2 = Sound_Load(kSmashSounds[1]);
    // The results are state numbers from the table in Despatch: 1 is the plain loop, 2 the intact
    // window, 4 the headlight and 5 the error loop.
    switch (ComponentType) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        DbgPrint("ERROR: CarComponent::Init: Got invalid Type.\n");
        return 5;
    }
}

// Switches sub-model every half unit of t: 0.3 doubles to 0.6, truncates to 0, is even and gives
// 1; 0.7 gives 1.4, then 1, and so 0. The clamp to n - 1 and then to 0 makes the result 0 for a
// model with one sub-model or none. A t that is not finite counts as 0.
int CarComponent::HeadlightSubModel(float t, int n) {
    const float twice = 2.0f * t;
    const long long k = std::isfinite(twice) ? static_cast<long long>(std::trunc(std::fabs(twice))) : 0;
    return std::max(0, std::min(k % 2 == 0 ? 1 : 0, n - 1));
}

int CarComponent::SimpleMainLoop() {
    return 1;
}

int CarComponent::WindowPristine() {
    if (!Hit) return 2;
    Sound_SetRange(200.0f, 2000.0f);
    // A draw of 0, which is also the result without a world, picks the second sound; any other
    // draw picks the first. The trace repeats the test so that it names the sound chosen.
    const int draw = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
    KAV::ISndResource* s = draw == 0 ? SmashSound2 : SmashSound;
    if (s) Sound_Play(s, nullptr);
    PropsTrace("car part %d: window smashed (%s)", id, kSmashSounds[draw == 0 ? 1 : 0]);
    return 3;
}

int CarComponent::WindowBroken() {
    return 3;
}

int CarComponent::HeadlightMainLoop() {
    // Once Hit is set the loop stops touching the model, so flashing cannot replace the sub-model
    // chosen by the collision handler.
    if (Hit || !model) return 4;
    ENTITYVEXACar* car = ENTITYVEXACar::Get(parentId);
    if (!car || !car->IsAlarmActivated()) return 4;
    const int lit = HeadlightSubModel(car->GetTimeSinceAlarmActivated(), model->GetNumSubModels());
    model->SetSubModel(lit);
    SetCollisionPassive(6);
    // lit is 0 or 1, so storing it below ends the negative value that this trace waits for, and
    // later changes stay quiet.
    if (lit != lastLit && lastLit < 0) PropsTrace("car part %d: headlight flashing", id);
    lastLit = lit;
    return 4;
}

int CarComponent::ErrorMainLoop() {
    return 5;
}

void CarComponent::Despatch(int state, bool isTrigger) {
    static int (CarComponent::*const kStates[])() = {
        &CarComponent::FlagScriptScheduleManager, &CarComponent::RunScript,
        &CarComponent::FlagScriptExecutionManager, &CarComponent::Init,
        &CarComponent::SimpleMainLoop,            &CarComponent::WindowPristine,
        &CarComponent::WindowBroken,              &CarComponent::HeadlightMainLoop,
        &CarComponent::ErrorMainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
