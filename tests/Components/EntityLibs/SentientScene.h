// Fixtures of the sentient tests: a world of the game's class with a fake
// audio library, map records built with the script writer, and a scripted
// test strat.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntitySound.h"
#include "Components/EntityLibs/Router.h"
#include "Components/EntityLibs/Sentient.h"
#include "core/DbgPrint.h"
#include "tools/lib/ScriptWriter.h"
#include "world/PersistData.h"
#include "world/World.h"

// ---- a fake audio library ----

// A wave whose first loop has the given length.
struct FakeSound : KAV::ISndWave {
    unsigned int loopLength = 0;
    explicit FakeSound(int loop = 0) : loopLength(static_cast<unsigned int>(loop)) {}
    // The void* result drops the type, so the pointer is converted to ISndWave* first. Any other
    // interface id gets null.
    void* GetInterface(const KAV::IInterface& id, void*) override {
        return id == KAV::IID_ISndPrivateWave ? static_cast<KAV::ISndWave*>(this) : nullptr;
    }
    // The counts are constant because the sound is a member of FakeAudio and must not be deleted
    // through its references.
    unsigned int AddRef() override { return 1; }
    unsigned int Release() override { return 1; }
    int GetDescriptor(KAV::_OBJECTDESC*) override { return 0; }
    int SetDescriptor(KAV::_OBJECTDESC*) override { return 0; }
    int Load(KAV::ISndFile*, KAV::_RIFFHEADER&) override { return 0; }
    const KAV::IInterface& GetResourceID() const override { return KAV::IID_ISndPrivateWave; }
    void SetDataStart(std::uint32_t) override {}
    void SetDataLength(unsigned int) override {}
    std::uint32_t GetDataStart() const override { return 0; }
    unsigned int GetDataLength() const override { return 0; }
    unsigned int GetPlayStart() const override { return 0; }
    unsigned int GetPlayLength() const override { return 0; }
    unsigned int GetLoopStart(unsigned int) const override { return 0; }
    // Only loop 0 has a length; any other loop reports 0.
    unsigned int GetLoopLength(unsigned int loop) const override { return loop == 0 ? loopLength : 0; }
    const KAV::tWAVEFORMATEX* GetWaveFormat() const override { return nullptr; }
    void GetAssociatedData(std::uint32_t*, unsigned int*) override {}
};

struct FakeVoice : KAV::ISndVoice {
    // Counted down by FakeEmitter::GetStatus, once per query, not by elapsed time.
    int framesLeft;
    explicit FakeVoice(int frames) : framesLeft(frames) {}
};

struct FakeEmitter : KAV::ISndEmitter {
    // Voices are kept until the emitter is destroyed, so the raw pointers Play hands out stay
    // valid after a stop or a finish.
    std::vector<std::unique_ptr<FakeVoice>> voices;
    // Copied into each voice at Play, so a change affects later voices only. With 3, the first two
    // status queries answer playing and the third finished.
    int voiceFrames = 3;
    int plays = 0, stops = 0;
    // Points to a bool owned by FakeAudio, which must outlive any call to Release.
    bool* released;
    MathLib::Vec3f position{};
    explicit FakeEmitter(bool* r) : released(r) {}
    KAV::ISndVoice* Play(KAV::ISndResource*) override {
        ++plays;
        voices.push_back(std::make_unique<FakeVoice>(voiceFrames));
        return voices.back().get();
    }
    // Both overloads only count the call and return 1; the voice's remaining frames are untouched.
    int Stop(KAV::ISndResource*, int) override { return ++stops, 1; }
    int Stop(KAV::ISndVoice*, int) override { return ++stops, 1; }
    int GetStatus(KAV::ISndVoice* v) override {
        auto* fv = static_cast<FakeVoice*>(v);
        // Asking is what advances the voice, so an extra query shortens it. A null voice answers
        // playing.
        return fv && --fv->framesLeft <= 0 ? KAV::SNDVOICE_FINISHED : KAV::SNDVOICE_PLAYING;
    }
    // Records the release without deleting: FakeAudio owns the emitter, and a test can still read
    // its counters afterwards.
    unsigned Release() override {
        *released = true;
        return 0;
    }
    int Set(int command, const void* value) override {
        // The value is read as three consecutive floats. Other commands are accepted and ignored.
        if (command == KAV::AUDIOCMD_POSITION) {
            const float* f = static_cast<const float*>(value);
            position = {f[0], f[1], f[2]};
        }
        return 1;
    }
};

