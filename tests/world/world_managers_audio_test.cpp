// The radio, the ambient sound regions, and footsteps and body falls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "Components/EntityLibs/Collisionable.h"
#include "GameEntities/HEADERS/Sound_BBoxSource.h"
#include "core/CRand.h"
#include "tests/world/AudioScene.h"
#include "world/AmbientSoundManager.h"
#include "world/FootstepManager.h"
#include "world/RadioManager.h"

using namespace worldtest;

namespace {

// World audio whose emitters report the priorities they are given.
struct PriorityAudio : WorldAudio {
    // Emitters hold a pointer to this one list, so priorities from several emitters land here in
    // the order they were set. The object must therefore outlive its emitters.
    std::vector<std::uint16_t> priorities;
    struct Emitter : KAV::ISndEmitter {
        KAV::ISndEmitter* real;
        std::vector<std::uint16_t>* priorities;
        KAV::ISndVoice* Play(KAV::ISndResource* s) override { return real->Play(s); }
        int Stop(KAV::ISndResource* s, int f) override { return real->Stop(s, f); }
        int Stop(KAV::ISndVoice* v, int f) override { return real->Stop(v, f); }
        int GetStatus(KAV::ISndVoice* v) override { return real->GetStatus(v); }
        KAV::ISndVoice* GetStatus(KAV::ISndResource* s) override { return real->GetStatus(s); }
        // Frees the wrapped emitter first and then the wrapper itself, so nothing may use the
        // pointer after this call. The 0 is fixed and doesn't pass on what the real emitter
        // returned.
        unsigned Release() override {
            real->Release();
            delete this;
            return 0;
        }
        // Notes the value only for the priority command, where it must point to a 16-bit number.
        // The command still goes on to the real emitter, so playback behaves as without the
        // wrapper.
        int Set(int command, const void* value) override {
            if (command == KAV::AUDIOCMD_PRIORITY) priorities->push_back(*static_cast<const std::uint16_t*>(value));
            return real->Set(command, value);
        }
        int Get(int command, void* value) override { return real->Get(command, value); }
    };
    // The priority passed here goes straight to the base class and isn't recorded; the list shows
    // only what is set later through Set. A null emitter is passed on as null rather than wrapped.
    KAV::ISndEmitter* CreateEmitter(const char* group, unsigned int flags, unsigned short priority) override {
        KAV::ISndEmitter* real = WorldAudio::CreateEmitter(group, flags, priority);
        if (!real) return nullptr;
        auto* e = new Emitter;
        e->real = real;
        e->priorities = &priorities;
        return e;
    }
};

using Speaker = IRadioManager::Speaker;

TEST_F(AudioScene, RadioLinesOverlapEndInTheirOwnTimeAndStopWaitsForRun) {
    auto* radio = static_cast<RadioManager*>(world->GetRadioManager());
    KAV::ISndResource* longLine = Tone("long.wav", 2.0);
    KAV::ISndResource* shortLine = Tone("short.wav", 0.5);
    // Both flags start true, so finding them false after Speak proves that Speak cleared them.
    bool a = true, b = true;
    radio->Speak(Speaker(1), longLine, &a, 10);
    radio->Speak(Speaker(2), shortLine, &b, 20);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(radio->IsSpeaking(Speaker(1)));
    EXPECT_TRUE(radio->IsSpeaking(Speaker(2)));
    EXPECT_FALSE(radio->IsSpeaking(Speaker(3)));
    // The thirty rounds have to outlast the 0.5 s line yet end before the 2.0 s one. Run follows
    // each audio frame because it is what notices an ended voice and sets its flag.
    for (int i = 0; i < 30; ++i) {
        AudioFrames(1);
        radio->Run(0.0f);
    }
    EXPECT_TRUE(b);
    EXPECT_FALSE(a);
    EXPECT_FALSE(radio->IsSpeaking(Speaker(2)));
    EXPECT_TRUE(radio->IsSpeaking(Speaker(1)));
    radio->Stop();
    EXPECT_FALSE(a); // the lines stay until the next run
    radio->Run(0.0f);
    EXPECT_TRUE(a);
    EXPECT_TRUE(radio->Lines().empty());
    EXPECT_EQ(LogCount("voice start"), 2);
    // Only the long line was cut off by Stop. The short one had ended by itself, which logs no
    // stop.
    EXPECT_EQ(LogCount("voice stop"), 1);
}

TEST_F(AudioScene, RadioRefusalsSetTheFlagAndThePriorityIsTheFirstLines) {
    IWorldAudio* own = world->GetWorldAudio();
    PriorityAudio audio;
    world->SetWorldAudio(&audio);
    // Declared after the audio, so it is destroyed first, while the list its emitters point to
    // still exists.
    RadioManager radio;
    KAV::ISndResource* line = Tone("line.wav", 1.0);
    bool done = false;
    radio.Speak(Speaker(25), nullptr, &done, 5);
    EXPECT_TRUE(done); // no sound: nothing to wait for
    EXPECT_TRUE(radio.Lines().empty());
    radio.Speak(Speaker(25), line, nullptr, 7);
    radio.Speak(Speaker(25), line, nullptr, 99);
    // The refused null line with priority 5 set nothing, and the second line's 99 didn't replace
    // the 7 of the first.
    EXPECT_EQ(audio.priorities, std::vector<std::uint16_t>{7});
    bool withdrawn = false;
    radio.Speak(Speaker(4), line, &withdrawn, 0);
    audio.WithdrawDoneFlag(&withdrawn); // reaches the world's radio only
    // This radio is a local one that the world doesn't know, so the flag has to be withdrawn from
    // it directly. Otherwise the Run after Stop would set the flag to true.
    radio.WithdrawDoneFlag(&withdrawn);
    radio.Stop();
    radio.Run(0.0f);
    EXPECT_FALSE(withdrawn);
    // The local audio object dies with this function, so the world must get its own back before
    // that.
    world->SetWorldAudio(own);
}

TEST_F(AudioScene, ScriptDialogueWaitsWithAFlagAndAMissingLinePassesAtOnce) {
    Tone("Speech\\Radio\\Demo01.wav", 2.0);
    ScriptCommandCallbackPlayRadioDialogueObject line(46);
    std::snprintf(line.name, sizeof line.name, "Speech\\Radio\\Demo01.wav");
    bool wait = true;
    // With a flag the command returns false and clears the flag, so the caller waits until it
    // turns true. Without one, as in the next call, it returns true and there is nothing to wait
    // on.
    EXPECT_FALSE(world->ScriptCommandCallback(nullptr, &line, &wait));
    EXPECT_FALSE(wait);
    EXPECT_TRUE(world->ScriptCommandCallback(nullptr, &line, nullptr));
    std::snprintf(line.name, sizeof line.name, "Speech\\Radio\\Missing.wav");
    // Reset to false so that the true found below can only come from the call.
    wait = false;
    EXPECT_FALSE(world->ScriptCommandCallback(nullptr, &line, &wait));
    EXPECT_TRUE(wait);
    ScriptCommandCallbackObject stop(59);
    EXPECT_TRUE(world->ScriptCommandCallback(nullptr, &stop, nullptr));
    // The two stops are the two plays of the 2.0 s line, both still sounding. The missing line
    // never had a voice.
    EXPECT_EQ(LogCount("voice stop"), 2);
}

struct AmbientScene : AudioScene {
    AmbientSoundManager* ambient = nullptr;
    WorldCamera* camera = nullptr;
    void SetUp() override {
        AudioScene::SetUp();
        ambient = static_cast<AmbientSoundManager*>(world->GetAmbientSoundManager());
        camera = CameraAt({0, 0, 0});
    }
    // Boxes reach 100 to each side in y and z, and the camera moves along x alone. Its distance to
    // a region is therefore just the gap in x.
    MathLib::BBox3 Box(float x0, float x1) const {
        return MathLib::BBox3(MathLib::Vec3f{x0, -100, -100}, MathLib::Vec3f{x1, 100, 100});
    }
    void MoveTo(float x) { camera->matrix.row[3] = MathLib::Vec4f{x, 0, 0, 1}; }
    float Volume(KAV::ISndResource* s) const {
        for (const auto& [sound, v] : ambient->Voices())
            if (sound == s) return v.volume;
        // Differs from 0, since an entry can remain at volume 0 after its voice has stopped.
        return -1.0f; // no entry
    }
    void Frame() {
        VTimer = VTimer + 1;
        ambient->Run(0.0f);
        Audio()->Update(camera);
    }
};

TEST_F(AmbientScene, VolumeFallsWithDistanceAndTheVoiceStopsAtZero) {
    KAV::ISndResource* wind = Tone("wind.wav", 100.0);
    ambient->BindSoundToRegion(nullptr, wind, Box(-200, 200));
    ambient->BindSoundToRegion(nullptr, nullptr, Box(-200, 200));
    EXPECT_EQ(ambient->Regions().size(), 1u);
    struct Step {
        float x, volume;
        int voices;
    };
    // The box ends at x = 200. At 300 the camera is 100 out and hears 0.75, at 600 it is 400 out
    // and hears nothing, which fits a fall of 1/400 per unit.
    const Step steps[] = {{200, 1.0f, 1}, {300, 0.75f, 1}, {600, 0.0f, 0}, {651, 0.0f, 0}, {0, 1.0f, 1}};
    for (const Step& s : steps) {
        MoveTo(s.x);
        Frame();
        EXPECT_FLOAT_EQ(Volume(wind), s.volume) << s.x;
        EXPECT_EQ(LogCount("voice start") - LogCount("voice stop"), s.voices) << s.x;
    }
    // One start on the first step and one on the return to 0. The change to 0.75 keeps the running
    // voice.
    EXPECT_EQ(LogCount("voice start"), 2);
}

TEST_F(AmbientScene, SharedVoicesPlaceholdersAndEndedVoicesWaitForSilence) {
    KAV::ISndResource* hum = Tone("hum.wav", 0.5);
    KAV::ISndResource* dummy = Tone("DEFAULT.WAV", 10.0);
    ambient->BindSoundToRegion(nullptr, hum, Box(-200, 200));
    ambient->BindSoundToRegion(nullptr, hum, Box(300, 500)); // 100 out: 0.75; the nearer one wins
    ambient->BindSoundToRegion(nullptr, dummy, Box(-200, 200));
    // Here the first box is 100 away and the second 600, too far to be heard. The shared voice
    // must take the louder 0.75 and not the value of the region bound last.
    MoveTo(-300);
    Frame();
    EXPECT_FLOAT_EQ(Volume(hum), 0.75f);
    EXPECT_EQ(Volume(dummy), -1.0f); // the placeholder is never played
    EXPECT_EQ(ambient->Voices().size(), 1u);
    for (int i = 0; i < 40; ++i) Frame(); // the hum ends by itself while wanted
    EXPECT_EQ(LogCount("voice start"), 1);
    // At 2000 even the nearer box is 1500 away, so the hum falls silent for one frame. That
    // silence is what allows a new voice when the camera comes back.
    MoveTo(2000);
    Frame();
    MoveTo(0);
    Frame();
    EXPECT_EQ(LogCount("voice start"), 2);
}

TEST_F(AmbientScene, EnteringAndLeavingSetTheSourcesFlagOnce) {
    auto* source = new Sound_BBoxSource;
    world->AddEntityToWorld(source, 0);
    KAV::ISndResource* room = kavtest::Register(theSndSystem, "room.xbr", tools::WriteReverb(3, -600, -600));
    ambient->BindSoundToRegion(source, room, Box(-50, 50));
    MoveTo(500);
    Frame();
    EXPECT_EQ(source->inside, 0);
    MoveTo(50); // on the face counts as inside
    Frame();
    EXPECT_EQ(source->inside, 1);
    EXPECT_EQ(LogCount("reverb room.xbr"), 1);
    // A value the manager doesn't write in this test, so that a repeated enter event would show up
    // as a 1.
    source->inside = 7;
    Frame();
    EXPECT_EQ(source->inside, 7); // staying inside fires nothing
    MoveTo(51);
    Frame();
    EXPECT_EQ(source->inside, 0);
    ambient->Reset();
    EXPECT_TRUE(ambient->Regions().empty());
}

TEST_F(AmbientScene, TwoViewsJudgeEachRegionByTheNearerCamera) {
    KAV::ISndResource* far = Tone("far.wav", 100.0);
    ambient->BindSoundToRegion(nullptr, far, Box(1000, 1200));
    MoveTo(-5000);
    Frame();
    EXPECT_EQ(Volume(far), -1.0f);
    // The first camera stays at -5000, 6000 from the box, while this one is 100 from its face,
    // hence 0.75. The camera member still points to the first.
    CameraAt({900, 0, 0});
    Frame();
    EXPECT_FLOAT_EQ(Volume(far), 0.75f);
}

// A character standing on a floor of some material.
struct Walker : ENTITYcollisionable {
    // Does nothing, so the material and floor status remain as Stand set them.
    void Run() override {}
};

struct StepScene : AudioScene {
    Walker* walker = nullptr;
    void SetUp() override {
        AudioScene::SetUp();
        CameraAt({0, 0, 0});
        walker = new Walker;
        world->AddEntityToWorld(walker, 0);
        walker->Sound_SetRange(1.0f, 100000.0f);
        // The tones are registered before the first step or fall, because that first call fills
        // the managers' tables.
        for (const char* name :
             {"Sfx\\Footsteps\\cement_l.wav", "Sfx\\Footsteps\\L-stone.wav", "Sfx\\Footsteps\\ftwater_R01.wav",
              "Sfx\\Footsteps\\ftwater_R02.wav", "Sfx\\Footsteps\\ftwater_R03.wav",
              "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface01.wav",
              "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface02.wav",
              "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface05.wav",
              "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface06.wav"})
            Tone(name, 0.01);
    }
    void Stand(int material, bool onFloor = true) {
        walker->floorMaterial = material;
        walker->collisionStatus = onFloor ? COLLSTAT_ON_FLOOR : 0;
    }
    // The sounds started since the last call, by file name.
    std::set<std::string> Heard() {
        std::set<std::string> names;
        for (const std::string& line : platform::SoundLogLines())
            if (line.find("voice start") != std::string::npos) {
                // Cuts the name out between the last backslash and the next space. The set then
                // merges repeats, so the same sound started twice counts once.
                std::string name = line.substr(line.rfind('\\') + 1);
                names.insert(name.substr(0, name.find(' ')));
            }
        // Clearing the log makes the next call report only newer sounds.
        platform::SoundLogClear();
        return names;
    }
};

TEST_F(StepScene, StepsAndFallsPickASoundOfTheFloorOrOfConcrete) {
    auto* steps = static_cast<FootstepManager*>(world->GetFootstepManager());
    auto* falls = static_cast<BodyFallManager*>(world->GetBodyFallManager());
    // A fixed seed makes the random picks the same in every run, so the forty tries below can't
    // miss a sound by chance.
    crand::Seed(7);
    // Off the floor neither call makes a sound, yet both fill their tables.
    Stand(1, false);
    steps->PlayFootstepSoundOnEntity(walker, IFootstepManager::Left);
    falls->PlayBodyFallSoundOnEntity(walker);
    EXPECT_TRUE(steps->IsLoaded() && falls->IsLoaded()); // filled by the first call
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(steps->GetMap(IFootstepManager::Right)[13].size(), 3u);
    EXPECT_EQ(steps->GetMap(IFootstepManager::Left)[1].size(), 2u);
    // The lower-case path finds the resource registered as L-stone.wav, so lookup ignores case.
    EXPECT_EQ(steps->GetMap(IFootstepManager::Left)[1][1],
              world->LoadSound("sfx\\footsteps\\l-stone.wav"));
    struct Case {
        int surface;
        bool fall;
        IFootstepManager::Foot foot;
        std::set<std::string> allowed;
    };
    // Material 5 expects the same two sounds as material 1, which is the fall back to concrete.
    const Case cases[] = {
        {1, false, IFootstepManager::Left, {"cement_l.wav", "l-stone.wav"}},
        {5, false, IFootstepManager::Left, {"cement_l.wav", "l-stone.wav"}},
        {13, false, IFootstepManager::Right, {"ftwater_r01.wav", "ftwater_r02.wav", "ftwater_r03.wav"}},
        {2, true, IFootstepManager::Left, {"generic-surface01.wav", "generic-surface02.wav"}},
        {19, true, IFootstepManager::Left, {"generic-surface05.wav", "generic-surface06.wav"}},
    };
    for (const Case& c : cases) {
        Stand(c.surface);
        std::set<std::string> all;
        for (int i = 0; i < 40; ++i) {
            if (c.fall)
                falls->PlayBodyFallSoundOnEntity(walker);
            else
                steps->PlayFootstepSoundOnEntity(walker, c.foot);
            std::set<std::string> once = Heard();
            EXPECT_EQ(once.size(), 1u) << c.surface;
            all.insert(once.begin(), once.end());
            // Gives the 0.01 s tone time to end before the next try.
            AudioFrames(2);
        }
        // Equality works both ways: no sound from outside the set, and each allowed one heard at
        // least once.
        EXPECT_EQ(all, c.allowed) << c.surface;
    }
}

} // namespace
