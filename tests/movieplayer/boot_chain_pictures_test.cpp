// Picture probes of the console's cold boot: REELBOOT's chain of the demo
// disc's movies as the display showed them. The boot itself runs as the
// whole-program test reelboot_cold_boot_starts_the_game, which writes its
// snapshots; reelboot_cold_boot_pictures runs these probes over that folder
// (BRONDELS_COLD_BOOT_SNAPSHOTS). Frames: 60 the legal notice, 200 the
// publisher's logo, 400 the developer's, 600 the attract movie (a movie
// picture shows for two frames; the chain's movies are 60, 90, 90 and 120
// pictures long).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/BootSnapshot.h"

namespace {

BootPicture ChainShot(long long frame) {
    const char* dir = std::getenv("BRONDELS_COLD_BOOT_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(dir, frame)) : BootPicture{};
}

struct Box {
    int x0, y0, x1, y1; // picture coordinates
};

template <typename Pred> int Count(const BootPicture& shot, Box b, Pred pred) {
    int n = 0;
    for (int y = std::max(0, b.y0); y < std::min(shot.height, b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(shot.width, b.x1); ++x) n += pred(shot.At(x, y)) ? 1 : 0;
    return n;
}

// A test pattern's colour: a channel full on and another off (the bars'
// yellow, cyan, green, magenta, red and blue).
bool PatternColour(const std::uint8_t* c) {
    return std::max({c[0], c[1], c[2]}) > 200 && std::min({c[0], c[1], c[2]}) < 40;
}
bool Light(const std::uint8_t* c) { return c[0] > 160 && c[1] > 160 && c[2] > 160; }
bool Dark(const std::uint8_t* c) { return c[0] < 40 && c[1] < 40 && c[2] < 40; }

TEST(ColdBootPictures, EachMovieOfTheChainShowsItsOwnPicture) {
    if (!std::getenv("BRONDELS_COLD_BOOT_SNAPSHOTS")) GTEST_SKIP() << "no cold boot snapshots named";
    const Box whole{0, 0, 640, 448};
    const int area = 640 * 448;
    for (long long frame : {60, 200, 400, 600}) {
        SCOPED_TRACE(frame);
        const BootPicture shot = ChainShot(frame);
        ASSERT_EQ(640, shot.width);
        ASSERT_EQ(448, shot.height);
        // No test card: hardly a pixel of the bars' pure colours.
        EXPECT_LT(Count(shot, whole, PatternColour), area / 200);
    }
    // The legal notice: light lines of text on a dark card.
    {
        const BootPicture shot = ChainShot(60);
        EXPECT_GT(Count(shot, whole, Dark), area * 9 / 10);
        EXPECT_GT(Count(shot, {40, 80, 600, 360}, Light), 2000);
        // Lines, not a block: the rows between the lines are dark.
        int lightRows = 0;
        for (int y = 80; y < 360; ++y) lightRows += Count(shot, {40, y, 600, y + 1}, Light) > 0;
        EXPECT_GT(lightRows, 40);
        EXPECT_LT(lightRows, 200);
    }
    // The legal notice's thin strokes as the display shows them (it shows
    // every other line of the movie's picture): "DEMO DISC" under the title
    // (lines 150 to 176), its letters apart by dark columns; the D keeps its
    // top and bottom bars, the E its three, each a run of lines lit across
    // most of the letter's width; the rule under it (line 196) shows too.
    {
        const BootPicture shot = ChainShot(60);
        auto lit = [](const std::uint8_t* c) { return c[0] + c[1] + c[2] > 250; };
        std::vector<std::pair<int, int>> letters; // first and last column
        for (int x = 240, in = 0; x < 400; ++x) {
            const bool any = Count(shot, {x, 150, x + 1, 176}, lit) > 0;
            if (any && !in) letters.push_back({x, x});
            if (any) letters.back().second = x;
            in = any;
        }
        ASSERT_EQ(8u, letters.size()) << "D E M O D I S C";
        auto bars = [&](std::pair<int, int> letter) {
            const int width = letter.second - letter.first + 1;
            int runs = 0;
            for (int y = 150, in = 0; y < 176; ++y) {
                const bool wide = Count(shot, {letter.first, y, letter.second + 1, y + 1}, lit) * 10 >= width * 7;
                if (wide && !in) ++runs;
                in = wide;
            }
            return runs;
        };
        EXPECT_EQ(2, bars(letters[0])) << "the D";
        EXPECT_EQ(3, bars(letters[1])) << "the E";
        auto rule = [](const std::uint8_t* c) { return c[2] > 90 && c[2] > c[0] + 20; };
        EXPECT_GT(Count(shot, {220, 192, 420, 202}, rule), 200);
    }
    // The publisher's logo: its gold ring round the middle, the rest dark.
    {
        const BootPicture shot = ChainShot(200);
        auto gold = [](const std::uint8_t* c) { return c[0] > 150 && c[0] > c[2] + 70 && c[1] > c[2] + 40; };
        EXPECT_GT(Count(shot, {240, 100, 400, 264}, gold), 1500);
        EXPECT_EQ(0, Count(shot, {0, 0, 200, 448}, gold));
    }
    // The developer's logo: its teal chevrons above the name.
    {
        const BootPicture shot = ChainShot(400);
        auto teal = [](const std::uint8_t* c) { return c[1] > c[0] + 60 && c[2] > c[0] + 50; };
        EXPECT_GT(Count(shot, {220, 100, 420, 240}, teal), 3000);
        EXPECT_GT(Count(shot, {120, 250, 520, 320}, Light), 500);
    }
    // The attract movie: a level as the game draws it (a picture of many
    // colours over most of the screen) under a caption's light text.
    {
        const BootPicture shot = ChainShot(600);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < 448; y += 2)
            for (int x = 0; x < 640; x += 2) {
                const std::uint8_t* c = shot.At(x, y);
                colours.insert(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
            }
        EXPECT_GT(colours.size(), 1000u);
        EXPECT_LT(Count(shot, whole, Dark), area / 3);
        EXPECT_GT(Count(shot, {30, 388, 600, 420}, Light), 300);
    }
}

} // namespace
