// The front end's standing figures: the extras viewer's three squad members
// (textured in their looks) and the co-op loadout's four characters (in one
// colour each), each the humanoid rig's figure, over a skeleton template of
// the rig's bones that holds the two idle clips the screens play ("SA_StandIdle1_SD" for the squad,
// "NPCA_StreetGIdle1_SHU" for the co-op characters), both standing.
// The template has a name of its own, so the front end's figures never
// stand in for a level's "Humanoid.skt" left in the resource pool.
#pragma once

#include <vector>

#include "tools/lib/HumanoidRig.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

constexpr const char* kFrontEndFigureSkeleton = "FrontEndFigure.skt";
extern const char* const kExtrasSquadModels[3];
extern const char* const kCoopCharacterModels[4];

// The figures' skeleton template: the humanoid rig's bones and the two idle
// clips, each holding the standing pose.
ZSkeleton FrontEndFigureSkeleton();
// The archive entry holding it (every stage that shows a figure lists it).
WadEntry FrontEndFigureSkeletonEntry();
// The squad members (leader, assassin, tech) in the humanoid rig's body,
// each wearing its look (`ExtrasSquadLook`: blue, red and green) from its
// own swatch texture, and turned by kExtrasSquadTurn about the upright axis.
void AddExtrasSquadModels(QibWriter& w);
HumanoidRig::Look ExtrasSquadLook(int member);
// The viewer turns its figure by a fixed angle (about 249 degrees as the
// sine table reads it), which shows a figure facing the rig's front from
// its side; the squad figures are built turned by this much (radians) so
// that the viewer shows them facing its camera, a little towards the
// biography box beside them.
inline constexpr float kExtrasSquadTurn = -0.9f;
// The four co-op characters: purple, light blue, orange and olive.
void AddCoopCharacterModels(QibWriter& w);

} // namespace tools
