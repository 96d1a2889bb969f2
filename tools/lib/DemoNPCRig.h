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
// The skeleton, written under the humanoid rig's skeleton name. Its clips of
// a lying body (falls, wounded and dead bodies) turn the root, which
// carries the figure, to lie on the floor: about the model's x axis by
// kDemoFallAngle onto the back, lifted by kDemoFallLift (the figure's depth
// behind its feet), or the other way onto the front, lifted by
// kDemoFallFrontLift (its toes' reach in front of them). A fall goes from
// upright to lying over the clip's second; a body already down lies
// throughout. A body already down lies on the side its clip names (face
// down for "Front"); a fall goes away from the side it names, the side hit:
// face down for "Back", on its back otherwise. A restrained body's clips
// kneel it upright with its hands cuffed behind its back (`HumanoidRig::
// Cuffed`), going down onto its knees over the drop-to-restrained clip.
// It also holds every clip the players' third-person bodies ask for: their
// legs' clips (the root, the pelvis and the legs alone) stand, or kneel
// on the right knee for the crouch (`HumanoidRig::Crouched`); their
// torso's clips (the spine, head, hands and arms alone) hold the standing
// figure's; their death falls onto the back.
inline constexpr float kDemoFallAngle = 1.5707964f;
inline constexpr float kDemoFallLift = 11.0f;
inline constexpr float kDemoFallFrontLift = 16.0f;
ZSkeleton DemoNPCSkeleton();

// The team agents' clips, on the same skeleton: every animation of the four
// agent action maps and of the dynamic maps' firing overlays. Cycles on foot
// move the body (x to the right, z forward) and carry the footstep triggers;
// the firing overlays carry the shot trigger; the door entries push, kick,
// count and breach; the mask clips put the mask on and take it off.
inline constexpr int kDemoShotTrigger = 3;
inline constexpr int kDemoDoorKickTrigger = 5;
inline constexpr int kDemoDoorCountTrigger = 12;
inline constexpr int kDemoBreachTrigger = 22;
inline constexpr int kDemoBreachSetTrigger = 23;
inline constexpr int kDemoDoorPushTrigger = 24;
inline constexpr int kDemoMaskOnTrigger = 27;
inline constexpr int kDemoMaskOffTrigger = 28;
inline constexpr float kDemoJogSpeed = 250.0f;
inline constexpr float kDemoShuffleSpeed = 60.0f;
// The enter-and-clear entries: a second's stride through the doorway.
inline constexpr float kDemoEntrySpeed = 400.0f;

// Every clip name of the agent maps and their overlays, each once.
std::vector<std::string> DemoAgentClipNames();
// Whether an agent clip is a firing overlay (played over the main action).
bool DemoAgentClipIsOverlay(const std::string& name);
// The move per second an agent clip gives the body.
ZPos DemoAgentClipMotion(const std::string& name);
// The animation events of an agent clip, in time order.
std::vector<ZTrigger> DemoAgentClipTriggers(const std::string& name);
// The NPC skeleton with the agents' clips added: the levels with a squad
// write it in place of the NPC skeleton.
ZSkeleton DemoAgentSkeleton();

} // namespace tools
