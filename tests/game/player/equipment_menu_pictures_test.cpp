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

// Glyph edges of a label (light grey, shadowed black).
int LabelEdges(const BootPicture& shot, const LabelRegion& r) { return GlyphEdges(shot, r.x0, r.y0, r.x1, r.y1, 450); }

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
