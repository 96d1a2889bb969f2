// The engine's parts: the event queue and music maps, players, voices,
// emitters and the 3D context's models, and start-up budgets.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndSequencer.h"
#include "audio/Common/SndTrack.h"
#include "audio/Common/SndVoice.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "tests/audio/KavTestSupport.h"

using namespace kavtest;

namespace {

// Drives the sound engine's classes directly and checks their fields, return values and log. The
// queue and map tests build their objects on the stack, while the others share a fixture holding a
// hand-set clock and the one engine instance. A test sets the clock and calls Render, so each
// result follows from exact millisecond times and not from real time. Start-up budgets are fixed
// when the instance is made, so a test that needs other budgets, or a bound sound module, releases
// the engine first and starts it again.
KAV::CSndEventItem* QueueItemAt(std::int64_t time) {
    auto* item = new KAV::CSndEventItem(nullptr, nullptr);
    item->m_time = time;
    return item;
}

// Interface ids are four-byte records compared by value, with the library's
// numbering: 0 to 17 public, 100 to 111 private.
TEST(SndInterfaceIds, RecordsOfOneValueComparedByValue) {
    static_assert(sizeof(KAV::IInterface) == 4);
    const std::pair<const KAV::IInterface*, std::uint32_t> ids[] = {
        {&KAV::IID_ISndUnknown, 0},           {&KAV::IID_ISndSystem, 1},
        {&KAV::IID_ISndEmitter, 6},           {&KAV::IID_ISndTimer, 16},
        {&KAV::IID_ISndMarker, 17},           {&KAV::IID_ISndPrivateResource, 100},
        {&KAV::IID_ISndPrivateControl, 104},  {&KAV::IID_ISndPrivateDataBank, 111},
    };
    for (const auto& [id, value] : ids) {
        EXPECT_EQ(id->value, value);
        const KAV::IInterface copy{value};
        EXPECT_TRUE(copy == *id) << value;
        // The ids in the table differ in value from the player's id, so inequality must hold for
        // each of them.
        EXPECT_TRUE(copy != KAV::IID_ISndPlayer) << value;
    }
}

// The queue stores pointers and leaves ownership with the caller: an item that Pop or Remove has
// taken out is deleted by the test.
TEST(SndQueue, CapacityEqualTimesAndRemovalKeepOrder) {
    KAV::CPriorityQueue q;
    q.Initialise(512);
    std::vector<KAV::CSndEventItem*> items;
    for (int i = 0; i < 512; ++i) {
        // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the 512 times are all
        // different and arrive scrambled: 0, 919, 838, 757 and so on.
        items.push_back(QueueItemAt((i * 7919) % 1000));
        ASSERT_EQ(q.Push(items.back()), 1) << i;
    }
    KAV::CSndEventItem* extra = QueueItemAt(5);
    // A full queue refuses the push with 0 and does not take the item, which therefore stays with
    // the test and is deleted below.
    EXPECT_EQ(q.Push(extra), 0);
    // Removing from any position leaves a heap that pops in time order.
    for (unsigned p : {1u, 2u, 100u, 300u, 500u}) {
        // Positions count from 1, the top of the heap. Four items are already gone when 500 is
        // reached, so 508 remain and the position is still in range.
        KAV::CSndEventItem* gone = q.At(p);
        EXPECT_EQ(q.Remove(gone), 1);
        // The item is no longer queued but not yet deleted, so the second removal has a valid
        // pointer to look for and must report 0.
        EXPECT_EQ(q.Remove(gone), 0);
        delete gone;
    }
    // Below the smallest queued time, 0, so the first pop passes the order check.
    std::int64_t last = -1;
    while (KAV::CSndEventItem* it = q.Pop()) {
        EXPECT_GE(it->m_time, last);
        last = it->m_time;
        delete it;
    }
    delete extra;

    KAV::CSndEventItem* a = QueueItemAt(10);
    KAV::CSndEventItem* b = QueueItemAt(10);
    q.Push(a);
    q.Push(b);
    // The limit is inclusive: 9 leaves both items of time 10 queued, and 10 releases one of them.
    EXPECT_EQ(q.PopIfLessThanOrEqual(9), nullptr);
    EXPECT_EQ(q.PopIfLessThanOrEqual(10), b); // the later push pops first
    EXPECT_EQ(q.Pop(), a);
    EXPECT_EQ(q.Pop(), nullptr);
    delete a;
    delete b;
}

TEST(SndMaps, TempoAndSignature) {
    KAV::CTempoMap tempo;
    EXPECT_EQ(tempo.ConvertRealToMetered(1000), 0); // empty
    tempo.AddTempoEntry(120.0f, 0, 0);
    KAV::CTempoMapEntry* e = tempo.Find(0, KAV::CLOCK_REAL);
    ASSERT_NE(e, nullptr);
    // The period is in milliseconds a tick with 768 ticks to a quarter, so multiplying by 768 and
    // by 1000 gives microseconds: 60,000,000 / 120 = 500,000.
    EXPECT_NEAR(e->m_endPeriod * 768000.0, 500000.0, 1e-6); // microseconds a quarter
    EXPECT_NEAR(e->m_endPeriod, 0.651, 0.001);               // ms a tick
    // At 120 beats a minute 1000 ms holds two quarters, 2 * 768 = 1536 ticks.
    EXPECT_EQ(tempo.ConvertRealToMetered(1000), 1536);
    EXPECT_EQ(tempo.Find(0, 2), nullptr);

    KAV::CSignatureMap sig;
    sig.AddSignatureEntry(0, 768, 3072);
    sig.AddSignatureEntry(0, 768, 3072); // identical: not entered
    sig.AddSignatureEntry(9000, 0, 0);   // a zero length would divide by 0
    EXPECT_EQ(sig.Count(), 1u);
    std::int32_t bar = -1, beat = -1, tick = -1;
    // Bars and beats count from 0. Two bars of 3072 take 6144 of the 7000 ticks; the remaining 856
    // hold one beat of 768 and 88 ticks.
    sig.DecomposeTime(7000, &bar, &beat, &tick);
    EXPECT_EQ(bar, 2);
    EXPECT_EQ(beat, 1);
    EXPECT_EQ(tick, 88);
}

// Gives each test an engine with budgets of 44, 60 and 4. Tests may release that engine
// themselves, and those that restart it must do so first, because GetInstance hands back a living
// instance whatever the new description says.
struct SndEngineTest : ::testing::Test {
    ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    KAV::CSndEngine* e() { return static_cast<KAV::CSndEngine*>(engine); }
    void Start(std::uint32_t buffers2, std::uint32_t buffers4, std::uint32_t streams) {
        // Some tests search the log for a line, so entries from an earlier engine must not be left
        // in it.
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        desc.buffers2 = buffers2;
        desc.buffers4 = buffers4;
        desc.streams = streams;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_NE(engine, nullptr);
    }
    void SetUp() override { Start(44, 60, 4); }
    void TearDown() override {
        // The pointer is not cleared when a test releases the engine, so the living instance is
        // asked for instead; releasing through the stale pointer would be a second release.
        if (KAV::ISndSystem::GetInstance(nullptr)) engine->Release();
    }
    // Times are absolute, not steps: the engine works out the elapsed time from its previous tick.
    void At(std::int64_t ms) {
        timer.ms = ms;
        engine->Render(nullptr);
    }
};

TEST_F(SndEngineTest, StartUpBudgetsAndEnumeration) {
    EXPECT_EQ(e()->Desc().streams, 4u);
    EXPECT_EQ(e()->Desc().buffers2, 44u);
    KAV::ISndSystem::_INTERFACE_DESC other;
    other.timer = &timer;
    other.streams = 60;
    // The second description asks for 60 streams, yet the same engine comes back with its first
    // budgets.
    EXPECT_EQ(KAV::ISndSystem::GetInstance(&other), engine); // ignored
    engine->Release();
    Start(44, 0, 60);
    // The request for 60 streams is cut to 48, and streams are served first: nothing is left of
    // the 44 buffers2 asked for.
    EXPECT_EQ(e()->Desc().streams, 48u);
    EXPECT_EQ(e()->Desc().buffers2, 0u);

    Player(engine, "Default");
    KAV::ISndInterface* out = nullptr;
    EXPECT_EQ(engine->Enumerate(KAV::IID_ISndPlayer, nullptr, &out), 1); // a null cookie: position 0
    // Player names are matched without regard to case, so both spellings reach the one player.
    EXPECT_EQ(out->GetInterface(KAV::IID_ISndPlayer), Player(engine, "DEFAULT"));
    unsigned cookie = 0;
    EXPECT_EQ(engine->Enumerate(KAV::IID_ISndPlayer, &cookie, nullptr), 0);
    EXPECT_EQ(engine->Enumerate(KAV::IID_ISndEmitter, &cookie, &out), 0);
    // The pointer still held the player from the earlier call, so this shows that a failed
    // enumeration clears it.
    EXPECT_EQ(out, nullptr);
}

TEST_F(SndEngineTest, StreamBudgetComesBackThroughReleaseInterface) {
    // The fixture's engine goes first so that the module exists before the new engine starts. The
    // module is destroyed when the test body ends, before TearDown runs, which is why the engine
    // is also released inside the body.
    engine->Release();
    SoundModule module;
    Start(44, 60, 4);
    ASSERT_TRUE(Bind(engine));
    KAV::ISndBuffer::_INTERFACE_DESC desc;
    desc.flags = KAV::ISndBuffer::FLAG_STREAM;
    std::vector<KAV::ISndBuffer*> held;
    for (int i = 0; i < 4; ++i) {
        auto* b = static_cast<KAV::ISndBuffer*>(engine->CreateInterface(KAV::IID_ISndBuffer, &desc));
        ASSERT_NE(b, nullptr) << i;
        held.push_back(b);
    }
    // Four buffers have used up the stream budget of 4, so the fifth request fails and returns
    // null.
    EXPECT_EQ(engine->CreateInterface(KAV::IID_ISndBuffer, &desc), nullptr);
    e()->ReleaseInterface(KAV::IID_ISndBuffer, held.back());
    // The returned buffer must leave the list, or the loop below would give it back twice.
    held.pop_back();
    auto* again = static_cast<KAV::ISndBuffer*>(engine->CreateInterface(KAV::IID_ISndBuffer, &desc));
    EXPECT_NE(again, nullptr);
    held.push_back(again);
    KAV::ISndBuffer::_INTERFACE_DESC none;
    EXPECT_EQ(engine->CreateInterface(KAV::IID_ISndBuffer, &none), nullptr); // no kind bit
    for (KAV::ISndBuffer* b : held) e()->ReleaseInterface(KAV::IID_ISndBuffer, b);
    // The description holds what is still available, not the figure given at the start, so it is
    // back at 4 once the buffers have been returned.
    EXPECT_EQ(e()->Desc().streams, 4u);
    engine->Release();
}

TEST_F(SndEngineTest, AStrongerStreamTakesTheWeakestBuffer) {
    engine->Release();
    SoundModule module;
    Start(44, 60, 4);
    ASSERT_TRUE(Bind(engine));
    KAV::ISndEmitter::_INTERFACE_DESC parentDesc;
    auto* parent = static_cast<KAV::CSndEmitter*>(static_cast<KAV::ISndEmitter*>(engine->CreateInterface(KAV::IID_ISndEmitter, &parentDesc)));
    auto* voice = static_cast<KAV::CSndVoice*>(static_cast<KAV::ISndVoice*>(engine->CreateInterface(KAV::IID_ISndVoice, nullptr)));
    ASSERT_TRUE(parent && voice);
    // The voice is joined to its emitter by hand, since no Play call does it here. The reference
    // added next stands for the voice's hold on the parent and is paid back by one of the two
    // parent releases at the end.
    voice->m_emitter = parent;
    parent->AddRef();
    e()->AddVoiceToSequencerList(voice);
    std::vector<KAV::CSndEmitter*> streams;
    // Two emitters share the lowest priority, 3, to show which of them loses its buffer.
    for (std::uint16_t priority : {5, 3, 3, 9}) {
        KAV::ISndEmitter::_INTERFACE_DESC d;
        d.flags = 0x40000001;
        d.priority = priority;
        auto* s = static_cast<KAV::CSndEmitter*>(static_cast<KAV::ISndEmitter*>(engine->CreateInterface(KAV::IID_ISndEmitter, &d)));
        ASSERT_NE(s->Buffer(), nullptr);
        parent->AttachSoundEmitter(s); // held by us and the parent, as a track's
        streams.push_back(s);
    }
    // Each emitter took a stream buffer when it was made, so the budget of 4 is spent and a
    // further stream has to take one in use.
    EXPECT_EQ(e()->Desc().streams, 0u);
    EXPECT_EQ(e()->StealBuffer(3), nullptr); // not below the weakest
    // Priority 4 is above the weakest, 3, so a buffer is given up; priority 3 only equalled it and
    // got nothing.
    KAV::ISndBuffer* taken = e()->StealBuffer(4);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(streams[1]->Buffer(), nullptr); // equal priority: the first found loses
    EXPECT_NE(streams[2]->Buffer(), nullptr);
    // The stolen buffer passes straight to the caller and not through the budget, so the caller
    // must return it with ReleaseInterface.
    EXPECT_EQ(e()->Desc().streams, 0u);
    e()->ReleaseInterface(KAV::IID_ISndBuffer, taken);
    for (KAV::CSndEmitter* s : streams) {
        s->Release(); // leaves the parent's list
        s->Release();
    }
    e()->RemoveVoiceFromSequencerList(voice);
    // Cleared so that the voice's own release has no emitter to deal with; the reference held on
    // its behalf is given back below.
    voice->m_emitter = nullptr;
    voice->Release();
    parent->Release();
    parent->Release();
    engine->Release();
}

TEST_F(SndEngineTest, DueEventsInOrderAndPausedPlayersKeepTheirDistance) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    KAV::ISndEmitter* emitter = Emitter(engine, "Game3D", 1);
    auto* v = static_cast<KAV::CSndVoice*>(emitter->Play(one));
    KAV::CSndTrack* track = nullptr;
    unsigned cookie = 0;
    v->Enumerate(KAV::IID_ISndPrivateTrack, &cookie, reinterpret_cast<void**>(&track));
    ASSERT_NE(track, nullptr);
    At(100);
    // Two queued, one due later than now: an item due now goes after both
    // that are due by now.
    KAV::TRACK_EVENT ev;
    ev.SetType(7);
    track->ScheduleRuntimeEvents(150, &ev);
    track->ScheduleRuntimeEvents(120, &ev);
    KAV::CPriorityQueue* q = e()->Queue();
    ASSERT_EQ(q->Count(), 2u);
    // The clock moves without a Render, so the tick does not dispatch anything; the scheduling
    // call below has to run the items that are due.
    timer.ms = 130;
    track->ScheduleRuntimeEvents(130, &ev); // due now: the one due at 120 first, then it
    EXPECT_EQ(q->Count(), 1u);
    EXPECT_EQ(q->At(1)->m_time, 150);
    // Paused: the queued event moves with the time that passes (from the
    // last tick at 100), so it keeps its distance from the present.
    Player(engine, "Game3D")->Pause(true);
    At(140);
    At(1140);
    // The ticks at 140 and 1140 add 40 and 1000 to the queued time: 150 + 40 + 1000 = 1190.
    EXPECT_EQ(q->At(1)->m_time, 1190);
    Player(engine, "Game3D")->Pause(false);
    // One millisecond early the event must still wait. It runs in the tick whose time equals its
    // own.
    At(1189);
    EXPECT_EQ(q->Count(), 1u);
    At(1190);
    EXPECT_EQ(q->Count(), 0u);
    emitter->Release();
}

