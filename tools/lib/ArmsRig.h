// The first-person arms rig: the arms holding a weapon, drawn in the space of
// the player's render matrix (its origin near the feet, the eye 180 above),
// on the bone "Arms", which the arms' clips move, with the dummy bones the
// player finds its muzzle flash, shell ejection, grenade hand, right hand,
// scope and magazine by (the same on every weapon) riding on it; its
// collision (the body rays hit: head and body spheres, gun, feet and a
// capsule NPC sight hits); its support file (a foot at the origin, which
// the floor probes stand the player on). One package record a weapon
// serves both character types' names for it, each over its own skeleton
// template with a clip for each of the arms' actions (the standing and
// walking cycles, the fidget, lowering and raising the weapon, the reload,
// the throw, the butt stroke, the fire clip); the shotgun's fire clip
// carries the shot's report as a "Sound" trigger (the other weapons' shots
// are sounded by the player's code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct ArmsRig {
    // The bones, in order: "Root", "Arms" (under the root, at the arms'
    // pivot), then the six dummies under "Arms", in the model's space.
    static std::vector<SkinnedBone> Bones();
    static constexpr int kArmsBone = 1;
    // The weapons' shapes are figured with the eye at (2, 180, -10); the
    // weapon and the arms are drawn this much lower, with the dummies that
    // ride on the weapon (the muzzle flash's, the shell ejection's, the
    // scope's and the magazine's), so that a weapon held ready (the assault rifle 13 above
    // its low carry, as the player holds it for five seconds after a shot
    // and while the squad fights) keeps to the view's lower right, clear of
    // its middle, and carried low shows its top and the sleeves at the
    // view's lower edge. The hand and grenade dummies keep their places.
    static constexpr float kReadyDrop = 7;
    // The arms' pivot, behind the weapon at the shoulder: their clips turn
    // the weapon about it.
    static constexpr float kArmsPivot[3] = {20, 150, 0};
    // The weapons, in the character types' weapon order (pistol, assault
    // rifle, shotgun, sniper rifle, machine gun).
    enum class Weapon { Pistol, AssaultRifle, Shotgun, SniperRifle, MachineGun };
    static constexpr int kWeapons = 5;
    // The skinned record's content: the arms in the squad's sleeves and
    // gloves holding `weapon`, each of its own shape (barrel, magazine,
    // grip, stock, scope).
    static SkinnedModelContent PackageModel(Weapon weapon);
    static SkinnedModelContent PackageModel() { return PackageModel(Weapon::AssaultRifle); }
    // The parts' paints, and the paint texture the weapons' records draw
    // with: CT32 8 x 8, each paint's colour (RGBA bytes, red lowest) a
    // 2 x 2 block, four to a row (the eight paints fill the upper half, the
    // lower half repeats the first); each vertex addresses its paint's block.
    enum class Paint { Metal, Dark, Polymer, Wood, Lens, Sleeve, Glove };
    static constexpr unsigned kPaintImageSide = 8;
    static std::vector<std::uint32_t> PaintColours();
    static QibImage PaintImage();
    // The skeleton templates, one a weapon, and the report the shotgun's
    // fire clip sounds.
    static std::string SkeletonName(Weapon weapon);
    static constexpr const char* kShotgunSkeletonName = "VEXA-Shotgun.skt";
    static constexpr const char* kShotgunReportSound = "Sfx\\Weapons\\Franchi-Spas\\Franchi_SPAS12_Fire.wav";
    // The fire clip: its name (the arms' fire action plays it) and, for
    // each weapon, its length in seconds: the weapon's fire interval (the
    // shotgun's pump cycles while its clip runs).
    static constexpr const char* kFireClipName = "MainPlayerFire";
    static float FireSeconds(Weapon weapon);
    // The bones in the skeleton's space: a skeleton's root bone exchanges y
    // and z, so the root's rest is that exchange and every other bone's rest
    // is given under it, so that the skin (on "Arms") draws where the plain
    // rig does and a bone found by name reads back the weapon's own axes at
    // the plain rig's point (the flare and shell-ejection dummies as the
    // plain rig's read; the hand, grenade, scope and magazine dummies
    // upright).
    static std::vector<SkinnedBone> SkeletonBones();
    // A weapon's skeleton template: the bones' names and a clip for every
    // action of the arms (the player's action table), each moving "Arms":
    // the standing clip breathes (a slow, slight rise and fall), the
    // walking clip (walking, running and walking back) bobs down at each
    // step and sways to its side; the fidget turns the weapon over and
    // back; the lowering ends with the weapon low in the view's corner,
    // where the raising starts; the reload drill, the fire preparation, the
    // throwing arm and its retraction and the butt stroke each start and
    // end at rest; the fire clip moves no bone (the kick is the player's
    // springs) and the shotgun's sounds the report as it starts.
    static ZSkeleton Skeleton(Weapon weapon);
    // The same bones as a described model, for fixtures without a package.
    static Vorn::ModelDesc Model();
    // Every arms model name of the character types (ten names).
    static std::vector<std::string> ModelNames();
    // The ".mdlcol" file: sphere-tree nodes 9 (head), 18 (body), 3, 10 (the
    // gun) and 21 (the feet), and capsule 18 over the body, all hit by the
    // NPCs' sight rays (bit 0x4000) and by every ray of bit 8; they look
    // for nothing, so the body pushes nothing.
    static bool CollisionFile(Bytes& out, std::string& error);
    // The ".ENTSupp" file: one foot at the origin.
    static std::vector<std::uint8_t> SupportFile();
    // A record for each weapon, named under both character types' names.
    static void AddModels(QibWriter& w);
    // The extras archive entries: for every name, its collision and support
    // file, and the weapons' skeleton templates; false with the error set
    // when the collision file cannot be written.
    struct Entry {
        std::string name;
        Bytes data;
    };
    static bool ExtrasEntries(std::vector<Entry>& out, std::string& error);
    // The weapons' skeleton templates alone.
    static void SkeletonEntries(std::vector<Entry>& out);
    // The sphere-tree node ids, and the capsule's.
    static constexpr std::uint16_t kHeadNode = 9, kBodyNode = 18, kNode3 = 3, kGunNode = 10, kFeetNode = 21,
                                   kGroundNode = 0;
    // What the nodes look for: the level's tested triangles (surface bit 8,
    // the bit every collision triangle carries).
    static constexpr std::uint16_t kLevelLookFor = 8;
    static constexpr std::uint16_t kCapsuleId = 18;
    static constexpr std::uint16_t kHitBits = 0x4008;
};

// The gas mask and its shadow: a dark visor across the lower view, on one
// root bone ("PROPS\\GasMask.amf", "PROPS\\GasMaskShadow.amf").
SkinnedModelContent GasMaskPackageModel(bool shadow);
// The arms under every name and the two gas-mask models, as package records.
void AddPlayerModels(QibWriter& w);

} // namespace tools
