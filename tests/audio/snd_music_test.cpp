// Controls played from control tables through the engine: voices made per
// control, the layer rule (priority, one per layer, crossfades, handovers at
// a beat, a bar or a marker, deferred voices), the tracks' scheduling (file
// order, loops, restarts, tempo and signature entries), parameter mixing
// and curves, and the table's voice list and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndEngine.h"
#include "audio/Common/SndPlayer.h"
#include "audio/Common/SndResourceCtrl.h"
#include "audio/Common/SndTrack.h"
#include "audio/Common/SndVoice.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundWriter.h"

using namespace kavtest;

namespace {

struct MusicSeedGuard {
    std::uint32_t saved = KAV::Util::_seed;
    ~MusicSeedGuard() { KAV::Util::_seed = saved; }
};

KAV::CSndCtrlParam* MusicTable(KAV::ISndResource* r) {
    return r && r->GetResourceID() == KAV::IID_ISndPrivateControl
               ? static_cast<KAV::CSndCtrlParam*>(static_cast<KAV::CSndResourceImpl<KAV::ISndResource>*>(r))
               : nullptr;
}

// A music track (100 bpm, 4/4: a beat of 600 ms, a bar of 2400 ms) whose
// loop ends after `loopEnd` ms; `loops` is its play event's loop count.
tools::BankTrack MusicTrack(std::uint32_t loopEnd, std::uint16_t loops = 0) {
    tools::BankTrack t;
    t.flags = 1;
    t.events = {tools::MarkerEvent(0, 1), tools::TempoEvent(0, 100.0f), tools::SignatureEvent(0, 4, 4),
                tools::PlayEvent(0, 0xFFFF, loops), tools::MarkerEvent(loopEnd, 2)};
    return t;
}

tools::BankTrack NoteTrack(std::uint32_t dependency) {
    tools::BankTrack t;
    t.events = {tools::PlayEvent(0, dependency)};
    return t;
}

tools::BankControl MusicControl(const std::string& name, std::uint16_t sound, std::uint16_t flags,
                                std::uint16_t crossfade = 0) {
    tools::BankControl c;
    c.name = name;
    c.sound = sound;
    c.flags = flags;
    c.crossfade = crossfade;
    return c;
}

// Waves 0 (4.8 s) and 1 (0.3 s); sound 0 a looping piece on layer 1 with
// priority 50, sound 1 the same with priority 40, sound 2 a short sound on
// layer 3.
tools::SoundBankDesc LayerBank(std::vector<tools::BankControl> controls) {
    tools::SoundBankDesc d;
    d.name = "music";
    d.embedded = {tools::WriteWave(tools::ToneWave(4.8, 8000)), tools::WriteWave(tools::ToneWave(0.3, 8000))};
    auto piece = [](std::uint8_t priority) {
        tools::BankSound s;
        s.player = "Music";
        s.layer = 1;
        s.priority = priority;
        s.tracks = {MusicTrack(4800), NoteTrack(0)};
        return s;
    };
    tools::BankSound shortSound;
    shortSound.layer = 3;
    shortSound.tracks = {NoteTrack(1)};
    d.sounds = {piece(50), piece(40), shortSound};
    d.crossfades = {{1000, 1000}, {0, 0}};
    d.controls = std::move(controls);
    return d;
}

struct Music : ::testing::Test {
    ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    KAV::SndResourceReport savedReport = KAV::gResourceReport;
    std::vector<std::string> lines;
    std::vector<KAV::ISndVoice*> held;
    static Music* current;
    MusicSeedGuard seed;
    void SetUp() override {
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_NE(engine, nullptr);
        current = this;
        KAV::gResourceReport.line = [](const char* text) { current->lines.emplace_back(text); };
    }
    void TearDown() override {
        for (KAV::ISndVoice* v : held) v->Release();
        engine->Release();
        KAV::gResourceReport = savedReport;
        current = nullptr;
        platform::SoundLogClear();
    }
    KAV::CSndCtrlParam* Load(const tools::SoundBankDesc& d) {
        return MusicTable(Register(engine, d.name.c_str(), tools::WriteSoundBank(d)));
    }
    // Plays a control by name; the voice is held until the test ends.
    KAV::CSndVoice* Play(KAV::CSndCtrlParam* t, const char* name, unsigned flags = 0) {
        KAV::ISndVoice* v = nullptr;
        if (!t->Play(t->GetIDFromControlName(name), nullptr, flags, &v)) return nullptr;
        held.push_back(v);
        return static_cast<KAV::CSndVoice*>(v);
    }
    // Ticks every 10 ms up to `ms`.
    void RunTo(std::int64_t ms) {
        while (timer.ms < ms) {
            timer.ms += 10;
            engine->Render(nullptr);
        }
    }
    // The first time, ticking every 10 ms up to `limit`, at which the
    // voice is in `state`; -1 if never.
    std::int64_t When(KAV::CSndVoice* v, int state, std::int64_t limit) {
        while (timer.ms < limit) {
            if (v->GetState() == state) return timer.ms;
            timer.ms += 10;
            engine->Render(nullptr);
        }
        return v->GetState() == state ? timer.ms : -1;
    }
    bool Said(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
Music* Music::current = nullptr;

KAV::CSndTrack* TrackAt(KAV::CSndVoice* v, unsigned n) {
    unsigned cookie = n;
    void* out = nullptr;
    return v->Enumerate(KAV::IID_ISndPrivateTrack, &cookie, &out) ? static_cast<KAV::CSndTrack*>(out) : nullptr;
}

} // namespace

TEST_F(Music, PlayMakesAVoicePerControlLinkedIntoTheTable) {
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("Piece", 0, 0)}));
    ASSERT_NE(nullptr, t);
    KAV::ISndPool::_POOLSTATS before;
    KAV::CSndEmitter::_pool.GetPoolStats(&before);
    KAV::CSndVoice* v = Play(t, "piece");
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ("Piece", v->GetFriendlyName());
    EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, v->GetState());
    EXPECT_EQ(1, v->Layer());
    ASSERT_NE(nullptr, v->Player());
    EXPECT_STREQ("Music", v->Player()->GetName());
    // Two tracks: the music track (global) and the note track.
    ASSERT_NE(nullptr, TrackAt(v, 1));
    EXPECT_EQ(v->GetGlobalTrack(), TrackAt(v, 0));
    EXPECT_EQ(nullptr, TrackAt(v, 2));
    unsigned cursor = 0;
    KAV::ISndInterface* out = nullptr;
    ASSERT_EQ(1, t->Enumerate(KAV::IID_ISndVoice, &cursor, &out));
    EXPECT_EQ(static_cast<KAV::ISndInterface*>(v), out);
    EXPECT_EQ(0, t->Enumerate(KAV::IID_ISndVoice, &cursor, &out));
    // A voice pointer already holding a voice: nothing starts.
    KAV::ISndVoice* already = v;
    EXPECT_EQ(0, t->Play(0, nullptr, 0, &already));
    EXPECT_EQ(1u, static_cast<KAV::CSndEngine*>(engine)->GetActiveVoiceCount(0));
    // Stop by id stops the control's voices; the voice leaves the list when
    // it ends, and the emitter Play made goes with it.
    EXPECT_EQ(1, t->Stop(0, 0, nullptr));
    EXPECT_EQ(KAV::ISndVoice::STATE_STOPPING, v->GetState());
    RunTo(50); // its play, due after the stop, starts nothing
    EXPECT_EQ(KAV::ISndVoice::STATE_DONE, v->GetState());
    EXPECT_EQ(nullptr, v->Emitter());
    RunTo(100); // the track emitters' auto-release
    KAV::ISndPool::_POOLSTATS after;
    KAV::CSndEmitter::_pool.GetPoolStats(&after);
    EXPECT_EQ(before.inUse, after.inUse) << "the emitter Play made ends with its voice";
    cursor = 0;
    EXPECT_EQ(0, t->Enumerate(KAV::IID_ISndVoice, &cursor, &out));
    EXPECT_EQ(0u, static_cast<KAV::CSndEngine*>(engine)->GetActiveVoiceCount(0));
    EXPECT_EQ(1, t->Stop(-1, 0, nullptr)); // none plays
}