TEST_F(SndEngineTest, PlayerAttributesFadesAndRamps) {
    auto* p = static_cast<KAV::CSndPlayer*>(Player(engine, "Game3D"));
    // Volumes are in hundredths of a decibel between -10000 and 0: a ratio of 2 is held at 0, a
    // ratio of 0 at -10000, and 0.5 gives 2000 * log10(0.5), about -602.
    struct Case {
        KAV::ISndPlayer::eAttributes attribute;
        float value;
        int stored;
    } cases[] = {{KAV::ISndPlayer::ATTR_VOLUME, 2.0f, 0},
                 {KAV::ISndPlayer::ATTR_VOLUME, 0.0f, -10000},
                 {KAV::ISndPlayer::ATTR_PITCH, -3.0f, -40807},
                 {KAV::ISndPlayer::ATTR_LEVEL, 0.5f, -602}};
    for (const Case& c : cases) {
        p->SetAttribute(c.attribute, c.value);
        const int got = c.attribute == KAV::ISndPlayer::ATTR_VOLUME  ? p->m_volume
                        : c.attribute == KAV::ISndPlayer::ATTR_PITCH ? p->m_pitch
                                                                     : p->m_fadeLevel;
        if (c.attribute == KAV::ISndPlayer::ATTR_PITCH)
            EXPECT_EQ(got, KAV::Math::RatioToPitch(0.001f)); // ratios at or below 0 held at 0.001
        else
            EXPECT_EQ(got, c.stored) << c.attribute << " " << c.value;
    }
    // A fade value of 0 also puts the level back to 0 from the -602 left by the last case.
    p->SetAttribute(KAV::ISndPlayer::ATTR_FADE, 0.0f);
    EXPECT_EQ(p->m_fadeRate, 0);
    EXPECT_EQ(p->m_fadeLevel, 0);
    p->m_fadeRate = -100;
    // The 1600 ms are more than enough or just enough to reach the floor; there the level stops at
    // -10000 and the rate is cleared, which ends the fade.
    for (int i = 0; i < 100; ++i) p->Tick(16);
    EXPECT_EQ(p->m_fadeLevel, -10000);
    EXPECT_EQ(p->m_fadeRate, 0);
    EXPECT_EQ(p->m_time, 0); // no tempo map: no running time

    // A ramp of 3 steps from 0.5 by 0.3 applies 0.5, 0.8, 1.0, then goes.
    KAV::CSndParameterControl* c = new KAV::CSndParameterControl(1, nullptr);
    e()->ScheduleParameterControls(c);
    KAV::_PARAMETER_ENTRY entry;
    entry.steps = 3;
    entry.start = 0.5f;
    entry.step = 0.3f;
    c->SetEntry(&entry, "x");
    // The value in force is the start plus one step fewer than the counter. SetEntry applies the
    // first step at once, so 0.5 can be read before any tick.
    std::vector<float> seen{c->m_start + (c->m_counter - 1) * c->m_step};
    At(10);
    seen.push_back(KAV::RANGE(0.0f, c->m_start + (c->m_counter - 1) * c->m_step, 1.0f));
    EXPECT_EQ(e()->FindParameterContext(1, nullptr), c);
    // The third step would give 0.5 + 2 * 0.3 = 1.1, held to 1.0. The control leaves the engine in
    // this same tick, so it is not read afterwards.
    At(20);
    EXPECT_EQ(e()->FindParameterContext(1, nullptr), nullptr);
    EXPECT_FLOAT_EQ(seen[0], 0.5f);
    EXPECT_FLOAT_EQ(seen[1], 0.8f);
    auto* zero = new KAV::CSndParameterControl(2, nullptr);
    e()->ScheduleParameterControls(zero);
    // With no steps to run, the control must be gone by the next tick and not stay scheduled.
    entry.steps = 0;
    zero->SetEntry(&entry, "y");
    At(30);
    EXPECT_EQ(e()->FindParameterContext(2, nullptr), nullptr);
}

