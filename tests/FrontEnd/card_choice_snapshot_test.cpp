// The card choice of a new profile on the screen, over a card that needs
// attention: the profile screen opened on a disc boot (the hand-driven
// clock), a new profile named "PLAYER1", the card choice snapshot, then the
// question after choosing the card. The texts are probed on the `text`
// trace and in the pictures (640 x 448: screen line y is row y - 16).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/Settings.h"
#include "platform/iop/mchost.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tools/lib/ProfileCardWriter.h"

namespace {

namespace fs = std::filesystem;

// Glyph edges of the screen box: neighbouring pixels whose brightness
// differs by more than 120, the brighter over 300 (the light blue and white
// texts; the background's soft clouds and dim grid make none).
[[maybe_unused]] int TextEdges(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    return GlyphEdges(shot, x0, y0, x1, y1, 300, 120);
}

// Card 1A's folder waits at ".1A.swap", where a format that did not finish
// left it, holding a profile, and the host refuses to rename it back: the
// card needs attention. The card choice marks it "Damaged" (where a usable
// card shows its profile count), and choosing it asks whether to go on
// without saving under "The memory card (PS2) is damaged.". Nothing is
// written to the card.
#ifndef BRONDELS_SANITIZE
TEST(CardChoicePictures, ACardNeedingAttentionShowsDamaged) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    constexpr long long kChoice = 108, kQuestion = 139;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/card_choice_attention";
    fs::remove_all(dir);
    const std::string cards = dir + "/cards";
    std::string error;
    ASSERT_TRUE(tools::WriteProfileCard(cards, 0, 0, tools::GrenadeProfile("OWNER", 4), &error)) << error;
    fs::rename(cards + "/1A", cards + "/.1A.swap");
    // The boot's warning check expects the card's line besides the suite's
    // list (which the run then does not record as met).
    const std::string suiteList = platform::GetSettings().warningsFile, list = dir + "/expected_warnings.txt";
    if (!suiteList.empty()) {
        std::ifstream in(suiteList);
        std::ofstream out(list);
        out << in.rdbuf() << "\nmemory card 1A: the card needs attention: its folder waits at '" << cards
            << "/.1A.swap', *\n    this test's card, whose folder the host refuses to put back\n";
    }
    // The profile list (50), the name keyboard's END (72), card 1A (110).
    const std::string pads = "plug 0 dualshock2\n"
                             "next 50\npress 0 cross\nnext 2\nrelease 0 all\n"
                             "next 20\npress 0 cross\nnext 2\nrelease 0 all\n"
                             "next 36\npress 0 cross\nnext 2\nrelease 0 all\n";
    testing::internal::CaptureStdout();
    const BootPicture question = ColdBootSnapshot(dir, kQuestion, pads, [&](platform::Settings& s) {
        s.cardsDir = cards;
        if (!suiteList.empty()) {
            s.warningsFile = list;
            s.warningsMetFile.clear();
        }
        platform::iop::mc::Host().rename = [](const char*, const char*) { return EIO; };
        s.frontEndStart = "ProfileSelect_1PScreen";
        s.trace = {"text"};
        s.snapshotFrames = {{kChoice, kChoice}, {kQuestion, kQuestion}};
    });
    const std::string shown = testing::internal::GetCapturedStdout();
    const BootPicture choice = ReadBootPicture(BootSnapshotPath(dir, kChoice));
    ASSERT_EQ(640, choice.width);
    ASSERT_EQ(640, question.width);
    EXPECT_NE(std::string::npos, shown.find("text at (568, 190): Damaged")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("Profiles: ")) << shown;
    EXPECT_NE(std::string::npos, shown.find("text at (320, 150): The memory card (PS2) is damaged.")) << shown;
    EXPECT_NE(std::string::npos, shown.find("text at (320, 205): Continue without saving?")) << shown;
    // The card's row: its name on the left, "Damaged" on the right.
    EXPECT_GT(TextEdges(choice, 470, 188, 572, 208), 60);
    // The question: the damaged card's message on the window's message line.
    EXPECT_GT(TextEdges(question, 150, 148, 490, 168), 200);
    // Nothing was written: the card waits where it was, no folder made for
    // card 1A.
    EXPECT_TRUE(fs::is_directory(cards + "/.1A.swap/BASLUS-00000VEXA:QLM1"));
    EXPECT_FALSE(fs::exists(cards + "/1A"));
}
#endif

} // namespace