TEST_F(Music, TheLayerRuleTakesRefusesOrDefers) {
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("High", 0, 0), MusicControl("Low", 1, 0),
                                            MusicControl("Again", 0, 0), MusicControl("Once", 2, 0x80),
                                            MusicControl("Later", 0, 0x1)}));
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* high = Play(t, "High");
    ASSERT_NE(nullptr, high);
    RunTo(100);
    // Lower priority in the layer: refused.
    EXPECT_EQ(nullptr, Play(t, "Low"));
    EXPECT_TRUE(Said("control Low of music refused: lower priority in layer 1"));
    EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, high->GetState());
    // Equal priority takes the layer: the old voice is stopped at once.
    KAV::CSndVoice* again = Play(t, "Again");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(KAV::ISndVoice::STATE_DONE, high->GetState());
    RunTo(200);
    // Flag 0x1: a deferred start, which waits while the layer's voice
    // sounds; the rule stops that voice at once here, so it starts now.
    KAV::CSndVoice* later = Play(t, "Later");
    ASSERT_NE(nullptr, later);
    EXPECT_EQ(KAV::ISndVoice::STATE_DONE, again->GetState());
    EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, later->GetState());
    // One per layer: refused while it plays, whatever the priority.
    ASSERT_NE(nullptr, Play(t, "Once"));
    EXPECT_EQ(nullptr, Play(t, "Once"));
    EXPECT_TRUE(Said("control Once of music refused: one per layer in layer 3"));
    RunTo(600); // the short sound (0.3 s) has ended
    EXPECT_NE(nullptr, Play(t, "Once"));
}

