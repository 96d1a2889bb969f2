// The game's world: frame order while paused and in cutscenes, bullet
// impacts on surface 7, agent tuning, level hooks and the control tables.
#include <gtest/gtest.h>

#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "game/ai/AIController.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "tests/world/AudioScene.h"
#include "tools/lib/DemoEffects.h"

using namespace worldtest;

namespace {

TEST_F(AudioScene, PausedFrameRunsTheAudioButNotTheWorldAndCutscenesSkipTheAI) {
    VEXAVoiceRecognition voice;
    Add("a");
    // A fire-and-forget effect stands still while the world is paused and
    // follows the world's time otherwise.
    const char* smoke = "particles\\smoke_column.particlesystem";
    // The parsed text goes into the cache under the same path that Spawn is given next.
    EffectsUtil::dependencyHandler.cache[smoke] = EffectsUtil::Parse(tools::DemoEffectText(smoke).c_str());
    EffectsUtil::Persistent::Spawn(smoke, MathLib::Matrix::_identity);
    ASSERT_EQ(EffectsUtil::Persistent::Systems().size(), 1u);
    Effects::IParticleSystem* effect = EffectsUtil::Persistent::Systems()[0];
    const float started = effect->GetTime();
    KAV::ISndResource* ping = Tone("ping.wav", 0.05); // 3 frames
    bool done = false;
    // The address of done is handed over, and the flag turns true once the tone has ended.
    Audio()->Play(ping, {0, 0, 0}, 1.0f, 1.0f, 2.0f, &done);
    world->flags |= WORLD_FLAG_PAUSED;
    const float before = world->gameTime;
    for (int i = 0; i < 3; ++i) {
        // Three turns make three blanks, 3/60 = 0.05 s, just the length of the tone.
        VTimer = VTimer + 1;
        world->Run(0.1f);
    }
    EXPECT_TRUE(log.empty()); // entities still
    EXPECT_EQ(world->gameTime, before);
    EXPECT_EQ(effect->GetTime(), started);
    EXPECT_EQ(world->GetAIController()->GetUpdateCount(), 0);
    EXPECT_TRUE(done); // the audio kept going
    // Six runs over three paused frames: voice recognition runs twice a frame and pausing does not
    // hold it back.
    EXPECT_EQ(voice.GetRunCount(), 6);

    // The pause is cleared first, so what is still skipped in the next frame is due to the
    // cutscene alone.
    world->flags &= ~WORLD_FLAG_PAUSED;
    world->flags |= WORLD_FLAG_CUTSCENE;
    world->Run(0.1f);
    EXPECT_EQ(world->GetAIController()->GetUpdateCount(), 0);
    // One turn of an entity is its run, then its move, then its messages. The paused frames added
    // nothing to the log, so this is the whole of it.
    EXPECT_EQ(log, std::vector<std::string>({"a", "a.move", "a.mail"}));
    EXPECT_FLOAT_EQ(effect->GetTime(), world->gameTime);
    world->flags &= ~WORLD_FLAG_CUTSCENE;
    world->Run(0.1f);
    EXPECT_EQ(world->GetAIController()->GetUpdateCount(), 1);
    // The running effects and the cache are shared by the whole process, not owned by the world.
    // Left behind, they would reach later tests, and the count of one system checked above would
    // no longer hold.
    EffectsUtil::Persistent::Reset();
    EffectsUtil::ClearDependencyHandler();
}

TEST_F(WorldScene, SurfaceSevenImpactsAtMostEveryTwoSeconds) {
    EXPECT_TRUE(world->IsOkToDoBulletImpactEffect(7)); // the first impact passes
    // The collision, not the question before it, starts the two-second wait.
    world->OnSurfaceBulletCollision(7);
    world->Run(1.9f);
    EXPECT_FALSE(world->IsOkToDoBulletImpactEffect(7));
    EXPECT_TRUE(world->IsOkToDoBulletImpactEffect(3));
    world->OnSurfaceBulletCollision(3); // other surfaces change nothing
    // 1.9 + 0.6 = 2.5 s since the impact on 7, but only 0.6 s since the one on 3. Had surface 3
    // restarted the wait, the next check would fail.
    world->Run(0.6f);
    EXPECT_TRUE(world->IsOkToDoBulletImpactEffect(7));
}

TEST_F(WorldScene, AgentHealthByDifficultyTuningAndNames) {
    ScopedGameInfo info;
    // Only 0 to 2 have a health of their own; 3 and 255, the largest value the byte holds, fall
    // back to 1000, which is also the health for difficulty 1.
    const std::pair<int, float> cases[] = {{0, 2000.0f}, {1, 1000.0f}, {2, 600.0f}, {3, 1000.0f}, {255, 1000.0f}};
    for (auto [difficulty, health] : cases) {
        info->Difficulty = static_cast<std::uint8_t>(difficulty);
        EXPECT_EQ(world->GetAgentMaxHealth(), health) << difficulty;
    }
    // Count compares whole lines, so only the warning that names difficulty 3 is counted here.
    EXPECT_EQ(Count("WARNING: BrondelsWorld::GetAgentMaxHealth: difficulty 3 out of range, using 1000.\n"), 1);
    EXPECT_EQ(world->agentWeaponTuning[2][1], 0.8f);
    EXPECT_EQ(world->agentWeaponTuning[3][4], 2.5f);
    EXPECT_EQ(GetAgentBitsForAgent(AGENT_LEADER), 4);
    EXPECT_STREQ(GetWorldGroupForAgent(AGENT_TECH), "TECHAGENT");
}

TEST_F(AudioScene, LevelStartFadesTheGameGroupAndMakesTheGlobalSounds) {
    // The started world already has a controller, so the count includes it. Finding the same count
    // at the end shows that the reset and the quit each deleted the controller they replaced.
    const int liveBefore = AIController::liveCount;
    world->WorldLevelStart("1-01", nullptr, nullptr);
    EXPECT_STREQ(world->GetLevelName(), "1-01");
    EXPECT_TRUE(world->IsInputForMainplayer());
    EXPECT_EQ(LogCount("player Global created"), 1);
    EXPECT_EQ(LogCount("player Game3D fade 0.50"), 1);
    EXPECT_EQ(LogCount("player Global fade"), 0);
    IRadioManager* radio = world->GetRadioManager();
    IFootstepManager* steps = world->GetFootstepManager();
    // Gives the controller a count other than 0, so that the 0 after the reset can only come from
    // a new one. The same is done before the quit.
    world->GetAIController()->AIUpdate();
    world->WorldLevelReset(true);
    // The controller is built anew at a reset and a quit, and is the current one.
    EXPECT_EQ(world->GetAIController()->GetUpdateCount(), 0);
    EXPECT_EQ(TheAIController, world->GetAIController());
    EXPECT_NE(world->GetRadioManager(), nullptr);
    EXPECT_EQ(world->GetFootstepManager(), steps); // kept across resets
    world->GetAIController()->AIUpdate();
    world->WorldLevelQuit();
    EXPECT_NE(world->GetFootstepManager(), nullptr);
    EXPECT_EQ(world->GetAIController()->GetUpdateCount(), 0);
    EXPECT_EQ(TheAIController, world->GetAIController());
    EXPECT_EQ(AIController::liveCount, liveBefore);
    (void)radio;
}

// ---- controls ----

struct Controls : WorldScene {
    Input input;
    ScopedGameInfo info;
    void SetUp() override {
        WorldScene::SetUp();
        world->ControlInit();
        // Player 0 sits on port 2, so code that mistakes a player number for a port number reads
        // the wrong input and fails.
        info->PlayerPort[0] = 2;
    }
    // Sets both the pressed and the held bit. The id must be that of a button: for others, such as
    // 22, GetInputButton returns null, which is not checked here.
    void Press(int id) { BrondelsWorld::GetInputButton(&input, id)->flags = 3; }
    // Goes the whole way from port to player: the input is set on port 2 and read back as player
    // 0, through that player's control table.
    float Read(int control, CONTROLMODE mode) {
        world->SetInput(2, input);
        return world->WORLDControlRead(0, control, mode);
    }
};

TEST_F(Controls, TablesAndReadModes) {
    struct Case {
        const char* what;
        CONTROL_CONFIGURATIONS configuration;
        std::vector<int> pressed; // physical ids, pressed this frame and held
        float leftX, leftY, rightX;
        int control;
        CONTROLMODE mode;
        float expected;
    };
    // A control is first turned into physical ids by the configuration's table. Control 13 has two
    // in the beginner table, 28 and 36, and either one is enough; the voice table moves 36 to
    // control 18. PRESSED_ALONE on control 8 fails when 26 is down too, but 31 and 32 do not count
    // against it. An unknown mode or control reads 0.
    const Case cases[] = {
        {"beginner: logical 0 is the right stick", CONTROL_CONFIG_BEGINNER, {}, 0.2f, 0, -0.6f, 0,
         CONTROLMODE_ANALOG, -0.6f},
        {"standard: logical 0 is the left stick", CONTROL_CONFIG_STANDARD, {}, 0.2f, 0, -0.6f, 0,
         CONTROLMODE_ANALOG, 0.2f},
        {"left stick Y", CONTROL_CONFIG_STANDARD, {}, 0, -0.8f, 0, 1, CONTROLMODE_ANALOG, -0.8f},
        {"13 by white", CONTROL_CONFIG_BEGINNER, {28}, 0, 0, 0, 13, CONTROLMODE_HELD, 1.0f},
        {"13 by left trigger", CONTROL_CONFIG_BEGINNER, {36}, 0, 0, 0, 13, CONTROLMODE_HELD, 1.0f},
        {"voice: left trigger is not 13", CONTROL_CONFIG_BEGINNER_VOICE, {36}, 0, 0, 0, 13, CONTROLMODE_HELD, 0.0f},
        {"voice: left trigger is 18", CONTROL_CONFIG_BEGINNER_VOICE, {36}, 0, 0, 0, 18, CONTROLMODE_HELD, 1.0f},
        {"A alone", CONTROL_CONFIG_STANDARD, {24}, 0, 0, 0, 8, CONTROLMODE_PRESSED_ALONE, 1.0f},
        {"A with X", CONTROL_CONFIG_STANDARD, {24, 26}, 0, 0, 0, 8, CONTROLMODE_PRESSED_ALONE, 0.0f},
        {"A with pad up", CONTROL_CONFIG_STANDARD, {24, 32}, 0, 0, 0, 8, CONTROLMODE_PRESSED_ALONE, 1.0f},
        {"A with start", CONTROL_CONFIG_STANDARD, {24, 31}, 0, 0, 0, 8, CONTROLMODE_PRESSED_ALONE, 1.0f},
        {"pressed", CONTROL_CONFIG_STANDARD, {31}, 0, 0, 0, 15, CONTROLMODE_PRESSED, 1.0f},
        {"physical id read directly", CONTROL_CONFIG_STANDARD, {25}, 0, 0, 0, 25, CONTROLMODE_HELD, 1.0f},
        {"unknown mode", CONTROL_CONFIG_STANDARD, {24}, 0, 0, 0, 8, static_cast<CONTROLMODE>(9), 0.0f},
        {"control 40", CONTROL_CONFIG_STANDARD, {24}, 0, 0, 0, 40, CONTROLMODE_HELD, 0.0f},
    };
    for (const Case& c : cases) {
        // Starts from an empty input, or the buttons of earlier cases would still be down and
        // spoil the PRESSED_ALONE ones.
        input = Input();
        for (int id : c.pressed) Press(id);
        input.axes[0] = c.leftX;
        input.axes[1] = c.leftY;
        input.axes[2] = c.rightX;
        world->SetControlConfiguration(0, c.configuration);
        // The comparison is exact: a stick value comes back unchanged, with no dead zone or
        // scaling, and a button gives 1 or 0.
        EXPECT_EQ(Read(c.control, c.mode), c.expected) << c.what;
    }
    int out[24];
    // The return value is how many physical ids were written to out. A physical id such as 25 maps
    // to itself, and a negative control writes none.
    EXPECT_EQ(world->GetRemappedControl(0, 25, out), 1);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(world->GetRemappedControl(0, -1, out), 0);
    world->SetControlConfiguration(0, CONTROL_CONFIG_BEGINNER);
    // Stops the test on a wrong count, since out[1] is only written when there are two ids.
    ASSERT_EQ(world->GetRemappedControl(0, 13, out), 2);
    EXPECT_EQ(out[0], 28);
    EXPECT_EQ(out[1], 36);
    EXPECT_EQ(BrondelsWorld::GetInputButton(&input, 22), nullptr);
}

TEST_F(Controls, PlayersPortsAndProfiles) {
    input = Input();
    Press(24);
    world->SetInput(2, input);
    EXPECT_EQ(world->WORLDControlRead(0, 8, CONTROLMODE_HELD), 1.0f);
    // The number of players is the first index past the last player; it and -1 read 0 although the
    // button is held.
    EXPECT_EQ(world->WORLDControlRead(world->GetNumPlayers(), 8, CONTROLMODE_HELD), 0.0f);
    EXPECT_EQ(world->WORLDControlRead(-1, 8, CONTROLMODE_HELD), 0.0f);
    // Port 255 means that the player has no port: PlayerToPort gives -1 and the control reads 0,
    // even though port 2 still has the button down.
    info->PlayerPort[0] = 255;
    EXPECT_EQ(world->WORLDControlRead(0, 8, CONTROLMODE_HELD), 0.0f);
    EXPECT_EQ(PlayerToPort(0), -1);

    world->SetControlConfiguration(1, static_cast<CONTROL_CONFIGURATIONS>(4)); // refused
    EXPECT_EQ(world->GetControlConfiguration(1), CONTROL_CONFIG_STANDARD);
    // The profile's control mode (byte 50) and voice option (byte 54).
    info->ActiveProfile[1]->SetU8(SaveOffset::ControlMode, 0);
    info->ActiveProfile[1]->SetU8(SaveOffset::VoiceOption, 1);
    // With mode 0 for beginner, the profile's voice option and this switch both on select the
    // voice table.
    info->VoiceControlEnabled[1] = 1;
    world->UpdateControllerButtonMappingFromGameInfo(1);
    EXPECT_EQ(world->GetControlConfiguration(1), CONTROL_CONFIG_BEGINNER_VOICE);
    // The profile's voice option is still 1 here, yet with the switch off and mode 1 the plain
    // standard table is chosen.
    info->VoiceControlEnabled[1] = 0;
    info->ActiveProfile[1]->SetU8(SaveOffset::ControlMode, 1);
    world->UpdateControllerButtonMappingFromGameInfo(1);
    EXPECT_EQ(world->GetControlConfiguration(1), CONTROL_CONFIG_STANDARD);
}

TEST_F(WorldScene, RescaledAxesReachTheCornerAndKeepAxes) {
    struct Case {
        float x, y, ex, ey;
    };
    // A full diagonal push on a round stick gives only 0.707 on each axis and is stretched to 1,
    // while a push along one axis keeps its value. The centre stays 0, so a zero length must not
    // be divided by.
    const Case cases[] = {{0.70710678f, 0.70710678f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.5f, 0.0f}, {0, 0, 0, 0},
                          {0.0f, -0.3f, 0.0f, -0.3f}};
    for (const Case& c : cases) {
        // Works on copies, because the axes are rescaled in place and the case is const.
        float x = c.x, y = c.y;
        world->WORLDRescaleAxes(x, y);
        EXPECT_NEAR(x, c.ex, 1e-5f);
        EXPECT_NEAR(y, c.ey, 1e-5f);
    }
}

} // namespace