TEST_F(SndEngineTest, VoiceStatesPitchesAndVolumes) {
    KAV::ISndResource* one = RegisterTone(engine, "one.wav", 1.0);
    auto* emitter = static_cast<KAV::CSndEmitter*>(Emitter(engine, "Game3D", 1));
    auto* v = static_cast<KAV::CSndVoice*>(emitter->Play(one));
    ASSERT_NE(v, nullptr);
    const float ten = 10.0f;
    // The call returns 0 although it stores the pitch. The request of 10 is held at 8192, and the
    // total for a track is then limited to 8191.
    EXPECT_EQ(v->Set(KAV::VOICECMD_PITCH, &ten), 0);
    EXPECT_EQ(v->m_pitchOffset, 8192);
    EXPECT_EQ(v->TrackPitch(nullptr), 8191);
    struct Rate {
        std::uint32_t hz;
        short pitch;
    } rates[] = {{48000, 0}, {24000, -4096}, {120000, 0}};
    // Rates are measured against 48000 Hz with 4096 to an octave, so 24000 gives -4096. A rate
    // above 48000 gives 0 and is not raised.
    for (const Rate& r : rates) EXPECT_EQ(KAV::CSndVoice::CalculatePitch(r.hz), r.pitch) << r.hz;
    v->m_volumeOffset = -8000;
    v->m_crossfadeVolume = -8000;
    // The two offsets add up to -16000, which is held at the floor of -10000.
    EXPECT_EQ(v->TrackVolume(nullptr), -10000);
    v->m_volumeOffset = 0;
    v->m_crossfadeVolume = 0;
    EXPECT_EQ(v->TrackVolume(nullptr), 0);
    // One-point curves give that point's y for every value; no points: nothing.
    KAV::CSndParameterControl control(1, v);
    control.m_start = 0.7f;
    const std::uint16_t xs[] = {100};
    const std::int16_t ys[] = {-300};
    KAV::CSndTrack* track = nullptr;
    unsigned cookie = 0;
    v->Enumerate(KAV::IID_ISndPrivateTrack, &cookie, reinterpret_cast<void**>(&track));
    ASSERT_NE(track, nullptr);
    v->ApplyParameterControl(&control, 0, 0, xs, ys, 1);
    EXPECT_EQ(track->m_volumeMix, -300);
    // With a count of 0 the points are not used, so the mix keeps the -300 from the call before.
    v->ApplyParameterControl(&control, 0, 0, xs, ys, 0);
    EXPECT_EQ(track->m_volumeMix, -300);
    v->Pause(true);
    EXPECT_EQ(v->GetState(), KAV::ISndVoice::STATE_PAUSED);
    v->Pause(false);
    // The one-second tone has run out by now. The test asks the emitter about the voice and does
    // not read the voice itself any more.
    At(2000);
    EXPECT_EQ(emitter->GetStatus(static_cast<KAV::ISndVoice*>(v)), KAV::SNDVOICE_FINISHED);
    EXPECT_TRUE(LogHas("voice end 1 player Game3D sound one.wav"));
    emitter->Release();
}