TEST_F(Music, MusicTransitionsHandOverAtABeatABarOrAMarker) {
    // The music track's running time starts at its loop-start marker, at
    // 10 ms: beats fall at 10 + 600 n, bars at 10 + 2400 n, and the loop
    // end (delayed by its position, 5) is dispatched at 4810.
    const struct {
        const char* name;
        std::uint16_t oldFlags, newFlags;
        std::int64_t handover;
    } cases[] = {{"next beat", 0, 0x8, 1210}, {"next bar", 0, 0x10, 2410}, {"old control's marker", 0x20, 0x40, 4810}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        timer.ms = 0;
        lines.clear();
        held.clear();
        SetUp();
        KAV::CSndCtrlParam* t =
            Load(LayerBank({MusicControl("Old", 0, c.oldFlags), MusicControl("New", 0, c.newFlags)}));
        ASSERT_NE(nullptr, t);
        KAV::CSndVoice* old = Play(t, "Old");
        RunTo(1000);
        KAV::CSndVoice* next = Play(t, "New");
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(KAV::ISndVoice::STATE_TRANSITION, old->GetState());
        EXPECT_EQ(KAV::ISndVoice::STATE_DEFERRED, next->GetState());
        // The old voice stops and ends in the tick of the handover, and the
        // waiting one starts.
        EXPECT_EQ(c.handover, When(old, KAV::ISndVoice::STATE_DONE, 6000));
        EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, next->GetState());
    }
}

TEST_F(Music, CrossfadesFollowTheirRowsOutAndIn) {
    // "Old" crossfades out when replaced (0x4), "New" crossfades in (0x2);
    // both rows fade for 1000 ms, in ten steps of 0.1. Both pieces have two
    // tracks, each with its chain of steps: two steps every 100 ms.
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("Old", 0, 0x4), MusicControl("New", 0, 0x2)}));
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* old = Play(t, "Old");
    RunTo(500);
    KAV::CSndVoice* next = Play(t, "New");
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(KAV::ISndVoice::STATE_CROSSFADE, old->GetState());
    EXPECT_EQ(KAV::ISndVoice::STATE_CROSSFADE, next->GetState());
    // Its first two steps, from -10000, are due at once.
    EXPECT_NEAR(0.2f, KAV::Math::Decibels2Linear(next->m_crossfadeVolume), 0.002f);
    RunTo(750);
    // Halfway: the old voice is quieter, the new one louder, both fading.
    EXPECT_NEAR(0.4f, KAV::Math::Decibels2Linear(old->m_crossfadeVolume), 0.01f);
    EXPECT_NEAR(0.6f, KAV::Math::Decibels2Linear(next->m_crossfadeVolume), 0.01f);
    EXPECT_NE(0u, old->GetFlags() & KAV::CSndVoice::FLAG_CROSSFADE);
    const std::int64_t oldEnds = When(old, KAV::ISndVoice::STATE_STOPPING, 3000);
    EXPECT_GE(oldEnds, 900);
    EXPECT_LE(oldEnds, 1100);
    RunTo(1200);
    EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, next->GetState());
    EXPECT_EQ(0, next->m_crossfadeVolume);
}