struct FakeAudio : IWorldAudio {
    FakeSound sound;
    std::vector<std::unique_ptr<FakeEmitter>> emitters;
    // One flag per emitter, at the same index. Each bool has its own allocation, so its address
    // holds while the vector grows.
    std::vector<std::unique_ptr<bool>> releasedFlags;
    bool* worldDone = nullptr;
    int worldPlays = 0;
    KAV::ISndResource* LoadSound(const char* name, unsigned int) override {
        // The name "missing" stands for a failed load; every other name shares the one sound.
        return std::string(name) == "missing" ? nullptr : &sound;
    }
    // Clears the caller's flag and remembers it, but never sets it: a test ends the sound by
    // writing true through worldDone. Only the latest call's flag is kept.
    void Play(KAV::ISndResource*, const MathLib::Vec3f&, float, float, float, bool* done) override {
        ++worldPlays;
        worldDone = done;
        if (done) *done = false;
    }
    void Reset(bool) override {}
    void Update(WorldCamera*) override {}
    KAV::ISndSystem* GetSndSystem() override { return nullptr; }
    void Pause(bool) override {}
    void Play(const char*, const char*, KAV::ISndEmitter*) override {}
    void SetVolume(const char*, float) override {}
    float GetVolume(const char*) override { return 0.0f; }
    void SetFade(float) override {}
    KAV::ISndPlayer* CreatePlayer(const char*) override { return nullptr; }
    KAV::ISndEmitter* CreateEmitter(const char*, unsigned int, unsigned short) override {
        releasedFlags.push_back(std::make_unique<bool>(false));
        emitters.push_back(std::make_unique<FakeEmitter>(releasedFlags.back().get()));
        return emitters.back().get();
    }
    void WithdrawDoneFlag(bool* done) override {
        // Forgets the flag only if it is the remembered one, so withdrawing an older flag leaves a
        // newer sound's alone.
        if (worldDone == done) worldDone = nullptr;
    }
};

// ---- a scripted strat ----

// Its scripted moves finish once it stands within 1 unit of the goal; its
// scripted movement handler walks it 50 units a frame toward the goal.
class ScriptedStrat : public ENTITYsentient {
public:
    std::vector<std::string> log;
    int forcedState = -1;
    float stride = 50.0f;

    // Replaces the caller's second argument with 1.0f and adds option 0x20 before handing the move
    // to the base class.
    bool MakeMove(MathLib::Vec3f goal, float, float speed, float turnRate, int options, int mode) override {
        return ENTITYsentient::MakeMove(goal, 1.0f, speed, turnRate, options | 0x20, mode);
    }
    bool ScriptMoveToMethod(int kind, bool start, const MathLib::Vec3f& goal) override {
        // Logged on the starting call only, so a move adds one line however many frames it takes,
        // such as "move 2 100,0,50".
        if (start) log.push_back("move " + std::to_string(kind) + " " + Text(goal));
        return ENTITYsentient::ScriptMoveToMethod(kind, start, goal);
    }
    void ScriptedMovementHandler(int, const MathLib::Vec3f& goal) override {
        // Walk toward the current order, taking the next one on arrival.
        MathLib::Vec3f aim = routeOrderIndex > 0 && routeOrderIndex <= static_cast<int>(routeOrders.size())
                                 ? currentOrderPosition
                                 : goal;
        MathLib::Vec3f d = aim - Position();
        float len = d.Magnitude();
        // From 120 units away the strat has 70 left, then 20, and the third call lands exactly on
        // the aim. Taking this branch at distance 0 also keeps the division below from dividing by
        // zero.
        if (len <= stride) {
            SetPosition(aim);
            // A newly fetched order is walked from the next call on, as aim was chosen before it.
            // With no order left the strat is put on the goal, whatever the distance.
            if (!FetchNextRouteCommand()) SetPosition(goal);
        } else {
            SetPosition(Position() + d * (stride / len));
        }
    }
    void SetPosition(const MathLib::Vec3f& p) { matrix.row[3] = {p.x, p.y, p.z, 1.0f}; }
    static std::string Text(const MathLib::Vec3f& v) {
        // The casts cut toward zero, so 99.9 is logged as 99.
        return std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + "," +
               std::to_string(static_cast<int>(v.z));
    }