TEST_F(SndEngineTest, VoiceTransitionsRefuseDoneAndDeferred) {
    auto* v = static_cast<KAV::CSndVoice*>(static_cast<KAV::ISndVoice*>(engine->CreateInterface(KAV::IID_ISndVoice, nullptr)));
    ASSERT_NE(v, nullptr);
    // States are set by hand to reach each refusal without playing a sound; 0 means the request
    // was refused.
    v->m_state = KAV::ISndVoice::STATE_DONE;
    EXPECT_EQ(v->Play(0), 0);
    EXPECT_EQ(v->Stop(0), 0);
    v->m_state = KAV::ISndVoice::STATE_DEFERRED;
    EXPECT_EQ(v->Pause(true), 0);
    // No tracks: finished on its first tick.
    v->m_state = KAV::ISndVoice::STATE_PLAYING;
    // The extra reference keeps the voice alive through the tick that finishes it, so its state
    // can be read afterwards; the release below gives it back.
    v->AddRef();
    v->Tick(0);
    EXPECT_EQ(v->GetState(), KAV::ISndVoice::STATE_DONE);
    v->Release();
    // An empty range returns its bound. Otherwise the upper bound is excluded, as the loop checks:
    // -100 may come up, 100 may not.
    EXPECT_EQ(KAV::CSndEngine::SelectParameterVariation(5, 5), 5);
    for (int i = 0; i < 2000; ++i) {
        const int r = KAV::CSndEngine::SelectParameterVariation(-100, 100);
        ASSERT_GE(r, -100);
        ASSERT_LT(r, 100);
    }
}