// Every track of a fading voice carries a chain of steps, each changing the
// voice's one crossfade volume. Fading out over 400 ms in quarter steps (the
// volume is kept in whole millibels, so four leave -58 dB and a fifth ends
// the fade): a voice of one track steps at 200, 300, 400, 500 and 600 ms; a
// voice of two tracks twice at 200 and 300 ms, then once at 400 ms (its
// first track's 0.3 s note ended at 300 ms, and its chain with it), so it is
// silent and stops 200 ms sooner.
TEST_F(Music, EachTrackOfAFadingVoiceStepsItsCrossfade) {
    struct Case {
        const char* what;
        std::vector<tools::BankTrack> tracks;
        struct Step {
            std::int64_t at;
            float linear; // the crossfade volume after the steps so far
        };
        std::vector<Step> steps;
        std::int64_t silentBy;
    };
    const Case cases[] = {
        {"one track", {NoteTrack(0)}, {{200, 0.75f}, {290, 0.75f}, {300, 0.5f}, {400, 0.25f}, {490, 0.25f}, {590, 0.0f}}, 610},
        {"two tracks", {NoteTrack(1), NoteTrack(0)}, {{200, 0.5f}, {290, 0.5f}, {300, 0.0f}, {390, 0.0f}}, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        held.clear();
        lines.clear();
        timer.ms = 0;
        SetUp();
        tools::SoundBankDesc d = LayerBank({MusicControl("Old", 3, 0x4, 2), MusicControl("New", 0, 0)});
        tools::BankSound fader; // no music track
        fader.layer = 1;
        fader.priority = 50;
        fader.tracks = c.tracks;
        d.sounds.push_back(fader);
        d.crossfades.push_back({0, 400});
        KAV::CSndCtrlParam* t = Load(d);
        ASSERT_NE(nullptr, t);
        KAV::CSndVoice* old = Play(t, "Old");
        ASSERT_NE(nullptr, old);
        EXPECT_EQ(nullptr, old->GetGlobalTrack());
        RunTo(200);
        ASSERT_NE(nullptr, Play(t, "New"));
        ASSERT_EQ(KAV::ISndVoice::STATE_CROSSFADE, old->GetState());
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.at);
            RunTo(step.at);
            EXPECT_NEAR(step.linear, KAV::Math::Decibels2Linear(old->m_crossfadeVolume), 0.01f);
            EXPECT_EQ(KAV::ISndVoice::STATE_CROSSFADE, old->GetState());
        }
        RunTo(c.silentBy);
        EXPECT_EQ(-10000, old->m_crossfadeVolume);
        EXPECT_EQ(0u, old->GetFlags() & KAV::CSndVoice::FLAG_CROSSFADE);
        EXPECT_GE(old->GetState(), KAV::ISndVoice::STATE_STOPPING);
    }
}

// A voice replaced while it still fades in fades out from where it stood:
// the fade-in's steps end, and the fade-out's alone bring it down and stop
// it (from 0.6, in steps of 0.1, one on each of its two tracks).
TEST_F(Music, AFadeOutReplacesAFadeInUnderWay) {
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("First", 0, 0), MusicControl("Fader", 0, 0x2 | 0x4),
                                            MusicControl("Next", 0, 0)}));
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, Play(t, "First"));
    RunTo(100);
    KAV::CSndVoice* fader = Play(t, "Fader"); // fades in over the first
    ASSERT_NE(nullptr, fader);
    RunTo(390);
    const float before = KAV::Math::Decibels2Linear(fader->m_crossfadeVolume);
    EXPECT_NEAR(0.6f, before, 0.01f); // six steps of 0.1, two at each of 100, 200 and 300
    ASSERT_NE(nullptr, Play(t, "Next"));
    ASSERT_EQ(KAV::ISndVoice::STATE_CROSSFADE, fader->GetState());
    float last = before;
    for (std::int64_t at = 400; at <= 790; at += 10) {
        RunTo(at);
        const float now = KAV::Math::Decibels2Linear(fader->m_crossfadeVolume);
        EXPECT_LE(now, last) << at;
        last = now;
    }
    EXPECT_LT(last, 0.01f);
    RunTo(800);
    EXPECT_GE(fader->GetState(), KAV::ISndVoice::STATE_STOPPING);
}

