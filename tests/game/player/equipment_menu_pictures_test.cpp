// Picture probes of the equipment menu on 1-03. The run is the
// whole-program test brondels_equipment_menu_on_the_npc_level, which
// writes its snapshots; the test brondels_equipment_menu_pictures runs these
// probes over that folder (BRONDELS_EQUIPMENT_MENU_SNAPSHOTS). Without the
// folder they are skipped. The snapshot is the 640 x 448 display: screen
// line y is its row y - 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/common/BootSnapshot.h"

namespace {

BootPicture EquipmentShot(long long frame) {
    const char* dir = std::getenv("BRONDELS_EQUIPMENT_MENU_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(dir, frame)) : BootPicture{};
}

struct LabelRegion {
    const char* what;
    int x0, y0, x1, y1; // screen coordinates (480 lines)
};

// Glyph edges: neighbouring pixels whose brightness differs by more than 60
// with the brighter one light (the labels are light grey, shadowed black).
int LabelEdges(const BootPicture& shot, const LabelRegion& r) {
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0 + 1; x < r.x1; ++x) {
            if (x < 1 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            const std::uint8_t* left = shot.At(x - 1, y);
            const int a = c[0] + c[1] + c[2], b = left[0] + left[1] + left[2];
            if (std::abs(a - b) > 180 && std::max(a, b) > 450) ++n;
        }
    return n;
}

// R2 held from frame 200: at frame 290 the menu shows its four labels
// around the screen's centre (up: binoculars, down: glow stick, left: gas
// mask, right: night vision); at frame 190, before the hold, none.
TEST(EquipmentMenuSnapshots, TheFourLabelsShowAroundTheCentre) {
    if (!std::getenv("BRONDELS_EQUIPMENT_MENU_SNAPSHOTS")) GTEST_SKIP() << "no equipment menu snapshots named";
    const BootPicture before = EquipmentShot(190), shown = EquipmentShot(290);
    ASSERT_EQ(640, before.width);
    ASSERT_EQ(640, shown.width);
    const LabelRegion labels[] = {{"up", 270, 162, 370, 182},
                                  {"down", 270, 297, 370, 317},
                                  {"left", 180, 227, 262, 247},
                                  {"right", 378, 227, 470, 247}};
    for (const LabelRegion& l : labels) {
        SCOPED_TRACE(l.what);
        EXPECT_GT(LabelEdges(shown, l), LabelEdges(before, l) + 40);
    }
}

} // namespace