TEST_F(SndEngineTest, ContextAttenuationPanAndDoppler) {
    auto* listener = static_cast<KAV::CSndDriver3D*>(
        static_cast<KAV::ISndDriver3D*>(engine->GetInterface(KAV::IID_ISndDriver3D)));
    ASSERT_NE(listener, nullptr);
    // With up along y and forward along z, a source at positive x lies to the listener's right.
    const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0}, fwd[3] = {0, 0, 1};
    listener->SetPosition(origin);
    listener->SetVelocity(origin);
    listener->SetOrientation(up, fwd);
    KAV::CSndCustom3DContext c;
    struct Att {
        float x;
        int mb;
    } atts[] = {{50.5f, -602}, {0.5f, 0}, {150.0f, -10000}};
    for (const Att& a : atts) {
        c.m_position = MathLib::Vec3f{a.x, 0, 0};
        EXPECT_EQ(c.GetAttentuation(), a.mb) << a.x;
    }
    struct Pan {
        MathLib::Vec3f at;
        // Pan includes the loss over distance: 10 units away costs 82, on one side or straight
        // ahead, and a source fully to the right silences the left. At the listener's own position
        // there is no direction, so both sides are at full level.
        int left, right;
    } pans[] = {{{10, 0, 0}, -10000, -82}, {{0, 0, 10}, -82, -82}, {{0, 0, 0}, 0, 0}};
    for (const Pan& p : pans) {
        c.m_position = p.at;
        // Neither expected result is 1, so an output that GetPan2D left unwritten would show.
        int l = 1, r = 1;
        c.GetPan2D(&l, &r);
        EXPECT_EQ(l, p.left) << p.at.x << "," << p.at.z;
        EXPECT_EQ(r, p.right) << p.at.x << "," << p.at.z;
    }
    // Equal distances would make the falloff divide by 0. The source at 10 lies beyond both, yet
    // it must come out at full level on both sides.
    c.m_minDistance = c.m_maxDistance = 5.0f; // range 0
    c.m_position = MathLib::Vec3f{10, 0, 0};
    int l = 1, r = 1;
    c.GetPan2D(&l, &r);
    EXPECT_EQ(l + r, 0);
    EXPECT_EQ(c.GetAttentuation(), 0);

    // Doppler: a closing source is heard higher, a receding one lower.
    timer.ms = 1000;
    // The source is ahead of the listener on z, so a negative z velocity brings it closer and a
    // positive one takes it away.
    c.m_position = MathLib::Vec3f{0, 0, 1000};
    c.m_velocity = MathLib::Vec3f{0, 0, -5000}; // 50 m/s towards the listener
    const short closing = c.GetDoppler();
    c.m_velocity = MathLib::Vec3f{0, 0, 5000};
    const short receding = c.GetDoppler();
    EXPECT_GT(closing, 0);
    EXPECT_LT(receding, 0);
    c.m_velocity = MathLib::Vec3f{0, 0, -200000000}; // faster than sound
    // Past the speed of sound the usual formula breaks down, so the shift is held at 4096, one
    // octave up.
    EXPECT_EQ(c.GetDoppler(), 4096);
    // The velocity is still the extreme one, so the 0 comes from the cleared time alone.
    c.m_time = 0;
    EXPECT_EQ(c.GetDoppler(), 0);

    auto* emitter = static_cast<KAV::CSndEmitter*>(Emitter(engine, "Game3D"));
    EXPECT_EQ(emitter->Set(7, &l), 0);
    EXPECT_EQ(emitter->Set(KAV::AUDIOCMD_POSITION, origin), 1);
    emitter->Release();
}