TEST_F(Music, TracksScheduleInFileOrderAndLoopAsCounted) {
    tools::SoundBankDesc d = LayerBank({MusicControl("Three", 3, 0), MusicControl("Ever", 4, 0),
                                        MusicControl("Order", 5, 0), MusicControl("Odd", 6, 0)});
    tools::BankSound three; // plays, loops 3 times between its markers, then ends
    tools::BankTrack counted;
    counted.flags = 1;
    counted.events = {tools::PlayEvent(0, 0xFFFF, 3), tools::MarkerEvent(0, 1), tools::MarkerEvent(1000, 2),
                      tools::MarkerEvent(1500, 3)};
    three.tracks = {counted};
    tools::BankSound ever;
    ever.tracks = {MusicTrack(1000, 0)};
    tools::BankSound order;
    order.tracks = {tools::BankTrack{0, 0, {tools::PlayEvent(0, 1), tools::PlayEvent(0, 1), tools::PlayEvent(0, 1)}}};
    tools::BankSound odd; // 6/8 and a signature of beat unit 0
    tools::BankTrack sig;
    sig.flags = 1;
    sig.events = {tools::SignatureEvent(0, 6, 8), tools::SignatureEvent(0, 3, 0), tools::PlayEvent(0, 0xFFFF, 1),
                  tools::MarkerEvent(100, 3)};
    odd.tracks = {sig};
    d.sounds.insert(d.sounds.end(), {three, ever, order, odd});
    KAV::CSndCtrlParam* t = Load(d);
    ASSERT_NE(nullptr, t);

    // Three events at time 0: due at base + 1, + 2 and + 3, in file order.
    timer.ms = 100;
    KAV::CSndVoice* v = Play(t, "Order");
    ASSERT_NE(nullptr, v);
    KAV::CSndTrack* track = TrackAt(v, 0);
    std::vector<std::int64_t> due;
    for (KAV::_LIST_ENTRY* e = track->m_items.Flink; e != &track->m_items; e = e->Flink)
        due.push_back(KAV::OwnerOf<KAV::CSndEventItem>(e)->m_time);
    EXPECT_EQ((std::vector<std::int64_t>{101, 102, 103}), due);

    // Loop count 3: the loop end sets a restart twice (3 -> 2 -> 1), then
    // the rest is scheduled and the end marker finishes the piece.
    KAV::CSndVoice* counted3 = Play(t, "Three");
    ASSERT_NE(nullptr, counted3);
    ASSERT_NE(nullptr, counted3->Player());
    EXPECT_STREQ("Default", counted3->Player()->GetName()); // a sound without a player
    KAV::CSndTrack* g = counted3->GetGlobalTrack();
    ASSERT_NE(nullptr, g);
    std::vector<int> counts = {g->m_loopCount};
    while (counted3->GetState() != KAV::ISndVoice::STATE_DONE && timer.ms < 6000) {
        RunTo(timer.ms + 10);
        if (counted3->GetState() != KAV::ISndVoice::STATE_DONE && g->m_loopCount != counts.back())
            counts.push_back(g->m_loopCount);
    }
    EXPECT_EQ((std::vector<int>{3, 2, 1}), counts);
    EXPECT_EQ(KAV::ISndVoice::STATE_DONE, counted3->GetState());
    EXPECT_GE(timer.ms, 3600);
    EXPECT_LE(timer.ms, 3700);

    // Loop count 0: a restart at every loop end (about every 1,000 ms).
    KAV::CSndVoice* ever0 = Play(t, "Ever");
    ASSERT_NE(nullptr, ever0);
    std::vector<std::int64_t> starts = {ever0->GetGlobalTrack()->m_baseTime};
    const std::int64_t from = timer.ms;
    while (timer.ms < from + 4500) {
        RunTo(timer.ms + 10);
        if (ever0->GetGlobalTrack()->m_baseTime != starts.back()) starts.push_back(ever0->GetGlobalTrack()->m_baseTime);
    }
    ASSERT_EQ(5u, starts.size());
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 1005);
        EXPECT_LE(starts[i] - starts[i - 1], 1015);
    }
    EXPECT_EQ(KAV::ISndVoice::STATE_PLAYING, ever0->GetState());
    EXPECT_EQ(0, ever0->GetGlobalTrack()->m_loopCount);

    // Tempo and signature entries are never queued; 6/8 gives 384 ticks a
    // beat and 2304 a bar; a beat unit of 0 is ignored.
    KAV::CSndVoice* sig68 = Play(t, "Odd");
    ASSERT_NE(nullptr, sig68);
    KAV::CSndPlayer* player = sig68->Player();
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, player->m_signatureMap);
    EXPECT_TRUE(player->m_signatureMap->EntryExists(0, 384, 2304));
    EXPECT_EQ(1u, player->m_signatureMap->Count());
    unsigned queued = 0;
    KAV::CSndTrack* st = sig68->GetGlobalTrack();
    for (KAV::_LIST_ENTRY* e = st->m_items.Flink; e != &st->m_items; e = e->Flink) ++queued;
    EXPECT_EQ(2u, queued); // the play and the end marker
}

