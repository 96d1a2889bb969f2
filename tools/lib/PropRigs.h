// Rigs of props that play clips: a skinned model over a skeleton template
// whose root stands it (z up in the skeleton's space, y up in the model's),
// a bone at each point a part turns about, the part's mesh on it, and clips
// that turn and move the parts, all given in the model's space. The
// furniture's props that play clips are made so: the alarm speaker, the
// extinguisher and the picture.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct PropBone {
    const char* name;
    int parent;
    float x, y, z; // the pivot, in the model's space, from the parent's
};
std::vector<SkinnedBone> PropBones(const std::vector<PropBone>& bones);

// A part's pose at a key: turned by `degrees` about its track's axis (a
// right-handed turn in the model's space) through its pivot, and moved by
// (dx, dy, dz).
struct PropPose {
    float degrees = 0, dx = 0, dy = 0, dz = 0;
};

// One bone's keys in a clip: its axis (a unit vector in the model's space)
// and a pose for every key time of the clip.
struct PropTrack {
    int bone;
    float ax, ay, az;
    std::vector<PropPose> poses;
};

// A clip `seconds` long over keys at `times` (0 to 1), blending in within
// a few frames (a knock or a break shows at once).
ZAnimation PropClip(const std::vector<SkinnedBone>& bones, float seconds, const std::vector<float>& times,
                    const std::vector<PropTrack>& tracks);

// The template's title and bone names, without clips.
ZSkeleton PropSkeleton(const char* title, const std::vector<SkinnedBone>& bones);

// The skinned model: its parts' meshes (y up) on their bones, drawn in one
// colour (a skinned record's material gives the colour, not its vertices).
SkinnedModelContent PropModel(const std::string& skeleton, const std::vector<SkinnedBone>& bones, std::uint32_t colour,
                              const std::vector<std::pair<int, std::vector<MeshVertex>>>& parts);

// A box of half sizes (hx, hy, hz) with its centre at (x, y, z), y up.
std::vector<MeshVertex> PropBoxMesh(float x, float y, float z, float hx, float hy, float hz);

// ---- the furniture's props that play clips ----

// Their skeleton templates: the alarm speaker's ("break": its housing
// swings out askew and its grille drops away, sounding its break), the extinguisher's ("fall":
// it tips onto its face and lies there) and the picture's (every look's:
// "generic_destructable-idle" hangs still, the jiggle rattles it on its
// hook, each of the eight destroying clips swings it its own way to the
// askew pose "generic_destructable-destroyed" holds).
// The sound the speaker's "break" clip plays through its "Sound" trigger as
// it starts (the speaker has its emitter's range from its map record).
inline constexpr const char* kFurnitureSpeakerBreakSound = "Sfx\\Strat-specific\\AlarmSpeaker\\speaker-break.wav";
inline constexpr const char* kFurnitureSpeakerSkeleton = "AlarmSpeaker.skt";
inline constexpr const char* kFurnitureExtinguisherSkeleton = "FireExtinguisher.skt";
inline constexpr const char* kFurniturePictureSkeleton = "Picture.skt";
std::vector<std::pair<std::string, ZSkeleton>> FurnitureSkeletons();
// The templates as archive entries (the levels' extras archives that hold
// these props).
void FurnitureSkeletonEntries(std::vector<WadEntry>& out);
// Adds their skinned models to a geometry package: the picture's four looks
// as a multi-model (kFurniturePictureModel; each look "NAME#0" to "#3" over
// the one template, so a clip plays on through a change of look), the
// speaker and the extinguisher.
void AddFurniturePropRigs(QibWriter& w);

} // namespace tools
