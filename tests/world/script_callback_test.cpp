/*
 * Feeds script commands straight to a world's callback, with no script running, and checks what
 * each leaves behind: debug text lines, a captured warning, the global sub-section flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Components/EntityLibs/ScriptCommands.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "world/World.h"

namespace {

TEST(WorldScriptCallback, DebugTextUnknownCommandsAndTheGameWorldsOwn) {
    BrondelsWorld world;
    std::vector<std::string> prints;
    GamePrint::SetCaptureHook([&](const std::string& s) { prints.push_back(s); });
    bool wait = false;
    for (const char* text : {"first", "second"}) {
        ScriptCommandCallbackDebugMessageObject line(42);
        std::strcpy(line.text, text);
        EXPECT_TRUE(world.ScriptCommandCallback(nullptr, &line, &wait));
    }
    // The newest text takes slot 0 and pushes "first" down to slot 1.
    EXPECT_STREQ(world.GetDebugText(0), "second");
    EXPECT_STREQ(world.GetDebugText(1), "first");

    ScriptCommandCallbackObject unknown(36);
    EXPECT_TRUE(world.ScriptCommandCallback(nullptr, &unknown, &wait));
    // One print in all: the two debug texts went to the world's lines and not to the print hook.
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0], "WARNING: World::ScriptCommandCallback: Failed to handle script command 36.\n");

    // No radio manager: the dialogue is done at once, so its script goes on.
    ScriptCommandCallbackPlayRadioDialogueObject dialogue(46);
    EXPECT_TRUE(world.ScriptCommandCallback(nullptr, &dialogue, &wait));
    g_bNextSubSection = false;
    ScriptCommandCallbackObject next(50);
    EXPECT_TRUE(world.ScriptCommandCallback(nullptr, &next, &wait));
    EXPECT_TRUE(g_bNextSubSection);
    g_bNextSubSection = false;
    // The hook holds a reference to the local prints, so it must go before the test returns.
    GamePrint::SetCaptureHook(nullptr);
}

} // namespace