TEST_F(SndEngineTest, EmitterWithoutBufferAndTheFlush) {
    KAV::ISndEmitter::_INTERFACE_DESC desc;
    desc.flags = 0x20000000; // a direct buffer: none while the module is unbound
    auto* emitter = static_cast<KAV::CSndEmitter*>(static_cast<KAV::ISndEmitter*>(engine->CreateInterface(KAV::IID_ISndEmitter, &desc)));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->Buffer(), nullptr);
    // With no buffer attached these calls must do nothing, and the emitter must report neither
    // playing nor a buffer.
    emitter->StartBuffer();
    emitter->StopBuffer(0);
    emitter->SetOutputBuffer(nullptr, false);
    EXPECT_FALSE(emitter->IsPlaying());
    EXPECT_EQ(emitter->GetInterface(KAV::IID_ISndBuffer), nullptr);
    emitter->AutoRelease(20); // released at once

    KAV::ISndResource* loop = nullptr;
    {
        tools::WaveDesc looped = tools::ToneWave(0.1, 8000);
        // A looping sound does not end by itself, so its voice is still active when the flush
        // begins.
        looped.loop = true;
        looped.loopLength = 100;
        loop = Register(engine, "loop.wav", tools::WriteWave(looped));
    }
    ASSERT_NE(loop, nullptr);
    KAV::ISndEmitter* e2 = Emitter(engine, "Game3D");
    e2->Play(loop);
    At(10);
    // The flush takes two calls: 0 means there is still work pending, 1 that it is finished, and
    // after that no voice is active.
    EXPECT_EQ(e()->FlushPendingAllocations(KAV::CSndEngine::kFlushAll), 0);
    EXPECT_EQ(e()->FlushPendingAllocations(KAV::CSndEngine::kFlushAll), 1);
    EXPECT_EQ(e()->GetActiveVoiceCount(0), 0u);
    At(20);
    At(30); // the first tick after a reset has delta 0
    engine->Reset(false);
    EXPECT_EQ(e()->m_lastTick, 0);
    e2->Release();
}

} // namespace

namespace {

TEST_F(SndEngineTest, AnEmitterHeldPastTheEngineIsLetGoSafely) {
    KAV::ISndEmitter* held = Emitter(engine, "Game3D", 2); // owns a 3D mixer group
    ASSERT_NE(held->GetInterface(KAV::IID_ISndBuffer), nullptr);
    // The test still holds its reference, so the emitter outlives the engine and can be asked
    // about its buffer. TearDown then finds no instance and releases nothing.
    engine->Release();
    // Its buffer and player went back with the engine.
    EXPECT_EQ(held->GetInterface(KAV::IID_ISndBuffer), nullptr);
    // This was the last reference, so the count reaches 0 with no engine left to help.
    EXPECT_EQ(held->Release(), 0u);
}

} // namespace
