// The furniture entities in a world of the game's class: the rocking spring
// and its kicks, the car's alarm and parts, the plants' leaves, the crate,
// the vending machine, the picture's damage look, the bursts and the glass
// pane's shattering and breaking.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/AmbientEmitters.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/Cars.h"
#include "GameEntities/HEADERS/Destructibles.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/GlassPane.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/Rockable.h"
#include "GameEntities/HEADERS/Scenery.h"
#include "Components/EntityLibs/Operatable.h"
#include "Vorn/ModelResource.h"
#include "collision/CollisionCache.h"
#include "core/DbgPrint.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/world/ManagerScene.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/SceneryRigs.h"
#include "world/GlassManager.h"
#include "world/PersistData.h"

namespace furnituretest {

using MathLib::Vec3f;

// Two logs are the main means of checking here: lines traced under "props" and text printed
// through GamePrint. Both are filled by hooks that SetUp installs, so a test can count what an
// entity reported as well as read its fields.
class Furniture : public worldtest::ManagerScene {
protected:
    void SetUp() override {
        worldtest::ManagerScene::SetUp();
        static EntityFactory* const kFactories[] = {&PolynomialParticleSystemFactoryBase, &SpinningDebrisFactoryBase,
                                                    &CarComponentFactoryBase, &CarSaloonFactoryBase,
                                                    &ExplosionFactoryBase};
        // The array is static, so these lambdas can reach it without a capture, and it outlives
        // SetUp, as it must for a list that asks for its entries later.
        theEntityList.AddFactoryList([] { return static_cast<int>(std::size(kFactories)); },
                                     [](int i) { return kFactories[i]; });
        // The settings are shared by the whole process, so the trace list in force is kept here
        // and put back by TearDown; otherwise the next test would inherit "props".
        savedTrace = platform::GetSettings().trace;
        platform::GetSettings().trace = {"props"};
        // A line is kept only if it starts with the seven characters "props: ". Taking size minus
        // 8 drops that prefix and the closing newline, so "props: car\n", 11 characters, is stored
        // as the 3 characters "car".
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("props: ", 0) == 0) trace.push_back(s.substr(7, s.size() - 8));
        });
        GamePrint::SetCaptureHook([this](const std::string& s) { printed.push_back(s); });
    }
    // Both hooks capture this fixture, so they are removed first: a line traced or printed after
    // its destruction would write into a dead object. The base scene goes last, the reverse of
    // SetUp.
    void TearDown() override {
        GamePrint::SetCaptureHook(nullptr);
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = savedTrace;
        theEntityList.Clear();
        worldtest::ManagerScene::TearDown();
    }
    // The position is written before the entity joins the world. Nothing here runs a frame, so an
    // entity's own Init has not happened on return: a field set straight afterwards is in place
    // when Init runs, while a value that Init itself sets needs a Frames call first.
    template <class T> T* Place(T* e, Vec3f at) {
        e->matrix = MathLib::Matrix::_identity;
        e->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        world->AddEntityToWorld(e, 0);
        e->InitialiseEntityMembers();
        return e;
    }
    // World time moves on by n times dt, so Frames(5, 0.02f) is a tenth of a second. The time
    // limits in the tests below are counted this way.
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) world->Run(dt);
    }
    // Counts lines, not occurrences, and matches anywhere in a line. A needle that is part of a
    // longer word also matches that word: "activated" would count "deactivated" too, which is why
    // the speaker test looks for ": activated".
    int TraceCount(const std::string& needle) const {
        int n = 0;
        for (const std::string& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
    int PrintCount(const std::string& needle) const {
        int n = 0;
        for (const std::string& t : printed) n += t.find(needle) != std::string::npos;
        return n;
    }
    // Builds a hit by no particular entity (otherId is -1). The momentum travels in the field
    // called zero, and kind becomes the contact number; the plant, console and vending machine
    // tests pass 10 for a contact that counts.
    static COLLISION_REC Record(Vec3f point, Vec3f normal, Vec3f momentum, int kind = 0) {
        COLLISION_REC r{};
        r.otherId = -1;
        r.otherContactNumber = kind;
        r.contactPoint = point;
        r.contactNormal = normal;
        r.zero = momentum;
        return r;
    }

    // These grow through the whole test, so a count covers everything since SetUp unless the test
    // clears trace itself.
    std::vector<std::string> trace, printed;
    std::vector<std::string> savedTrace;
};

// ---- rocking ------------------------------------------------------------------------

TEST_F(Furniture, KickTable) {
    struct Case {
        const char* what;
        Vec3f scale;
        float mass;
        Vec3f hit, momentum;
        bool moves;
    };
    // What turns a prop is the cross product of lever arm and momentum. For (0, 50, 0) and (100,
    // 0, 0) that is (0, 0, -5000), so the side hit rocks it; for (0, 100, 0) the two are parallel,
    // the product is zero and nothing may move. Zero or negative mass must refuse the kick rather
    // than divide by it.
    const Case cases[] = {
        {"a side hit with scale and mass", {1, 1, 1}, 10.0f, {0, 50, 0}, {100, 0, 0}, true},
        {"default scale", {0, 0, 0}, 10.0f, {0, 50, 0}, {100, 0, 0}, false},
        {"along the lever arm", {1, 1, 1}, 10.0f, {0, 50, 0}, {0, 100, 0}, false},
        {"no mass (infinite kick)", {1, 1, 1}, 0.0f, {0, 50, 0}, {100, 0, 0}, false},
        {"negative mass", {1, 1, 1}, -3.0f, {0, 50, 0}, {100, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // No frame is run between here and the hit, because the telephone's Init sets its own
        // scale and mass and would overwrite the values of the case.
        ENTITYVEXARockable* r = Place(new Telephone, {100, 0, 100});
        r->SetRockingRotationalScale(c.scale);
        r->SetMass(c.mass);
        // The table gives the hit relative to the prop, which stands at (100, 0, 100), but the
        // record needs a world point: (0, 50, 0) becomes (100, 50, 100). Standing away from the
        // origin shows that the handler subtracts the prop's position.
        const Vec3f world{100 + c.hit.x, c.hit.y, 100 + c.hit.z};
        COLLISION_REC rec = Record(world, {1, 0, 0}, c.momentum);
        r->EntityCollisionHandler(nullptr, rec, false);
        const Vec3f w = r->AngularVelocity;
        EXPECT_EQ(c.moves, w.x != 0 || w.y != 0 || w.z != 0) << c.what;
        // Infinity and NaN also compare unequal to zero, so in the case that should move only this
        // check tells a real velocity from a broken one.
        EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z)) << c.what;
    }
}

// The kick has to succeed first, or a prop that never moved would pass. A single call to Rock must
// then clear both the angles and the velocity exactly, not merely make them small.
TEST_F(Furniture, FrictionOfAHundredKeepsThePropStill) {
    ENTITYVEXARockable* r = Place(new Telephone, {0, 0, 0});
    r->SetRockingRotationalScale({1, 1, 1});
    r->SetRockingRotationalFriction(100.0f);
    r->SetMass(1.0f);
    ASSERT_TRUE(r->Kick({0, 50, 0}, {1, 0, 0}, {1000, 0, 0}));
    // Copied after the kick and before the rocking, so any difference found below comes from Rock
    // alone.
    const MathLib::Matrix before = r->matrix;
    r->StepTime = 0.0f;
    r->Rock(0.05);
    EXPECT_TRUE(r->Angles == (Vec3f{0, 0, 0}));
    EXPECT_TRUE(r->AngularVelocity == (Vec3f{0, 0, 0}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(before.row[i].Xyz() == r->matrix.row[i].Xyz()) << i;
}

// Rock takes fixed steps from StepTime up to the time it is given and returns how many it took.
// Five steps for 0.05 s make a step about 0.01 s, so the rocking does not depend on the frame
// rate.
TEST_F(Furniture, RockingStepsCatchUpWithTheWorldTime) {
    ENTITYVEXARockable* r = Place(new Telephone, {0, 0, 0});
    r->SetRockingRotationalScale({1, 1, 1});
    r->SetMass(1.0f);
    ASSERT_TRUE(r->Kick({0, 50, 0}, {1, 0, 0}, {1000, 0, 0}));
    // Starting from zero makes the number of steps depend only on the time passed to Rock.
    r->StepTime = 0.0f;
    EXPECT_EQ(5, r->Rock(0.05));
    // A frame shorter than the step still owed takes none.
    EXPECT_EQ(0, r->Rock(r->StepTime - 0.001));
    EXPECT_GT(std::fabs(r->Angles.x) + std::fabs(r->Angles.y) + std::fabs(r->Angles.z), 0.0f);
    // The rows turn, the position stays.
    EXPECT_FLOAT_EQ(0.0f, r->matrix.row[3].x);
    // At rest the step time follows the world time and the matrix is left.
    ENTITYVEXARockable* still = Place(new Telephone, {5, 0, 0});
    // An odd scale in the first row serves as a marker: if Rock rebuilt the rows of a resting prop
    // from its angles, the 2 would be lost.
    still->matrix.row[0].x = 2.0f;
    EXPECT_EQ(0, still->Rock(7.25));
    // Following the clock while at rest matters for the next kick: with StepTime left at 0, a prop
    // kicked at 7.25 s would owe some 725 steps at once.
    EXPECT_FLOAT_EQ(7.25f, still->StepTime);
    EXPECT_FLOAT_EQ(2.0f, still->matrix.row[0].x);
}

// Unlike the tests above, this one uses the telephone's own settings, so Init must run before the
// kick. The 300 frames make five seconds, and the single "back at rest" line shows that the prop
// does not flicker between rest and motion as it settles.
TEST_F(Furniture, SpringBringsTheKickedPropBackToRest) {
    Telephone* t = Place(new Telephone, {0, 0, 0});
    Frames(1, 1.0f / 60.0f); // Init: spring, friction, scale, mass
    EXPECT_FLOAT_EQ(4200.0f, t->RockSpring);
    EXPECT_FLOAT_EQ(5.0f, t->mass);
    COLLISION_REC rec = Record({0, 50, 0}, {1, 0, 0}, {500, 0, 0});
    t->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_EQ(1, TraceCount("kicked from rest"));
    Frames(300, 1.0f / 60.0f);
    EXPECT_TRUE(t->AtRest());
    EXPECT_EQ(1, TraceCount("back at rest"));
}

// ---- cars ------------------------------------------------------------------------------

TEST_F(Furniture, ComponentTables) {
    struct Case {
        const CarModel::Model& model;
        int rows;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {CarAmbulance::kModel, 10, "SceneItems\\Cars\\Ambulance\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Ambulance\\Generic\\window-b-r.mtxt"},
        {CarExecutive::kModel, 14, "SceneItems\\Cars\\Executive\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Executive\\Generic\\headlight-b-r.mtxt"},
        {CarHatchback::kModel, 12, "SceneItems\\Cars\\Hatchback\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Hatchback\\Generic\\headlight-b-r.mtxt"},
        {CarJeep::kModel, 14, "SceneItems\\Cars\\Jeep\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Jeep\\Generic\\headlight-b-r.mtxt"},
        {CarSaloon::kModel, 14, "SceneItems\\Cars\\Saloon\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Saloon\\Generic\\headlight-b-r.mtxt"},
        {CarStretchlimo::kModel, 14, "SceneItems\\Cars\\Stretchlimo\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Stretchlimo\\Generic\\headlight-b-r.mtxt"},
        {CarTruck::kModel, 11, "SceneItems\\Cars\\Truck\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Truck\\Generic\\headlight-f-r.mtxt"},
        {CarVan::kModel, 11, "SceneItems\\Cars\\Van\\Generic\\wheel-f-l.mtxt",
         "SceneItems\\Cars\\Van\\Generic\\headlight-b-r.mtxt"},
    };
    for (const Case& c : cases) {
        // A wrong row count stops the test here, since the last row is read at c.rows - 1 and the
        // loop below runs to the same bound.
        ASSERT_EQ(c.rows, c.model.Rows) << c.model.Word;
        EXPECT_STREQ(c.first, c.model.Table[0].ModelName) << c.model.Word;
        EXPECT_STREQ(c.last, c.model.Table[c.rows - 1].ModelName) << c.model.Word;
        int type = 0;
        for (int i = 0; i < c.rows; ++i) {
            const ENTITYVEXACar::ComponentDesc& d = c.model.Table[i];
            // Types may only stay equal or rise from row to row, which keeps the parts grouped: 0
            // for wheels, 1 for windows, 2 for headlights.
            EXPECT_GE(d.ComponentType, type) << c.model.Word << " row " << i; // wheels, windows, headlights
            type = d.ComponentType;
            // Wheels are the exception in both columns: they do not follow the car but take over
            // its shadow setting, while windows and headlights do the opposite.
            EXPECT_EQ(d.ComponentType != 0, d.FollowsCar) << c.model.Word << " row " << i;
            EXPECT_EQ(d.ComponentType == 0, d.InheritsShadow) << c.model.Word << " row " << i;
        }
    }
    EXPECT_FLOAT_EQ(16000.0f, CarTruck::kModel.Mass);
    EXPECT_FLOAT_EQ(6000.0f, CarVan::kModel.Mass);
}

// The first hit starts the alarm and fixes its time; later hits must still rock the car without
// restarting it. The parts are spawned during the car's first frame, not when it is placed.
TEST_F(Furniture, CarAlarmStartsOnceAndPartsSpawnWithTheCar) {
    CarSaloon* car = Place(new CarSaloon, {0, 0, 0});
    // Set before the first frame because the parts take over the bit when they are spawned in it.
    car->flagsB |= ENTITYB_CASTS_SHADOW;
    Frames(1, 0.02f);
    EXPECT_FLOAT_EQ(2000.0f, car->mass);
    EXPECT_EQ(1, TraceCount("14 of 14 components spawned"));
    int parts = 0, shadowed = 0;
    // There is no list of parts to ask for, so the ids are searched and the cast drops every
    // entity of another class. The bound of 200 has to stay above the highest id in the scene.
    for (int id = 0; id < 200; ++id)
        if (auto* p = dynamic_cast<CarComponent*>(world->GetEntityFromWorld(id))) {
            ++parts;
            EXPECT_EQ(car->id, p->parentId);
            shadowed += (p->flagsB & ENTITYB_CASTS_SHADOW) != 0;
        }
    EXPECT_EQ(14, parts);
    EXPECT_EQ(4, shadowed); // the wheels

    EXPECT_FALSE(car->IsAlarmActivated());
    Frames(5, 0.02f);
    COLLISION_REC rec = Record({0, 50, 0}, {1, 0, 0}, {500, 0, 0});
    car->EntityCollisionHandler(nullptr, rec, false);
    ASSERT_TRUE(car->IsAlarmActivated());
    const float t0 = car->AlarmTime;
    Frames(5, 0.02f);
    const Vec3f before = car->AngularVelocity;
    car->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_FLOAT_EQ(t0, car->AlarmTime);
    EXPECT_FALSE(before == car->AngularVelocity); // the second hit still rocks
    EXPECT_EQ(1, TraceCount("alarm started"));
    // Five frames of 0.02 s have passed since the first hit. The tolerance allows for rounding in
    // the summed frame times, and a restart by the second hit would give 0 here.
    EXPECT_NEAR(0.1f, car->GetTimeSinceAlarmActivated(), 1e-3f);
}

// The sound is drawn at random on the first hit, so new cars are hit until both choices have come
// up. With an even draw, the chance that 40 cars all make the same choice is 2 to the power of
// -39.
TEST_F(Furniture, BothAlarmSoundsAreDrawn) {
    bool seen[2] = {false, false};
    for (int i = 0; i < 40 && !(seen[0] && seen[1]); ++i) {
        CarSaloon* car = Place(new CarSaloon, {0, 0, static_cast<float>(i)});
        EXPECT_EQ(-1, car->AlarmSoundChoice); // no draw before the first hit
        COLLISION_REC rec = Record({0, 50, 0}, {1, 0, 0}, {500, 0, 0});
        car->EntityCollisionHandler(nullptr, rec, false);
        // The choice is used as an index on the next line, so a value still at -1 has to end the
        // test first.
        ASSERT_GE(car->AlarmSoundChoice, 0);
        seen[car->AlarmSoundChoice] = true;
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);
}

// Looking up a car by id must give null both for an entity of another class and for an id that is
// not in use, so callers can test the result instead of casting blindly.
TEST_F(Furniture, GetIsClassCheckedAndOnlyShadowsAreSet) {
    Telephone* phone = Place(new Telephone, {0, 0, 0});
    EXPECT_EQ(nullptr, ENTITYVEXACar::Get(phone->id));
    EXPECT_EQ(nullptr, ENTITYVEXACar::Get(99999));
    CarSaloon* car = Place(new CarSaloon, {0, 0, 0});
    EXPECT_EQ(car, ENTITYVEXACar::Get(car->id));
    // A shadowless car leaves its parts' shadow bit as it was.
    const ENTITYVEXACar::ComponentDesc rows[] = {{0, "SceneItems\\Cars\\Saloon\\Generic\\wheel-f-l.mtxt", false, true}};
    // The car has not run a frame yet, so its own 14 parts do not exist and this one wheel is the
    // only component the search below can find.
    ASSERT_EQ(1, car->SpawnComponents(rows, 1));
    for (int id = 0; id < 200; ++id) {
        if (auto* p = dynamic_cast<CarComponent*>(world->GetEntityFromWorld(id))) {
            EXPECT_EQ(0u, p->flagsB & ENTITYB_CASTS_SHADOW);
        }
    }
}

// Types 0 to 2 are the known ones. Two frames with a single error line show that the part reports
// the bad type once and then idles, instead of printing every frame.
TEST_F(Furniture, UnknownComponentTypeIdlesWithTheError) {
    CarComponent* c = Place(new CarComponent, {0, 0, 0});
    c->ComponentType = 3;
    Frames(2, 0.02f);
    EXPECT_EQ(1, PrintCount("ERROR: CarComponent::Init: Got invalid Type."));
    // A hit without a car still counts and warns.
    COLLISION_REC rec = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    c->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_TRUE(c->Hit);
    EXPECT_EQ(1, PrintCount("Could not find parent"));
}

// The hit works in two stages: the handler starts the parent car's alarm at once, but only marks
// the window, which smashes when it next runs. Further frames must not smash it again.
TEST_F(Furniture, WindowHitSmashesAtItsNextRunAndStartsTheAlarm) {
    CarSaloon* car = Place(new CarSaloon, {0, 0, 0});
    // The parts have to be spawned and set up before a window can be found and hit.
    Frames(2, 0.02f);
    CarComponent* window = nullptr;
    for (int id = 0; id < 200 && !window; ++id)
        if (auto* p = dynamic_cast<CarComponent*>(world->GetEntityFromWorld(id)))
            if (p->ComponentType == 1) window = p;
    ASSERT_NE(nullptr, window);
    COLLISION_REC rec = Record({0, 50, 0}, {1, 0, 0}, {500, 0, 0});
    window->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_TRUE(car->IsAlarmActivated());
    EXPECT_EQ(0, TraceCount("window smashed"));
    Frames(1, 0.02f);
    EXPECT_EQ(1, TraceCount("window smashed"));
    Frames(3, 0.02f);
    EXPECT_EQ(1, TraceCount("window smashed"));
}

TEST_F(Furniture, HeadlightFlashTable) {
    struct Case {
        float t;
        int n, expect;
    };
    // The flash has a period of one second: sub-model 1 for the first half, 0 for the second, so
    // 0.49 gives 1, 0.5 gives 0 and 1.0 gives 1 again. A model with one sub-model or none stays at
    // 0, as it has no index 1 to show.
    const Case cases[] = {{0.0f, 3, 1}, {0.49f, 3, 1}, {0.5f, 3, 0}, {0.99f, 3, 0},
                          {1.0f, 3, 1}, {1.0f, 1, 0}, {0.2f, 1, 0}, {0.2f, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, CarComponent::HeadlightSubModel(c.t, c.n)) << "t " << c.t << " n " << c.n;
}

// ---- plants ---------------------------------------------------------------------------

TEST_F(Furniture, PlantHitOnTwoFramesShedsSevenLeavesFromTheThirdFrameAfter) {
    PlantSmall* plant = Place(new PlantSmall, {0, 0, 0});
    Frames(1, 0.02f); // Init
    EXPECT_FLOAT_EQ(500.0f, plant->RockSpring);
    std::vector<int> leavesAt;
    // Sixteen frames leave four after the last expected leaf at frame 11, enough to show that the
    // shedding stops.
    for (int f = 0; f < 16; ++f) {
        // The hit is delivered before the frame runs, so the plant sees it in that same frame.
        // With the second hit at 2, the leaves start three frames later at 5; seven frames from 5
        // to 11 leave no gap between them.
        if (f == 1 || f == 2) {
            COLLISION_REC rec = Record({0, 50, 0}, {1, 0, 0}, {0, 0, 0}, 10);
            plant->EntityCollisionHandler(nullptr, rec, false);
        }
        const int before = plant->LeavesSpawned;
        Frames(1, 0.02f);
        if (plant->LeavesSpawned > before) leavesAt.push_back(f);
    }
    ASSERT_EQ(7u, leavesAt.size());
    EXPECT_EQ(5, leavesAt.front()); // second hit seen at frame 2
    EXPECT_EQ(11, leavesAt.back());
}

// ---- destructibles -------------------------------------------------------------------------

TEST_F(Furniture, CrateSoundsAtMostOnceAQuarterSecondAndSpawnedCratesHaveNoSounds) {
    Crate* crate = Place(new Crate, {0, 0, 0});
    // Fifteen frames make 0.3 s, just past the quarter second. Without them the first hit would
    // fall inside the limit counted from time 0 and make no sound.
    Frames(15, 0.02f); // the last-sound time starts at 0
    COLLISION_REC rec = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    crate->EntityCollisionHandler(nullptr, rec, false);
    Frames(5, 0.02f);
    // Only 0.1 s after the first sound, so this hit is silent. The third comes 0.5 s after it and
    // is heard.
    crate->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_EQ(1, crate->SoundsPlayed);
    Frames(20, 0.02f);
    crate->EntityCollisionHandler(nullptr, rec, false);
    EXPECT_EQ(2, crate->SoundsPlayed);
    // A crate made in code has no sounds to load, yet SoundsPlayed still rises: the counter
    // follows the time limit, not the presence of a sound.
    for (KAV::ISndResource* s : crate->ImpactSounds) EXPECT_EQ(nullptr, s);
}

// The speaker reports changes of its flag, not its state, so on, off and on again over six frames
// gives two activations and one deactivation. Once destroyed it must ignore the flag, which the
// last three frames check.
TEST_F(Furniture, SpeakerFollowsItsFlagUntilHitThenNothingAnswers) {
    AlarmSpeaker* speaker = Place(new AlarmSpeaker, {0, 0, 0});
    Frames(1, 0.02f); // Init clears the activated flag
    speaker->flagsA |= ENTITY_ACTIVATED;
    Frames(2, 0.02f);
    speaker->flagsA &= ~ENTITY_ACTIVATED;
    Frames(2, 0.02f);
    speaker->flagsA |= ENTITY_ACTIVATED;
    Frames(2, 0.02f);
    EXPECT_EQ(2, TraceCount(": activated"));
    EXPECT_EQ(1, TraceCount("deactivated"));
    COLLISION_REC rec = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    speaker->EntityCollisionHandler(nullptr, rec, false); // any record is a hit
    Frames(2, 0.02f);
    EXPECT_EQ(1, TraceCount("speaker " + std::to_string(speaker->id) + ": destroyed"));
    EXPECT_EQ(1, TraceCount("alarm smoke burst"));
    EXPECT_EQ(1, TraceCount("alarm sparks burst"));
    // Smoke before sparks.
    int smoke = -1, sparks = -1;
    for (int i = 0; i < static_cast<int>(trace.size()); ++i) {
        if (trace[i].find("alarm smoke") != std::string::npos) smoke = i;
        if (trace[i].find("alarm sparks") != std::string::npos) sparks = i;
    }
    // The search keeps -1 for a line that is missing, and -1 would pass as earlier; the two counts
    // of exactly one above are what rule that out.
    EXPECT_LT(smoke, sparks);
    speaker->flagsA &= ~ENTITY_ACTIVATED;
    Frames(3, 0.02f);
    EXPECT_EQ(1, TraceCount("deactivated"));
}

// Breaking depends on the contact number in the record, so a record of kind 3 leaves the console
// whole. Three frames after the contact show that it breaks once and not again in each frame.
TEST_F(Furniture, ConsoleBreaksOnAContactAndOnlyOnce) {
    DestructableComputerConsole* console = Place(new DestructableComputerConsole, {0, 0, 0});
    Frames(2, 0.02f);
    EXPECT_EQ(0, TraceCount("broken"));
    COLLISION_REC other = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 3);
    console->EntityCollisionHandler(nullptr, other, false);
    Frames(1, 0.02f);
    EXPECT_EQ(0, TraceCount("broken")); // only a kind-10 record counts
    COLLISION_REC contact = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 10);
    console->EntityCollisionHandler(nullptr, contact, false);
    Frames(3, 0.02f);
    EXPECT_EQ(1, TraceCount("broken (contact)"));
}

// Health of exactly 0 is the border: 299 damage leaves 1 and the machine stands, 300 leaves 0 and
// it is destroyed. A contact record has to end on the same health path.
TEST_F(Furniture, VendingMachineSurvivesAbove0AndAContactDestroysIt) {
    for (float damage : {299.0f, 300.0f}) {
        DestructableVendingMachine* m = Place(new DestructableVendingMachine, {0, 0, 0});
        // Init sets the health to 300, so damage dealt before this frame would be overwritten.
        Frames(1, 0.02f);
        EXPECT_FLOAT_EQ(300.0f, m->health);
        m->DecrementHealth(damage, nullptr);
        // Machines from earlier passes are still in the world, so the old lines are dropped and
        // only this frame is counted.
        trace.clear();
        Frames(1, 0.02f);
        EXPECT_EQ(damage >= 300.0f ? 1 : 0, TraceCount("destroyed (health")) << damage;
    }
    DestructableVendingMachine* m = Place(new DestructableVendingMachine, {0, 0, 0});
    Frames(1, 0.02f);
    COLLISION_REC rec = Record({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 10);
    m->EntityCollisionHandler(nullptr, rec, false);
    trace.clear();
    Frames(1, 0.02f);
    EXPECT_EQ(1, TraceCount("destroyed (health"));
}

TEST_F(Furniture, PictureDamageLookStaysWithinTheDamageSubModels) {
    struct Case {
        float h, m;
        int n, expect;
    };
    // With four sub-models the look worsens as health falls, from 0 at three quarters to 1 at half
    // and 2 near nothing; no row reaches index 3. A single sub-model leaves only 0, and a maximum
    // of 0 must be caught before it is used as a divisor.
    const Case cases[] = {
        {200, 200, 4, 0}, // full health: -1 by the formula, kept at 0
        {150, 200, 4, 0}, {100, 200, 4, 1}, {10, 200, 4, 2}, {0.5f, 200, 4, 2},
        {100, 200, 1, 0}, {100, 0, 4, 2}, // no maximum: the most damage
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, GenericDestructable::DamageSubModel(c.h, c.m, c.n)) << c.h << "/" << c.m << " n " << c.n;
}

TEST_F(Furniture, PictureSentActivateIsDestroyedWhateverItsHealth) {
    GenericDestructable* p = Place(new GenericDestructable, {0, 0, 0});
    // Set before the first frame because Init takes the starting health from it.
    p->MaxHealth = 200.0f;
    Frames(2, 0.02f);
    EXPECT_FLOAT_EQ(200.0f, p->health);
    p->PostMessage(-1, MSG_ACTIVATE, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(2, 0.02f);
    EXPECT_EQ(1, TraceCount("destroyed (no destroying clip)"));
}

// These bursts share one kind of block and differ only in its values, so the pairs are checked
// against each other: black and opaque for the mug against white at a quarter alpha for the
// beaker, and different blend and renderer values for the sparks and the pool.
TEST_F(Furniture, BurstBlocks) {
    const PolynomialBlock mug = DestructableBurstBlock(DestructableBurst::CupMug);
    const PolynomialBlock beaker = DestructableBurstBlock(DestructableBurst::CupBeaker);
    EXPECT_TRUE(mug.Colour[0] == (Vec3f{0, 0, 0}));
    EXPECT_FLOAT_EQ(1.0f, mug.Alpha[0]);
    EXPECT_TRUE(beaker.Colour[0] == (Vec3f{1, 1, 1}));
    EXPECT_FLOAT_EQ(0.25f, beaker.Alpha[0]);
    const PolynomialBlock sparks = DestructableBurstBlock(DestructableBurst::AlarmSparks);
    EXPECT_EQ(16, sparks.SpareInt);
    EXPECT_EQ(0, sparks.Blend[1]);
    EXPECT_EQ(0, sparks.Renderer);
    const PolynomialBlock pool = DestructableBurstBlock(DestructableBurst::WaterPool);
    EXPECT_EQ(6, pool.Blend[1]);
    EXPECT_EQ(1, pool.Renderer);
    EXPECT_FLOAT_EQ(-3.0f, pool.TimeOffsetScale[3]);
    EXPECT_FLOAT_EQ(12.0f, pool.LifeSpan);
}

// ---- records --------------------------------------------------------------------------------

TEST_F(Furniture, RecordsOutOfRangeOrShortReadSafeDefaults) {
    // The record and its bytes are locals of this lambda, so whatever an entity keeps from them
    // must be copied during FromMap. The length is that of the words given, which lets a case end
    // the record early.
    auto read = [](Entity& e, std::initializer_list<std::uint32_t> words) {
        tools::Bytes b;
        tools::AppendWord(b, 0x4f50);
        for (std::uint32_t w : words) tools::AppendWord(b, w);
        PersistData record;
        record.instanceData = b.data();
        record.instanceDataLength = static_cast<int>(b.size());
        e.FromMap(&record, 0);
    };
    Crate crate;
    // The first eight words are pairs, and the second of each is the stage's script: 3, 4, 5 and
    // 6. The later words include values far outside the record, and with no strings present they
    // must lead to null sounds, not to a read past the end.
    read(crate, {0, 3, 0, 4, 0, 5, 0, 6, 0, 1, 2, 0x7fffffffu, 0xffffffffu, 9});
    EXPECT_EQ(3, crate.Stages[0].script);
    EXPECT_EQ(6, crate.Stages[3].script);
    for (KAV::ISndResource* snd : crate.ImpactSounds) EXPECT_EQ(nullptr, snd); // no strings to name
    GlassPane pane;
    // Fields beyond the end take their defaults, and for a link that is a script of -1, not 0. The
    // picture below gets the same from a record holding nothing but its leading word.
    read(pane, {0, 0}); // cut short after two floats
    EXPECT_FLOAT_EQ(0.0f, pane.Up);
    EXPECT_EQ(-1, pane.Link.script);
    GenericDestructable picture;
    read(picture, {});
    EXPECT_FLOAT_EQ(0.0f, picture.MaxHealth);
    EXPECT_EQ(-1, picture.DestroyedLink.script);
}

// ---- glass ------------------------------------------------------------------------------

// A pane that records the motions posted to it and breaks on the first.
struct FakeGlass : IGlass {
    // State 2 stands for broken and 0 for whole. Breaking at once lets the pane find its glass
    // broken the next time it asks, without any real shattering.
    void PostEvent(const PointMotionEvent& e) override {
        events.push_back(e);
        state = 2;
    }
    bool Intersects(const LineSegment&, float&, SurfacePoint&) override { return false; }
    int GetState() override { return state; }
    void Update(float) override {}
    std::vector<PointMotionEvent> events;
    int state = 0;
};

TEST_F(Furniture, PaneSoundsBySize) {
    struct Case {
        float w, h;
        int n;
    };
    // Larger panes get lower numbers: 60000 square units give 3, 360000 give 2 and 480000 give 1.
    // An area of zero falls in with the small panes.
    for (const Case& c : {Case{200, 300, 3}, Case{600, 600, 2}, Case{800, 600, 1}, Case{0, 0, 3}})
        EXPECT_EQ(c.n, GlassPane::SoundNumberForArea(c.w * c.h)) << c.w << " x " << c.h;
}

// Each pane made here has its real glass swapped for a recording one, so the tests can see what
// the pane posts and can break it by setting the state.
class FurniturePane : public Furniture {
protected:
    GlassPane* MakePane(bool horizontal, float floor) {
        GlassPane* p = Place(new GlassPane, {0, 100, 0});
        if (horizontal) {
            // Turns the pane about its x axis: its up row points along world z and its z row
            // straight down. The rows stay at right angles and of unit length, so only the
            // direction of the pane changes.
            p->matrix.row[1] = MathLib::Vec4f{0, 0, 1, 0};
            p->matrix.row[2] = MathLib::Vec4f{0, -1, 0, 0};
        }
        // The size and the shard floor have to be set before the frame below, as Init builds the
        // glass in it.
        p->Left = p->Right = 300;
        p->Up = p->Down = 300;
        p->ShardFloor = floor;
        Frames(1, 0.02f); // Init
        // The pane's own glass gives way to one that records its motions.
        if (p->Glass) {
            // The manager must forget the old glass before it is deleted, or it would be left
            // holding a pointer to freed memory.
            if (IGlassManager* manager = world->GetGlassManager()) manager->Remove(p->Glass);
            delete p->Glass;
        }
        glass = new FakeGlass;
        p->Glass = glass;
        return p;
    }
    // Only the event is registered; no explosion entity is made. The pane meets it in the next
    // frame, and the position is all that the tests vary.
    void Explode(Vec3f at) {
        world->GetMessageBoard();
        world->WORLDRegisterWorldEvent(-1, EVT_EXPLOSION, at, -1, nullptr);
    }
    // Points to the glass of the newest pane only. A test with two panes has to save the first
    // pointer before it makes the second.
    FakeGlass* glass = nullptr;
};

// The pane's centre and the explosion share the same height and z, so their distance is exactly d:
// 499 shatters the glass and 500 does not.
TEST_F(FurniturePane, ExplosionsShatterStrictlyWithin500) {
    for (float d : {499.0f, 500.0f}) {
        GlassPane* p = MakePane(false, 0.0f);
        Explode({d, 100, 0});
        Frames(1, 0.02f);
        EXPECT_EQ(d < 500.0f ? 1u : 0u, glass->events.size()) << d;
        if (!glass->events.empty()) {
            // The motion posted passes through the pane's centre, from one unit in front to one
            // unit behind along its z axis, wherever the explosion was.
            EXPECT_TRUE(glass->events[0].start == (Vec3f{0, 100, 1}));
            EXPECT_TRUE(glass->events[0].end == (Vec3f{0, 100, -1}));
        }
        p->RemoveMeFromWorld(false);
        Frames(1, 0.02f);
    }
}

// Two counters tell the ways of breaking apart. Glass already broken when the trigger comes fires
// the links once and gets no motion; a whole pane that is triggered fires them twice. Only the
// horizontal pane signals and posts the broken event, and does so once over several frames.
TEST_F(FurniturePane, BrokenPaneIgnoresTriggersAndOnlyHorizontalOnesPostOnce) {
    GlassPane* vertical = MakePane(false, 0.0f);
    FakeGlass* vGlass = glass;
    // Set before the trigger is posted, so the pane sees broken glass by the time it handles the
    // message.
    vGlass->state = 2; // broken by a bullet
    vertical->PostMessage(-1, MSG_TRIGGER, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(3, 0.02f);
    EXPECT_TRUE(vGlass->events.empty());
    EXPECT_EQ(0u, vertical->flagsA & ENTITY_SIGNALLING);
    EXPECT_EQ(0, vertical->BrokeEvents);
    EXPECT_EQ(1, vertical->LinksFired);

    GlassPane* flat = MakePane(true, 0.0f);
    flat->PostMessage(-1, MSG_TRIGGER, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(4, 0.02f);
    EXPECT_EQ(1u, glass->events.size());
    EXPECT_NE(0u, flat->flagsA & ENTITY_SIGNALLING);
    EXPECT_EQ(1, flat->BrokeEvents);
    EXPECT_EQ(2, flat->LinksFired); // shattered itself: once on the shatter, once on the break
    EXPECT_EQ(0, flat->DebrisPlays); // floor below the pane
}

TEST_F(FurniturePane, DebrisPlaysWhileTheStepsStayUnderItsLength) {
    GlassPane* p = MakePane(false, 100.0f + 500.0f); // d = 0.05 s
    glass->state = 2;
    Frames(10, 0.02f);
    EXPECT_EQ(3, p->DebrisPlays); // at once, then at 0.02 and 0.04
    // With the floor level with the pane the length is zero, so not even the first play happens.
    GlassPane* level = MakePane(false, 100.0f);
    glass->state = 2;
    Frames(3, 0.02f);
    EXPECT_EQ(0, level->DebrisPlays);
}

// ---- rounds' marks on props ------------------------------------------------------------

// The office's props and the range's scenery with their collision files as
// mkdemo packs them, and rounds fired at them.
class PropMarks : public Furniture {
protected:
    // The collision files and models must be in place before any prop is set up, because the props
    // register their collision in their first frame. A failed load ends SetUp, and the test body
    // is then skipped.
    void SetUp() override {
        Furniture::SetUp();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &BULLETFactoryBase; });
        std::vector<tools::WadEntry> files;
        std::string err;
        ASSERT_TRUE(tools::FurnitureCollisionEntries(files, err)) << err;
        ASSERT_TRUE(tools::SceneryRigs::CollisionEntries(files, err)) << err;
        for (const tools::WadEntry& f : files)
            ASSERT_TRUE(LoadCollisionFileBytes(f.name.c_str(), f.data.data(), f.data.size())) << f.name;
        for (const char* model : {PlantBig::kKind.Model, Telephone::kDefaultModel, tools::SceneryRigs::kFanModel,
                                  tools::SceneryRigs::kSignModel})
            Vorn::RegisterModel(model, Vorn::ModelDesc{});
        Vorn::ModelDesc twoLooks;
        // The mug is the one model here registered with two sub-models; the others do with the
        // default description.
        twoLooks.numSubModels = 2;
        Vorn::RegisterModel("SceneItems\\Cups\\bank-mug.mtxt", twoLooks);
        firer = Place(new DummyObject, {0, 5000, 5000}); // no model: nothing of its own is met
    }
    // The scene goes first, so nothing in it is left to use the collision data and models when
    // they are cleared.
    void TearDown() override {
        Furniture::TearDown();
        ClearCollisionData();
        Vorn::ClearModels();
    }
    // A hanging sign or a fan: the model the map names, swinging or turning
    // on its own axes.
    DummyObject* Dummy(const char* model, Vec3f at) {
        DummyObject* d = Place(new DummyObject, at);
        d->ENTITYLoadModel(model, nullptr);
        d->flagsA |= ENTITY_MAP_MODEL;
        return d;
    }
    // One rifle round from `from` along `dir`; its impact's trace line.
    std::string Shoot(Vec3f from, Vec3f dir) {
        // Earlier rounds' lines are dropped, so the line found below belongs to this round. If
        // nothing is hit the result is empty, and a search for the surface or decal in it then
        // fails the test.
        trace.clear();
        EXPECT_NE(-1, SpawnBulletFrom(*firer, from, dir, 23, 1, 4));
        Frames(2, 0.02f);
        for (const std::string& t : trace)
            if (t.find(" hits surface ") != std::string::npos) return t;
        return "";
    }
    // The pointer leads to the decal itself, not to a copy, so a test can hold it across frames
    // and watch its corners and hidden flag change. It is null when no decal is active.
    const Vorn::DecalManager::Decal* NewestDecal() {
        const int n = engine.scene.decals.GetNumActiveDecals();
        return n > 0 ? engine.scene.decals.GetDecal(n - 1) : nullptr;
    }
    DummyObject* firer = nullptr;
};

// Each prop's rounds show its own material, not the concrete's: the mark of
// its surface's row laid on it (riding it), and the bursts only metal makes;
// an entity's impact stays silent but for flesh. A prop too small for the
// 10-unit hole (the mug's 8-unit top) takes none, as a wall's edge refuses
// a hole crossing it.
TEST_F(PropMarks, EachPropsRoundsLeaveItsMaterialsMarkAndBurst) {
    const char* const sign = tools::SceneryRigs::kSignModel;
    const char* const fan = tools::SceneryRigs::kFanModel;
    // The initialisers place all five props before the first shot. They stand 300 units apart
    // along x, so a round fired at one does not meet its neighbour; the fan is shot from below, 90
    // units off its axis.
    const struct Case {
        const char* what;
        Entity* prop;
        Vec3f from, dir;
        int surface;
        const char* decal;
        bool laid;
        const char* burst; // null: none
    } cases[] = {
        {"plant", Place(new PlantBig, {0, 0, 0}), {0, 100, 300}, {0, 0, -1}, 3, "wood_1", true, nullptr},
        {"telephone", Place(new Telephone, {300, 0, 0}), {300, 100, 0}, {0, -1, 0}, 0, "default_1", true, nullptr},
        {"mug", Place(new DestructableCup, {600, 0, 0}), {600, 100, 0}, {0, -1, 0}, 6, "tile_1", false, nullptr},
        {"sign", Dummy(sign, {1200, 330, 0}), {1200, 240, 300}, {0, 0, -1}, 2, "metal_1", true, "sparks ("},
        {"fan", Dummy(fan, {900, 300, 0}), {990, 100, 0}, {0, 1, 0}, 2, "metal_1", true, "sparks ("},
    };
    Frames(1, 0.02f); // the props' set-up registers their collision
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marks add up from case to case, so each shot is compared with the counts just before it.
        const int decals = engine.scene.decals.GetNumActiveDecals();
        const int riding = world->GetDecalManager().NumRiding();
        const std::string line = Shoot(c.from, c.dir);
        // Closing the needle with " at (" makes the whole number match, so surface 2 is not found
        // in a longer number that starts with 2.
        EXPECT_NE(std::string::npos, line.find("hits surface " + std::to_string(c.surface) + " at (")) << line;
        EXPECT_NE(std::string::npos, line.find(": entity " + std::to_string(c.prop->id) + ", decal Fx\\bullet-holes\\" +
                                               c.decal + ".shader, sound none"))
            << line;
        EXPECT_EQ(std::string::npos, line.find("dust")) << line;
        if (c.burst)
            EXPECT_NE(std::string::npos, line.find(c.burst)) << line;
        else
            EXPECT_EQ(std::string::npos, line.find("sparks")) << line;
        // The trace line names the decal of the surface even when none is laid, as for the mug, so
        // only these counts show whether a mark was made. One that was laid must also be riding
        // its prop.
        EXPECT_EQ(c.laid ? decals + 1 : decals, engine.scene.decals.GetNumActiveDecals());
        EXPECT_EQ(c.laid ? riding + 1 : riding, world->GetDecalManager().NumRiding());
    }
}

// A hole in the swinging sign stays where it was shot on the board as the
// board swings (a world-fixed quad would hang in the air), is hidden while
// the sign is and goes with it.
TEST_F(PropMarks, AMarkRidesTheSwingingSignHidesWithItAndGoesWithIt) {
    DummyObject* sign = Dummy(tools::SceneryRigs::kSignModel, {0, 330, 0});
    sign->RollSpeed = 20.0f;
    sign->RollClampAngle = 30.0f;
    Frames(1, 0.02f);
    const MathLib::Matrix atShot = sign->matrix;
    ASSERT_NE(std::string::npos, Shoot({0, 240, 300}, {0, 0, -1}).find("metal_1")); // the board's middle
    const Vorn::DecalManager::Decal* d = NewestDecal();
    ASSERT_NE(nullptr, d);
    // The corners in the sign's own frame, then after a second's swing.
    auto local = [&](const MathLib::Vec3f& p) {
        // SelfInvert changes the matrix it is called on, so it works on a copy. The sign's matrix
        // is read anew at each call, which gives the corners in the board's frame of that moment.
        MathLib::Matrix inv = sign->matrix;
        return inv.SelfInvert().TransformPoint(p);
    };
    Vec3f before[4];
    for (int i = 0; i < 4; ++i) before[i] = local(d->corners[i]);
    const Vec3f firstCorner = d->corners[0];
    Frames(50, 0.02f);
    const MathLib::Vec3f up = sign->matrix.row[1].Xyz(), upAtShot = atShot.row[1].Xyz();
    EXPECT_GT((up - upAtShot).Magnitude(), 0.1f) << "the sign has swung";
    // The two checks belong together: in the world the corner has moved more than 5 units, while
    // in the sign's frame each corner has stayed within 0.05. A mark left hanging in the air would
    // fail both.
    EXPECT_GT((d->corners[0] - firstCorner).Magnitude(), 5.0f);
    for (int i = 0; i < 4; ++i) EXPECT_LT((local(d->corners[i]) - before[i]).Magnitude(), 0.05f) << i;
    EXPECT_FALSE(d->hidden);
    // Hiding is copied from the sign in the next frame and can be undone, so the mark must return
    // when the flag is cleared.
    sign->flagsA |= ENTITY_INVISIBLE;
    Frames(1, 0.02f);
    EXPECT_TRUE(d->hidden);
    sign->flagsA &= ~ENTITY_INVISIBLE;
    Frames(1, 0.02f);
    EXPECT_FALSE(d->hidden);
    // The sign may not be used after this, and local reads it, so only the decal and the count of
    // riding marks are checked from here on.
    sign->RemoveMeFromWorld(false);
    Frames(2, 0.02f);
    EXPECT_TRUE(d->hidden);
    EXPECT_EQ(0, world->GetDecalManager().NumRiding());
}

} // namespace furnituretest