TEST_F(Music, TheGlobalTracksMaskAndFirstRecord) {
    const struct {
        std::uint32_t mask;
        std::vector<std::uint32_t> allowed;
    } cases[] = {{0, {0}}, {0x0B, {0x1, 0x2}}, {0x0A, {0x0A}}, {0x1, {0x1}}};
    for (const auto& c : cases)
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t m = KAV::CSndTrack::SelectVariationMask(c.mask);
            EXPECT_NE(c.allowed.end(), std::find(c.allowed.begin(), c.allowed.end(), m)) << c.mask << " gave " << m;
        }
    // A global track answers the record at its loop start whatever its type;
    // any other track its first play.
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("Piece", 0, 0)}));
    KAV::CSndVoice* v = Play(t, "Piece");
    ASSERT_NE(nullptr, v);
    KAV::TRACK_EVENT e;
    ASSERT_TRUE(v->GetGlobalTrack()->FindTrackEventByType(1, 2, e));
    EXPECT_EQ(10, e.type());
    ASSERT_TRUE(TrackAt(v, 1)->FindTrackEventByType(1, 2, e));
    EXPECT_EQ(2, e.type());
}

TEST(MusicTrack, ParameterMixesAddVolumesAndAveragePitches) {
    KAV::CSndTrack track;
    track.MixParameterControls(100, KAV::CSndTrack::PARAM_VOLUME);
    track.MixParameterControls(-300, KAV::CSndTrack::PARAM_VOLUME);
    track.MixParameterControls(100, KAV::CSndTrack::PARAM_PITCH);
    track.MixParameterControls(-300, KAV::CSndTrack::PARAM_PITCH);
    EXPECT_EQ(-200, track.m_volumeMix);
    EXPECT_EQ(-100, track.m_pitchMix);
}

TEST_F(Music, ParameterCurvesRampTheVoicesTracks) {
    tools::SoundBankDesc d = LayerBank({MusicControl("Engine", 3, 0)});
    tools::BankSound s;
    s.tracks = {NoteTrack(0)};
    d.sounds.push_back(s);
    // "Speed": track 0's volume through three points, its pitch through two.
    d.parameters = {{3, "Speed", {{0, 0, {{0, 0}, {32767, -500}, {65535, -1000}}}, {0, 1, {{0, 0}, {65535, 400}}}}}};
    KAV::CSndCtrlParam* t = Load(d);
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* v = Play(t, "Engine");
    ASSERT_NE(nullptr, v);
    KAV::CSndTrack* track = TrackAt(v, 0);
    // A ramp from 0 in steps of 0.25, four steps.
    KAV::_PARAMETER_ENTRY ramp;
    ramp.name = "speed";
    ramp.start = 0.0f;
    ramp.step = 0.25f;
    ramp.steps = 4;
    KAV::_PARAMETER_CONTROL_DESC desc;
    desc.count = 1;
    desc.entries = &ramp;
    v->SetParameterControl(&desc);
    EXPECT_EQ(0, track->m_volumeOffset);
    std::vector<int> volumes, pitches;
    for (int i = 0; i < 4; ++i) {
        RunTo(timer.ms + 10);
        volumes.push_back(track->m_volumeOffset);
        pitches.push_back(track->m_pitchOffset);
    }
    EXPECT_EQ((std::vector<int>{-250, -500, -750, -750}), volumes);
    EXPECT_EQ((std::vector<int>{100, 200, 300, 300}), pitches);
    // A second request restarts the ramp from its start.
    ramp.start = 1.0f;
    ramp.step = -0.5f;
    ramp.steps = 2;
    v->SetParameterControl(&desc);
    EXPECT_EQ(-1000, track->m_volumeOffset);
    RunTo(timer.ms + 10);
    EXPECT_EQ(-500, track->m_volumeOffset);
    // A parameter the bank does not know changes nothing.
    KAV::_PARAMETER_ENTRY unknown = ramp;
    unknown.name = "Pressure";
    desc.entries = &unknown;
    v->SetParameterControl(&desc);
    RunTo(timer.ms + 30);
    EXPECT_EQ(-500, track->m_volumeOffset);
}