    void InitialiseEntityMembers() override {
        ENTITYsentient::InitialiseEntityMembers();
        // Done after the base initialisation, so that nothing set there overrides it.
        SetGravity(false);
    }
    int Init() { return 1; }
    int Idle() {
        for (;;) {
            // A negative value means no state was forced and the sleep goes on; 0 is a valid
            // state.
            int forced = SleepInState();
            if (forced >= 0) return forced;
        }
    }
    int Seven() {
        forcedState = 7;
        return Idle();
    }
    void Despatch(int state, bool isTrigger) override {
        // The first entry is state -3, so Init is 0, Idle is 1 and Seven is 7. The null entries
        // hold places for states 2 to 6, which have no method; removing one would shift Seven.
        static int (ScriptedStrat::*const kStates[])() = {&ScriptedStrat::FlagScriptScheduleManager,
                                                          &ScriptedStrat::RunScript,
                                                          &ScriptedStrat::FlagScriptExecutionManager,
                                                          &ScriptedStrat::Init,
                                                          &ScriptedStrat::Idle,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          &ScriptedStrat::Seven};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// ---- the scene ----

struct SentientScene : ::testing::Test {
    std::unique_ptr<BrondelsWorld> world;
    FakeAudio audio;
    // Owns the records; the world map is given raw pointers to them.
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<std::string> prints;
    WorldCamera camera;
    static inline EntityFactoryOf<ScriptedStrat> strats{"ScriptedStrat", "ENTITYsentient", 0, 0};

    void SetUp() override {
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->SetWorldAudio(&audio);
        world->WORLDGiveMeASceneView(-1)->cameras.push_back(&camera);
        world->GetWorldMap().SetNumLevelFlags(16);
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &strats; });
        // The hook captures this fixture, so TearDown must remove it before the fixture goes.
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    // The level quits while theWorld still points to the world, and the pointer is cleared before
    // the world is destroyed. Clearing the factory list keeps the next test's SetUp from adding to
    // this one's.
    void TearDown() override {
        GamePrint::SetCaptureHook(nullptr);
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
    }
    // A map record of the scripted strat at a position, with scripts.
    int AddRecord(MathLib::Vec3f at, std::vector<std::vector<int>> scripts = {}) {
        auto r = std::make_unique<PersistData>();
        // Needs the factory list SetUp adds, as the id is looked up by class name.
        r->classId = EntityClassIDFromName("ScriptedStrat");
        r->matrix.row[3] = {at.x, at.y, at.z, 1.0f};
        r->scripts = std::move(scripts);
        r->deferred = 1; // made only when a test asks for it
        records.push_back(std::move(r));
        std::vector<PersistData*> raw;
        // The map takes the whole list at once, so it is rebuilt for each added record. The
        // returned index is the record's place in it: the third record gives 2.
        for (auto& p : records) raw.push_back(p.get());
        // The records made so far keep their states.
        world->GetWorldMap().SetRecords(raw);
        return static_cast<int>(records.size()) - 1;
    }
    ScriptedStrat* Create(int mapIndex) {
        world->GetWorldMap().CreateWorldEntity(mapIndex);
        int id = world->GetWorldMap().VerifyEntityInstantiated(mapIndex);
        // The cast is unchecked; it holds because AddRecord gives every record the ScriptedStrat
        // class.
        return static_cast<ScriptedStrat*>(world->GetEntityFromWorld(id));
    }
    // dt is the step passed to each run, so 30 frames at the default make about one second.
    void Frames(int n, float dt = 1.0f / 30.0f) {
        for (int i = 0; i < n; ++i) world->Run(dt);
    }
    int Count(const std::string& needle) const {
        int n = 0;
        // Counts the prints that contain the text, not its occurrences: a print holding it twice
        // adds 1.
        for (const auto& p : prints) n += p.find(needle) != std::string::npos;
        return n;
    }
};
