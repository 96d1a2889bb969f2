// World audio: look-ups, one-shots, resets, groups, fades, data banks,
// the listener and the animation sound trigger.
#include <gtest/gtest.h>

#include "Components/Zuld/Zuld.h"
#include "tests/world/AudioScene.h"
#include "world/GlobalSound.h"

using namespace worldtest;

namespace {

TEST_F(AudioScene, LoadSoundIgnoresCaseAndDoubledBackslashesOnly) {
    // The literal holds two backslashes after Sfx and one after Guns. Registering folds the pair
    // into one, so the look-ups below meet a single form.
    KAV::ISndResource* shot = Tone("Sfx\\\\Guns\\Shot.wav", 0.1); // registered normalised
    ASSERT_NE(shot, nullptr);
    struct Case {
        std::string name;
        bool found;
    };
    // Case and runs of backslashes are evened out, but a forward slash is not turned into a
    // backslash, and a name cut short by one letter does not match. The 300-letter name checks
    // that a long one is simply not found.
    const Case cases[] = {
        {"sfx\\guns\\shot.wav", true},    {"SFX\\GUNS\\SHOT.WAV", true},   {"sfx\\\\\\guns\\\\shot.wav", true},
        {"sfx/guns/shot.wav", false},     {"sfx\\guns\\shot.wa", false},   {"", false},
        {std::string(300, 'a'), false},   {"sfx\\guns\\other.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Audio()->LoadSound(c.name.c_str(), 0), c.found ? shot : nullptr) << c.name;
    EXPECT_EQ(Audio()->LoadSound(nullptr, 0), nullptr);
    // The single registration is the test's own Tone call.
    EXPECT_EQ(LogCount("registered"), 1); // nothing loaded by a look-up
}

TEST_F(AudioScene, OneShotSetsItsFlagOnTheFirstUpdateAfterItEnds) {
    KAV::ISndResource* ping = Tone("ping.wav", 0.5); // 30 frames
    bool done = false;
    // The flag is written through this pointer when the sound ends, so it must outlive the
    // one-shot. The second call shows that a null flag is accepted.
    Audio()->Play(ping, {1, 2, 3}, 1.0f, 100.0f, 1000.0f, &done);
    Audio()->Play(ping, {1, 2, 3}, 1.0f, 100.0f, 1000.0f, nullptr);
    EXPECT_EQ(Audio()->OneShotCount(), 2u);
    // Half a second is 30 frames at 60 a second: after 29 the sound still plays, and the 30th
    // update ends it and sets the flag.
    AudioFrames(29);
    EXPECT_FALSE(done);
    AudioFrames(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(Audio()->OneShotCount(), 0u);
    EXPECT_EQ(LogCount("voice end"), 2);
    // Cleared by hand to show that the finished one-shot no longer writes to it.
    done = false;
    AudioFrames(5);
    EXPECT_FALSE(done); // set once, by its own end only
}

TEST_F(AudioScene, ResetCutsOneShotsAndSparesFrontend) {
    // Both tones last 5 seconds and no frames are run, so whatever has finished below was cut by
    // the reset.
    KAV::ISndResource* level = Tone("level.wav", 5.0);
    KAV::ISndResource* menu = Tone("menu.wav", 5.0, KAV::OBJDESC_PERSISTENT);
    KAV::ISndEmitter* front = Audio()->CreateEmitter("Frontend", 1, 0);
    KAV::ISndEmitter* speech = Audio()->CreateEmitter("Speaker", 1, 0);
    KAV::ISndVoice* music = front->Play(menu);
    KAV::ISndVoice* line = speech->Play(level);
    bool done = false;
    Audio()->Play(level, {0, 0, 0}, 1.0f, 1.0f, 2.0f, &done);
    Audio()->OpenAsyncFile("Bank.dat");
    Audio()->Reset(false);
    // A cut one-shot still sets its flag, so code waiting on it is not left hanging.
    EXPECT_TRUE(done);
    EXPECT_EQ(Audio()->OneShotCount(), 0u);
    EXPECT_EQ(Audio()->DataBankCount(), 0u);
    EXPECT_EQ(front->GetStatus(music), KAV::SNDVOICE_PLAYING);
    // Both emitters outlive the reset and can still be asked and released; only the voice on
    // Speaker was stopped.
    EXPECT_EQ(speech->GetStatus(line), KAV::SNDVOICE_FINISHED);
    front->Release();
    speech->Release();
}

TEST_F(AudioScene, GroupsVolumesAndFadesSpareGlobalMusicAndSpeaker) {
    for (const char* g : {"Global", "MUSIC", "speaker", "Ambience"}) ASSERT_NE(Audio()->CreatePlayer(g), nullptr);
    // Group names ignore case, and asking for an existing group gives back the same player.
    EXPECT_EQ(Audio()->CreatePlayer("game3d"), Audio()->CreatePlayer("Game3D")); // made by SoundInit
    Audio()->SetVolume("SPEAKER", 0.3f);
    // 0.3 is about -1045.8 millibels; rounding to a whole one moves the volume by less than 0.001,
    // hence the tolerance.
    EXPECT_NEAR(Audio()->GetVolume("speaker"), 0.3f, 0.001f); // kept in millibels
    EXPECT_EQ(Audio()->GetVolume("nobody"), 0.0f);
    // The argument is not the level to reach: with 0.5 the faded groups report level 0, and with 0
    // they are back at 1.
    Audio()->SetFade(0.5f);
    for (const char* g : {"Global", "MUSIC", "speaker"}) {
        KAV::ISndPlayer* p = Audio()->CreatePlayer(g);
        EXPECT_EQ(p->GetAttribute(KAV::ISndPlayer::ATTR_FADE), 0.0f) << g;
        // The level is apart from the volume: speaker was set to 0.3 above and still reports 1.
        EXPECT_EQ(p->GetAttribute(KAV::ISndPlayer::ATTR_LEVEL), 1.0f) << g;
    }
    for (const char* g : {"Game3D", "Ambience"}) {
        KAV::ISndPlayer* p = Audio()->CreatePlayer(g);
        // A fade's rate is not reported; its level is.
        EXPECT_EQ(p->GetAttribute(KAV::ISndPlayer::ATTR_LEVEL), 0.0f) << g;
    }
    Audio()->SetFade(0.0f);
    EXPECT_EQ(Audio()->CreatePlayer("Game3D")->GetAttribute(KAV::ISndPlayer::ATTR_LEVEL), 1.0f);
}

TEST_F(AudioScene, NamedPlayStartsWavesOnlyOnTheGivenEmitter) {
    Tone("Music\\Theme.wav", 1.0);
    kavtest::Register(theSndSystem, "room.xbr", tools::WriteReverb(3, -600, -600));
    KAV::ISndEmitter* e = Audio()->CreateEmitter("Music", 1, 0);
    Audio()->Play("music\\theme.wav", "intro", e);
    Audio()->Play("room.xbr", "intro", e);
    Audio()->Play("missing.wav", "intro", e);
    Audio()->Play("music\\theme.wav", "intro", nullptr);
    // Of the four calls only the first starts a voice: the second names a reverb, the third
    // nothing registered, and the fourth has no emitter.
    EXPECT_EQ(LogCount("voice start"), 1);
    // The cast picks the overload that takes a resource; a bare null would fit the one that takes
    // a voice as well.
    EXPECT_NE(e->GetStatus(static_cast<KAV::ISndResource*>(nullptr)), nullptr);
    e->Release();
}

TEST_F(AudioScene, OneDataBankPerNormalisedName) {
    KAV::ISndDataBank* a = Audio()->OpenAsyncFile("Music\\\\Bank.DAT");
    KAV::ISndDataBank* b = Audio()->OpenAsyncFile("music\\bank.dat");
    EXPECT_NE(a, nullptr);
    // Lower case and single backslashes make both names the same, so the second call finds the
    // first one's bank.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Audio()->DataBankCount(), 1u);
}

TEST_F(AudioScene, ListenerFromTheCameraOrFixedInSplitScreen) {
    auto* camera = new WorldCamera;
    world->AddEntityToWorld(camera, 0);
    // Row 1 is up, row 2 forwards and row 3 the position. The axes differ from those of the fixed
    // listener, so falling back to it would fail here.
    camera->matrix.row[1] = MathLib::Vec4f{0, 0, 1, 0};
    camera->matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
    camera->matrix.row[3] = MathLib::Vec4f{5, 6, 7, 1};
    camera->absoluteVelocity = {1, 0, 0};
    SndCamera heard(camera);
    EXPECT_EQ(heard.GetPosition().z, 7.0f);
    EXPECT_EQ(heard.GetForwards().x, 1.0f);
    EXPECT_EQ(heard.GetUpVector().z, 1.0f);
    EXPECT_EQ(heard.GetVelocity().x, 1.0f);
    // With no camera the listener sits at the origin, facing +z with +y up.
    SndCamera fixed(nullptr);
    EXPECT_EQ(fixed.GetForwards().z, 1.0f);
    EXPECT_EQ(fixed.GetUpVector().y, 1.0f);
    EXPECT_EQ(fixed.GetPosition().x, 0.0f);
}

TEST_F(AudioScene, SoundTriggersOfAnyCaseAreTakenOthersPassedOn) {
    ZULD::AnimationTrigger trigger;
    trigger.name = "Step";
    trigger.kind = "SOUND";
    // True means the trigger was taken, even though nothing could be played; false leaves it to
    // other handlers.
    EXPECT_TRUE(IWorldAudio::AnimationSoundHandler(&trigger, nullptr)); // no owner, no parameter: silent
    trigger.kind = "SwitchToCamera";
    EXPECT_FALSE(IWorldAudio::AnimationSoundHandler(&trigger, nullptr));
    EXPECT_EQ(LogCount("voice start"), 0);
}

TEST_F(AudioScene, GlobalSoundsPlayOnTheirGroupAndAFullResetRebuildsThem) {
    Tone("Sfx\\Front-end\\Select.wav", 0.1);
    IGlobalSound::Play("Select", 1.0f);
    // The short name became a full path, the front-end folder before it and .wav after it, in
    // lower case.
    EXPECT_EQ(LogCount("voice start 1 player Global sound sfx\\front-end\\select.wav"), 1);
    IGlobalSound::Play("Unknown", 1.0f);
    // A name with no sound gets a table entry all the same.
    EXPECT_EQ(GlobalSound::Peek()->Table().count("Unknown"), 1u);
    IGlobalSound::Play(nullptr, 1.0f);
    // A null name starts nothing and stops the voice that Select started.
    EXPECT_EQ(LogCount("voice stop 1"), 1);
    KAV::ISndEmitter* first = GlobalSound::Peek()->GetEmitter();
    world->SoundReset(true);
    // The full reset drops the object itself, and the next Play makes a new one with its own
    // emitter, even for a name with no sound.
    EXPECT_EQ(GlobalSound::Peek(), nullptr);
    IGlobalSound::Play("Back", 1.0f);
    ASSERT_NE(GlobalSound::Peek(), nullptr);
    EXPECT_NE(GlobalSound::Peek()->GetEmitter(), nullptr);
    (void)first;
    world->SoundInit(); // a second call changes nothing
    // Counted over the whole test, so the full reset did not start the engine again either.
    EXPECT_EQ(LogCount("engine start"), 1);
}

// A plain TEST without the audio fixture, so no engine is made; the first assertion stops the test
// if an earlier one left its engine behind.
TEST(WorldAudioNoEngine, EverythingAnswersNoneAndAOneShotEndsAtOnce) {
    ASSERT_EQ(theSndSystem, nullptr);
    WorldAudio audio;
    bool done = false;
    audio.Play(nullptr, {0, 0, 0}, 1.0f, 1.0f, 2.0f, &done);
    // With no engine no update could end the sound, so Play sets the flag itself.
    EXPECT_TRUE(done);
    EXPECT_EQ(audio.LoadSound("a.wav", 0), nullptr);
    EXPECT_EQ(audio.CreateEmitter("Game3D", 2, 0), nullptr);
    EXPECT_EQ(audio.GetVolume("Game3D"), 0.0f);
    audio.Update(nullptr);
    audio.Reset(true);
    EXPECT_EQ(audio.OpenAsyncFile("x"), nullptr);
}

} // namespace