TEST_F(Music, TrackAndEventItemFormsMakeResourcesThatReadNothing) {
    // A form of each kind with one chunk inside, which nothing reads.
    auto form = [](const char* type) {
        std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 16, 0, 0, 0};
        b.insert(b.end(), type, type + 4);
        const std::uint8_t chunk[] = {'a', 'b', 'c', 'd', 4, 0, 0, 0, 1, 2, 3, 4};
        b.insert(b.end(), chunk, chunk + sizeof chunk);
        return b;
    };
    const struct {
        const char* type;
        KAV::IInterface id;
    } cases[] = {{"DMTK", KAV::IID_ISndPrivateTrack}, {"lseg", KAV::IID_ISndPrivateEventItem},
                 {"wave", KAV::IID_ISndPrivateEventItem}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        KAV::ISndResource* r = Register(engine, c.type, form(c.type));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.id, r->GetResourceID());
        EXPECT_EQ(r, r->GetInterface(KAV::IID_ISndResource));
        EXPECT_NE(nullptr, r->GetInterface(KAV::IID_ISndPrivateResource));
        EXPECT_NE(nullptr, r->GetInterface(c.id));
        EXPECT_EQ(nullptr, r->GetInterface(KAV::IID_ISndEmitter)); // no emitter, no track
    }
}

TEST_F(Music, ALoopEndWhileAwaitingATransitionEndsTheMusicTrackInsteadOfRestarting) {
    tools::SoundBankDesc d = LayerBank({MusicControl("Old", 0, 0), MusicControl("New", 0, 0x10)});
    d.sounds[0].tracks[0] = MusicTrack(1000); // its loop ends before the next bar
    KAV::CSndCtrlParam* t = Load(d);
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* old = Play(t, "Old");
    ASSERT_NE(nullptr, old);
    RunTo(500);
    ASSERT_NE(nullptr, Play(t, "New"));
    KAV::CSndTrack* g = old->GetGlobalTrack();
    const std::int64_t base = g->m_baseTime;
    RunTo(1100); // past the loop end, due at 1005
    EXPECT_EQ(base, g->m_baseTime) << "no restart";
    EXPECT_EQ(0, g->m_state & (KAV::CSndTrack::STATE_PLAYING | KAV::CSndTrack::STATE_RESTART));
    // The note track still sounds; the bar ends the voice.
    EXPECT_EQ(KAV::ISndVoice::STATE_TRANSITION, old->GetState());
    EXPECT_EQ(2410, When(old, KAV::ISndVoice::STATE_DONE, 3000));
}

TEST_F(Music, ATrackLongerThanItsEightBitIndexIsScheduledUpToThere) {
    tools::SoundBankDesc d = LayerBank({MusicControl("Long", 3, 0)});
    tools::BankSound s;
    tools::BankTrack many;
    for (std::uint32_t i = 0; i < 300; ++i) many.events.push_back(tools::StopEvent(i));
    s.tracks = {many};
    d.sounds.push_back(s);
    KAV::CSndCtrlParam* t = Load(d);
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* v = Play(t, "Long");
    ASSERT_NE(nullptr, v);
    unsigned queued = 0;
    KAV::CSndTrack* track = TrackAt(v, 0);
    for (KAV::_LIST_ENTRY* e = track->m_items.Flink; e != &track->m_items; e = e->Flink) ++queued;
    EXPECT_EQ(255u, queued);
}

TEST_F(Music, APauseKeepsAHandoverUnderWay) {
    KAV::CSndCtrlParam* t = Load(LayerBank({MusicControl("Old", 0, 0), MusicControl("New", 0, 0x10)}));
    ASSERT_NE(nullptr, t);
    KAV::CSndVoice* old = Play(t, "Old");
    RunTo(500);
    ASSERT_NE(nullptr, Play(t, "New"));
    ASSERT_EQ(KAV::ISndVoice::STATE_TRANSITION, old->GetState());
    EXPECT_EQ(1, old->Pause(true));
    EXPECT_EQ(1, old->Pause(true)); // twice
    RunTo(600);
    EXPECT_EQ(1, old->Pause(false));
    EXPECT_EQ(KAV::ISndVoice::STATE_TRANSITION, old->GetState());
    EXPECT_EQ(2410, When(old, KAV::ISndVoice::STATE_DONE, 3000));
}
