// The demo NPCs' skeleton template: the humanoid rig's bones with one clip
// for every animation the NPC action maps name (the common rows, the four
// enemy maps, the civilian's and the medic's, overlays included). Walk and
// run cycles carry the footstep triggers (18 left, 19 right) and falls the
// body-fall trigger (21), so the NPC kinds' sound states run from them.
// Walk and run cycles also carry root motion on the movement bone: forward
// (+z) at the walk or run speed, backward for the back-walks. Turning stays
// with the NPC's own turn toward its look point, so no clip turns the body.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/ZuldWriter.h"

namespace tools {

// Footstep and body-fall trigger types of the clips.
inline constexpr int kDemoLeftFootTrigger = 18;
inline constexpr int kDemoRightFootTrigger = 19;
inline constexpr int kDemoBodyFallTrigger = 21;

// Root motion of the cycles on foot, units per second.
inline constexpr float kDemoWalkSpeed = 150.0f;
inline constexpr float kDemoRunSpeed = 350.0f;

// Every clip name of the NPC action maps, each once, in map order.
std::vector<std::string> DemoNPCClipNames();
// Whether a clip is a walk or run cycle (footsteps) or a fall.
bool DemoNPCClipIsStep(const std::string& name);
bool DemoNPCClipIsFall(const std::string& name);
// The forward speed a clip moves the body at (negative: backward; 0: none).
float DemoNPCClipSpeed(const std::string& name);
// The skeleton, written under the humanoid rig's skeleton name.
ZSkeleton DemoNPCSkeleton();

} // namespace tools
