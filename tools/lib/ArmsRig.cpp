#include "tools/lib/ArmsRig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "Components/EntityLibs/ModelInstance.h"
#include "game/player/Player.h"
#include "game/player/PlayerWeapon.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntSuppWriter.h"

namespace tools {

namespace {

// What a part is drawn in: its colour (RGBA bytes, red lowest) and the
// texture coordinate of its swatch (the lit skinned mesh draws one
// material, so the parts' colours come from the paint texture).
struct ArmsBrush {
    std::uint32_t rgba;
    float s = 0.0f, t = 0.0f;
};

ArmsBrush ArmsPaintBrush(ArmsRig::Paint paint) {
    const int i = static_cast<int>(paint);
    const float side = float(ArmsRig::kPaintImageSide);
    return {ArmsRig::PaintColours()[std::size_t(i)], float(2 * (i % 4) + 1) / side, float(2 * (i / 4) + 1) / side};
}

// Triangles of a six-faced solid from its eight corners (the first four
// at its near end, the last four at its far end, each four going round the
// same way as an axis-aligned block's), faces outward, flat-shaded, on bone 0.
void ArmsSolid(SkinnedModelContent& c, const float (&p)[8][3], ArmsBrush brush) {
    static constexpr int kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                         {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (const auto& f : kFaces) {
        const float* a = p[f[0]];
        const float* b = p[f[1]];
        const float* d = p[f[2]];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0f)
            for (float& v : n) v /= len;
        for (int idx : {0, 1, 2, 0, 2, 3}) {
            SkinnedVertex sv;
            const float* q = p[f[idx]];
            sv.v.x = q[0];
            sv.v.y = q[1];
            sv.v.z = q[2];
            sv.v.nx = n[0];
            sv.v.ny = n[1];
            sv.v.nz = n[2];
            sv.v.r = std::uint8_t(brush.rgba);
            sv.v.g = std::uint8_t(brush.rgba >> 8);
            sv.v.b = std::uint8_t(brush.rgba >> 16);
            sv.v.s = brush.s;
            sv.v.t = brush.t;
            c.triangles.push_back(sv);
        }
    }
}

// An axis-aligned block.
void ArmsBlock(SkinnedModelContent& c, float x0, float y0, float z0, float x1, float y1, float z1,
               ArmsBrush brush) {
    const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    ArmsSolid(c, p, brush);
}

// A block leaning along z: its bottom (y0) spans z0..z1 and its top (y1)
// the same span moved by `lean` (a magazine's curve, a raked grip).
void ArmsLeaning(SkinnedModelContent& c, float x0, float y0, float z0, float x1, float y1, float z1, float lean,
                 ArmsBrush brush) {
    const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0 + lean}, {x0, y1, z0 + lean},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1 + lean}, {x0, y1, z1 + lean}};
    ArmsSolid(c, p, brush);
}

// A round part along z (a barrel, a scope's tube): `sides` faces round the
// axis (x, y) from z0 to z1 with smooth normals, and its two end caps.
void ArmsTube(SkinnedModelContent& c, float x, float y, float z0, float z1, float radius, int sides,
              ArmsBrush brush) {
    auto vertex = [&](float px, float py, float pz, float nx, float ny, float nz) {
        SkinnedVertex sv;
        sv.v.x = px;
        sv.v.y = py;
        sv.v.z = pz;
        sv.v.nx = nx;
        sv.v.ny = ny;
        sv.v.nz = nz;
        sv.v.r = std::uint8_t(brush.rgba);
        sv.v.g = std::uint8_t(brush.rgba >> 8);
        sv.v.b = std::uint8_t(brush.rgba >> 16);
        sv.v.s = brush.s;
        sv.v.t = brush.t;
        c.triangles.push_back(sv);
    };
    constexpr float kTwoPi = 6.28318531f;
    for (int i = 0; i < sides; ++i) {
        const float a0 = kTwoPi * float(i) / float(sides), a1 = kTwoPi * float(i + 1) / float(sides);
        const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // The side, two triangles outward (counter-clockwise seen from outside).
        vertex(x + radius * c0, y + radius * s0, z0, c0, s0, 0);
        vertex(x + radius * c1, y + radius * s1, z0, c1, s1, 0);
        vertex(x + radius * c1, y + radius * s1, z1, c1, s1, 0);
        vertex(x + radius * c0, y + radius * s0, z0, c0, s0, 0);
        vertex(x + radius * c1, y + radius * s1, z1, c1, s1, 0);
        vertex(x + radius * c0, y + radius * s0, z1, c0, s0, 0);
        // The caps.
        vertex(x, y, z0, 0, 0, -1);
        vertex(x + radius * c1, y + radius * s1, z0, 0, 0, -1);
        vertex(x + radius * c0, y + radius * s0, z0, 0, 0, -1);
        vertex(x, y, z1, 0, 0, 1);
        vertex(x + radius * c0, y + radius * s0, z1, 0, 0, 1);
        vertex(x + radius * c1, y + radius * s1, z1, 0, 0, 1);
    }
}

Matrix16 ArmsAt(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

} // namespace

std::vector<SkinnedBone> ArmsRig::Bones() {
    // The arms' points, in the model's space; each dummy hangs under "Arms"
    // at its offset from the arms' pivot.
    auto under = [](Matrix16 m) {
        for (int a = 0; a < 3; ++a) m[std::size_t(12 + a)] -= kArmsPivot[a];
        return m;
    };
    // A dummy on the weapon, drawn as low as the weapon is.
    auto onWeapon = [&under](Matrix16 m) {
        m[13] -= kReadyDrop;
        return under(m);
    };
    std::vector<SkinnedBone> b(8);
    b[0] = {"Root", -1, ArmsAt(0, 0, 0)};
    b[kArmsBone] = {"Arms", 0, ArmsAt(kArmsPivot[0], kArmsPivot[1], kArmsPivot[2])};
    b[2] = {"Rhand", kArmsBone, under(ArmsAt(25, 153, 38))};
    // The flare's axes are stored with the second and third exchanged, as
    // a bone looked up by name reads them back: read that way they are the
    // weapon's own (x across, y up, z down the bore), so the flash, drawn
    // along the flare's third axis, leaves the muzzle along the barrel.
    b[3] = {"DummyFlare", kArmsBone, onWeapon({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 25, 164, 87, 1})};
    // The shell leaves the ejection port on the receiver's right side,
    // drawn as low as the weapon is, up and to the right: the bone's third
    // axis (its second once the entity exchanges them) points that way.
    b[4] = {"DummyShellEject", kArmsBone, onWeapon({0.8f, -0.6f, 0, 0, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 30, 165, 50, 1})};
    b[5] = {"GrenadeDummy", kArmsBone, under(ArmsAt(3, 145, 35))};
    b[6] = {"DummyScope", kArmsBone, onWeapon(ArmsAt(25, 169, 55))};
    b[7] = {"DummyMagazine", kArmsBone, onWeapon(ArmsAt(25, 151, 39))};
    return b;
}

std::vector<SkinnedBone> ArmsRig::SkeletonBones() {
    // The exchange of y and z, which is its own inverse: a skeleton's root
    // bone stands its model that way.
    const Matrix16 exchange = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    std::vector<SkinnedBone> b = Bones();
    b[0].local = exchange;
    for (std::size_t i = 1; i < b.size(); ++i) {
        Matrix16 read = b[i].local;
        // The axes a bone found by name reads back (its second and third
        // rows exchanged): a plain-rig bone stored exchanged (the flare,
        // the shell ejection) reads the weapon's own axes that way; the
        // other dummies stand upright.
        const float* m = read.data();
        const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                          m[2] * (m[4] * m[9] - m[5] * m[8]);
        if (det < 0.0f)
            for (int c = 0; c < 3; ++c) std::swap(read[std::size_t(4 + c)], read[std::size_t(8 + c)]);
        // Under the root the rest is the exchange on both sides of those
        // axes (its point with y and z exchanged): the model-space matrix is
        // then the rest times its parents', whose rows read back exchanged
        // give the plain rig's again.
        b[i].local = MultiplyMatrix16(MultiplyMatrix16(exchange, read), exchange);
    }
    return b;
}

namespace {

// A quaternion (x, y, z, w) as doubles.
struct ArmsQuat {
    double x = 0, y = 0, z = 0, w = 1;
};

// b after a (the turn a, then the turn b).
ArmsQuat ArmsThen(const ArmsQuat& a, const ArmsQuat& b) {
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

// A turn of `degrees` about a unit axis of the model's space (x right, y
// up, z forward), given in the skeleton's space under its root (y and z
// exchanged, which turns the other way round the exchanged axis).
ArmsQuat ArmsTurn(double ax, double ay, double az, double degrees) {
    const double half = -degrees * 3.14159265358979 / 360.0;
    const double s = std::sin(half);
    return {ax * s, az * s, ay * s, std::cos(half)};
}

// The arms' pose at a key: the pivot moved by (dx, dy, dz) in the model's
// space, and the weapon pitched (muzzle down), rolled (its top to the
// left) and turned (its muzzle to the right) by degrees about the pivot.
struct ArmsPose {
    float t = 0; // the key's time, 0 to 1 over the clip
    float dx = 0, dy = 0, dz = 0;
    float pitch = 0, roll = 0, turn = 0;
};

// One clip of the arms: the action row that plays it (the clip is the
// row's animation), its length and keys.
struct ArmsClipDesc {
    int row;
    float seconds;
    std::vector<ArmsPose> keys;
};

// The arms' clip over their pose keys: the "Arms" bone alone is keyed (the
// dummies ride on it).
ZAnimation ArmsClip(const ArmsClipDesc& d) {
    ZAnimation a;
    a.timeStep = 1.0f / d.seconds;
    a.blendIn = 0.25f;
    a.boneList = {ArmsRig::kArmsBone};
    // A key's position is scaled by the length of the bone's rest step (its
    // point with the fourth lane's 1) and added to that step.
    const double len = std::sqrt(double(ArmsRig::kArmsPivot[0]) * ArmsRig::kArmsPivot[0] +
                                 double(ArmsRig::kArmsPivot[1]) * ArmsRig::kArmsPivot[1] +
                                 double(ArmsRig::kArmsPivot[2]) * ArmsRig::kArmsPivot[2] + 1.0);
    for (const ArmsPose& k : d.keys) {
        const ArmsQuat q =
            ArmsThen(ArmsThen(ArmsTurn(1, 0, 0, k.pitch), ArmsTurn(0, 0, 1, k.roll)), ArmsTurn(0, 1, 0, k.turn));
        a.keyTimes.push_back(k.t);
        // The library keeps w negative.
        a.orient.push_back({EncodeOrientation(float(-q.x), float(-q.y), float(-q.z), float(-q.w))});
        a.pos.push_back({ZPos{float(k.dx / len), float(k.dz / len), float(k.dy / len)}});
    }
    return a;
}

// The arms' clips, by the action rows that play them. The cycles: the
// standing row (0) and the walking row (2), whose clip the running and
// walking-back rows (3, 4) play too. The one-shot rows hold their last key
// until the next action starts: the lowering ends low and tipped in
// towards the view's middle, where the reload, the weapon change and the grenade throw keep it
// while the hands are busy, and the raising starts there; the others start
// and end at rest.
std::vector<ArmsClipDesc> ArmsClips() {
    // The lowered pose: the pivot dropped a little and drawn in, the muzzle
    // down and to the left, the weapon's top rolled in towards the view's
    // middle: low in the view's corner, its top and the hands still in
    // sight (the weapon's hold already sits at the view's lower edge).
    constexpr ArmsPose kLowered{1.0f, -3.0f, -5.0f, -3.0f, 6.0f, 18.0f, -8.0f};
    auto lowered = [&](float t) {
        ArmsPose p = kLowered;
        p.t = t;
        return p;
    };
    return {
        // Breathing: a slow, slight rise and fall with a touch of sway.
        {0, 3.0f, {{0}, {0.5f, 0.3f, 0.6f, 0, -0.3f, 0.3f, 0}, {1}}},
        // The reload drill (the clip of the reload row): the weapon tipped
        // onto its side, the magazine out and in, and back.
        {1,
         1.4f,
         {{0},
          {0.25f, 2.0f, -6.0f, -3.0f, 8.0f, -25.0f, -6.0f},
          {0.55f, 2.0f, -8.0f, -3.0f, 10.0f, -28.0f, -6.0f},
          {0.8f, 1.0f, -3.0f, -1.0f, 4.0f, -10.0f, -2.0f},
          {1}}},
        // Two steps: the weapon bobs down at each footfall and sways to the
        // foot's side.
        {2,
         1.0f,
         {{0}, {0.25f, 0.8f, -1.6f, 0, 0.6f, -1.0f, 0}, {0.5f}, {0.75f, -0.8f, -1.6f, 0, 0.6f, 1.0f, 0}, {1}}},
        // The fidget after a long wait: the weapon turned onto its side to
        // look it over, a shake, and back to the hold.
        {5,
         2.0f,
         {{0},
          {0.3f, -1.0f, 3.0f, 2.0f, -4.0f, -30.0f, -12.0f},
          {0.5f, -1.0f, 3.5f, 2.0f, -3.0f, -34.0f, -12.0f},
          {0.6f, -1.0f, 3.0f, 2.0f, -4.0f, -26.0f, -12.0f},
          {1}}},
        // Lowering the weapon, a third of a second; raising it, which holds
        // the lowered pose for its first fifth of a second (a weapon change
        // hides the arms for that long while the new weapon's model is
        // taken, so the new weapon is first seen lowered) and then brings
        // it up over a third of a second.
        {6, 0.35f, {{0}, {0.5f, -1.0f, -2.0f, -1.0f, 3.0f, 7.0f, -3.0f}, lowered(1.0f)}},
        {7, 0.55f, {lowered(0.0f), lowered(0.36f), {0.75f, -1.0f, -2.0f, -1.0f, 2.5f, 6.0f, -3.0f}, {1}}},
        // Bringing the weapon up to fire: a short lift to the shoulder.
        {8, 0.2f, {{0}, {0.5f, 0, 1.0f, 1.0f, -2.0f, 0, 0}, {1}}},
        // The arm throwing (the weapon swung down out of the throw's way)
        // and coming back.
        {9, 0.4f, {{0}, {0.4f, 4.0f, -8.0f, -6.0f, 14.0f, -25.0f, -15.0f}, {1, 6.0f, -10.0f, -8.0f, 16.0f, -30.0f, -18.0f}}},
        {10, 0.4f, {{0, 6.0f, -10.0f, -8.0f, 16.0f, -30.0f, -18.0f}, {0.5f, 2.0f, -4.0f, -3.0f, 6.0f, -10.0f, -6.0f}, {1}}},
        // The butt stroke: drawn back, driven forward and across, back to
        // the hold.
        {11,
         0.5f,
         {{0},
          {0.2f, 2.0f, 2.0f, -10.0f, -6.0f, 10.0f, 8.0f},
          {0.4f, -8.0f, 4.0f, 22.0f, -4.0f, -25.0f, -30.0f},
          {0.6f, -6.0f, 3.0f, 16.0f, -2.0f, -18.0f, -22.0f},
          {1}}},
    };
}

} // namespace

std::string ArmsRig::SkeletonName(Weapon weapon) {
    static const char* const kNames[kWeapons] = {"VEXA-Pistol.skt", "VEXA-AssaultRifle.skt", kShotgunSkeletonName,
                                                 "VEXA-SniperRifle.skt", "VEXA-MachineGun.skt"};
    return kNames[static_cast<int>(weapon)];
}

float ArmsRig::FireSeconds(Weapon weapon) {
    return PlayerWeapon::Profiles[static_cast<int>(weapon)].FireInterval;
}

ZSkeleton ArmsRig::Skeleton(Weapon weapon) {
    ZSkeleton s;
    s.title = SkeletonName(weapon);
    s.title.erase(s.title.size() - 4); // without ".skt"
    for (const SkinnedBone& b : Bones()) s.boneNames.push_back(b.name);
    s.usage.assign(s.boneNames.size(), 1);
    for (const ArmsClipDesc& d : ArmsClips()) s.animations.emplace_back(VEXAPlayerAnimMap[d.row].animationName, ArmsClip(d));
    // Every weapon's fire clip, one fire interval long (the shotgun's pump
    // cycles while its clip runs): the arms at rest (the kick is the
    // player's springs); the shotgun's sounds its report as it starts (the
    // other weapons' shots are sounded by the player's code).
    ZAnimation fire = ZAnimation::Rest(1, 2);
    fire.timeStep = 1.0f / FireSeconds(weapon);
    if (weapon == Weapon::Shotgun)
        fire.triggers.push_back({"Report", "Sound", 0.0f, 0, {{"Sound", kShotgunReportSound, 0, 0}}});
    s.animations.emplace_back(kFireClipName, fire);
    return s;
}

SkinnedModelContent ArmsRig::PackageModel(Weapon weapon) {
    SkinnedModelContent c;
    c.skeleton = SkeletonName(weapon);
    c.bones = SkeletonBones();
    c.colour = 0x80808080u;
    // In these figures the eye sits at (2, 180, -10) (the weapon is drawn
    // kReadyDrop lower): the weapon runs forward at the lower right, its
    // bore along (25, 164) out to the flare dummy at z 87, the hands on it.
    // Colours are RGBA bytes (red lowest).
    const ArmsBrush kMetal = ArmsPaintBrush(Paint::Metal), kDark = ArmsPaintBrush(Paint::Dark),
                    kPolymer = ArmsPaintBrush(Paint::Polymer), kWood = ArmsPaintBrush(Paint::Wood),
                    kLens = ArmsPaintBrush(Paint::Lens), kSleeve = ArmsPaintBrush(Paint::Sleeve),
                    kGlove = ArmsPaintBrush(Paint::Glove);
    auto block = [&c](float x0, float y0, float z0, float x1, float y1, float z1, ArmsBrush brush) {
        ArmsBlock(c, x0, y0, z0, x1, y1, z1, brush);
    };
    auto leaning = [&c](float x0, float y0, float z0, float x1, float y1, float z1, float lean, ArmsBrush brush) {
        ArmsLeaning(c, x0, y0, z0, x1, y1, z1, lean, brush);
    };
    auto tube = [&c](float y, float z0, float z1, float radius, ArmsBrush brush) {
        ArmsTube(c, 25.0f, y, z0, z1, radius, 8, brush);
    };
    switch (weapon) {
    case Weapon::Pistol:
        // Held out in both hands: slide, frame, raked grip, trigger guard.
        block(22.5f, 161.5f, 58, 27.5f, 166.5f, 87, kMetal); // the slide
        block(24.3f, 166.5f, 84, 25.7f, 167.8f, 86, kDark);  // the front sight
        block(23.0f, 158.5f, 62, 27.0f, 161.5f, 84, kDark);  // the frame
        leaning(23.0f, 147, 56, 27.0f, 158.5f, 64, 4, kDark); // the grip
        block(24.0f, 155.5f, 67, 26.0f, 158.5f, 73, kDark);  // the trigger guard
        block(21.5f, 147, 55, 28.5f, 157, 64, kGlove);       // the right hand round the grip
        block(17.0f, 148, 57, 23.0f, 156, 66, kGlove);       // the left hand beneath it
        block(21.0f, 139, 20, 31.0f, 151, 55, kSleeve);      // the right sleeve
        block(9.0f, 140, 26, 20.0f, 151, 57, kSleeve);       // the left sleeve
        break;
    case Weapon::AssaultRifle:
        // Receiver with a carry rail, handguard, barrel and sight, a curved
        // magazine, grip and stock.
        block(21.5f, 159, 30, 28.5f, 167, 62, kMetal);        // the receiver
        block(23.0f, 167, 38, 27.0f, 169.5f, 60, kDark);      // the rail
        block(22.0f, 160, 62, 28.0f, 166.5f, 80, kPolymer);   // the handguard
        tube(164, 80, 87, 1.3f, kDark);                       // the barrel
        block(24.3f, 166.5f, 77, 25.7f, 170, 79, kDark);      // the front sight
        leaning(22.5f, 151, 45, 27.5f, 159, 52, -2, kDark);   // the magazine, top
        leaning(22.5f, 144, 47.5f, 27.5f, 151.5f, 54.5f, -2.5f, kDark); // and its curve
        leaning(23.0f, 149, 30, 27.0f, 159, 36, 3, kPolymer); // the grip
        block(22.0f, 155, 4, 28.0f, 165, 30, kPolymer);       // the stock
        block(21.0f, 148, 29, 29.0f, 158, 39, kGlove);        // the right hand
        block(19.0f, 156, 62, 26.0f, 163, 72, kGlove);        // the left hand
        block(20.0f, 141, 5, 33.0f, 154, 32, kSleeve);        // the right sleeve
        block(9.0f, 146, 40, 21.0f, 157, 64, kSleeve);        // the left sleeve
        break;
    case Weapon::Shotgun:
        // A pump gun: receiver, long barrel over its tube magazine, the
        // wooden fore-end and stock.
        block(22.0f, 159, 28, 28.0f, 166, 52, kMetal);   // the receiver
        tube(165, 52, 87, 1.7f, kMetal);                 // the barrel
        tube(161.4f, 52, 82, 1.5f, kDark);               // the tube magazine
        block(22.3f, 158.6f, 60, 27.7f, 164, 74, kWood); // the pump
        leaning(22.0f, 152, 2, 28.0f, 164, 28, 4, kWood); // the stock
        block(21.0f, 151, 22, 29.0f, 160, 32, kGlove);   // the right hand on the wrist
        block(19.0f, 156, 61, 25.5f, 163.5f, 71, kGlove); // the left hand on the pump
        block(20.0f, 141, 2, 33.0f, 154, 26, kSleeve);   // the right sleeve
        block(9.0f, 145, 39, 21.0f, 156, 63, kSleeve);   // the left sleeve
        break;
    case Weapon::SniperRifle:
        // A bolt rifle: wooden stock and fore-end, long thin barrel, a large
        // scope on two mounts with its lens, the bolt's handle.
        block(22.0f, 159.5f, 30, 28.0f, 165.5f, 56, kMetal);  // the receiver
        tube(164, 56, 66, 1.6f, kMetal);                      // the barrel's root
        tube(164, 66, 87, 1.1f, kMetal);                      // the barrel
        block(22.0f, 158.5f, 50, 28.0f, 163, 74, kWood);      // the fore-end
        leaning(21.5f, 151, 2, 28.5f, 165, 30, 5, kWood);     // the stock
        block(24.0f, 165.5f, 40, 26.0f, 169.5f, 43, kDark);   // the scope's mounts
        block(24.0f, 165.5f, 53, 26.0f, 169.5f, 56, kDark);
        tube(171.5f, 36, 60, 2.0f, kDark);                    // the scope's tube
        tube(171.5f, 58, 67, 2.8f, kDark);                    // its objective bell
        tube(171.5f, 31, 38, 2.5f, kDark);                    // its eyepiece
        tube(171.5f, 67, 67.4f, 2.3f, kLens);                 // the lens
        block(28.0f, 162.5f, 37, 33.0f, 164.5f, 40, kMetal);  // the bolt's handle
        block(23.0f, 155, 42, 27.0f, 159.5f, 50, kDark);      // the magazine
        block(21.0f, 150, 23, 29.0f, 159, 33, kGlove);        // the right hand
        block(19.0f, 155, 60, 25.5f, 162, 70, kGlove);        // the left hand
        block(20.0f, 140, 2, 33.0f, 153, 27, kSleeve);        // the right sleeve
        block(9.0f, 144, 38, 21.0f, 155, 62, kSleeve);        // the left sleeve
        break;
    case Weapon::MachineGun:
        // A compact submachine gun: boxy receiver, shrouded short barrel, a
        // long straight magazine, wire stock.
        block(21.5f, 159, 38, 28.5f, 167.5f, 66, kMetal);  // the receiver
        tube(164, 66, 82, 2.2f, kDark);                    // the barrel's shroud
        tube(164, 82, 87, 1.0f, kMetal);                   // the muzzle
        block(23.0f, 143, 52, 27.0f, 159, 57, kDark);      // the magazine
        leaning(23.0f, 149, 40, 27.0f, 159, 46, 3, kDark); // the grip
        block(22.0f, 162, 10, 23.0f, 164, 38, kMetal);     // the stock's wires
        block(27.0f, 162, 10, 28.0f, 164, 38, kMetal);
        block(22.0f, 155, 9, 28.0f, 164, 12, kMetal);      // its butt
        block(21.0f, 148, 38, 29.0f, 158, 48, kGlove);     // the right hand
        block(18.5f, 146, 50, 23.5f, 156, 59, kGlove);     // the left hand on the magazine
        block(20.0f, 140, 12, 33.0f, 153, 40, kSleeve);    // the right sleeve
        block(8.0f, 141, 32, 20.0f, 152, 54, kSleeve);     // the left sleeve
        break;
    }
    // Everything drawn rides on the arms' bone, kReadyDrop below its
    // figures. The model is skinned every frame, and the skin pass
    // truncates the normals its records hold where the record's own normals
    // are rounded: normals on the grid of 1/127 come out of both the same.
    for (SkinnedVertex& v : c.triangles) {
        v.v.y -= kReadyDrop;
        v.bones = {kArmsBone, kArmsBone, kArmsBone};
        for (float* n : {&v.v.nx, &v.v.ny, &v.v.nz})
            *n = static_cast<float>(std::lround(std::clamp(*n, -1.0f, 1.0f) * 127.0f)) / 127.0f;
    }
    return c;
}

Vorn::ModelDesc ArmsRig::Model() {
    Vorn::ModelDesc d;
    for (const SkinnedBone& b : Bones()) {
        MathLib::Matrix m;
        for (int r = 0; r < 4; ++r)
            m.row[r] = MathLib::Vec4f{b.local[std::size_t(4 * r)], b.local[std::size_t(4 * r + 1)],
                                      b.local[std::size_t(4 * r + 2)], b.local[std::size_t(4 * r + 3)]};
        d.bones.push_back({b.name, b.parent, m});
    }
    d.bounds = MathLib::BBox3{MathLib::Vec3f{-70, 0, -70}, MathLib::Vec3f{70, 235, 90}};
    return d;
}

std::vector<std::string> ArmsRig::ModelNames() {
    std::vector<std::string> names;
    for (const char* const* table : {g_WeaponModelNamesTechnician, g_WeaponModelNamesSniper})
        for (int i = 0; i < 5; ++i) names.emplace_back(table[i]);
    return names;
}

std::vector<std::uint32_t> ArmsRig::PaintColours() {
    // Gun metal, dark parts, polymer, wood, the scope's lens, the squad's
    // dark blue sleeves and black gloves; the last swatch repeats the metal.
    return {0x80545250u, 0x80302E2Cu, 0x80383F38u, 0x80305A80u, 0x80B07838u, 0x80683C26u, 0x80222222u, 0x80545250u};
}

QibImage ArmsRig::PaintImage() {
    QibImage img;
    img.format = 0;
    img.width = img.height = kPaintImageSide;
    img.texels.assign(std::size_t(kPaintImageSide) * kPaintImageSide * 4, 0);
    const std::vector<std::uint32_t> colours = PaintColours();
    for (unsigned y = 0; y < kPaintImageSide; ++y)
        for (unsigned x = 0; x < kPaintImageSide; ++x) {
            // Eight paints fill the upper two rows of blocks; the rest repeat the first.
            const std::size_t paint = std::size_t(y / 2 * 4 + x / 2);
            const std::uint32_t c = colours[paint < colours.size() ? paint : 0];
            for (int k = 0; k < 4; ++k)
                img.texels[(std::size_t(y) * kPaintImageSide + x) * 4 + std::size_t(k)] = std::uint8_t(c >> (8 * k));
        }
    return img;
}

bool ArmsRig::CollisionFile(Bytes& out, std::string& error) {
    Collision::STree s{};
    auto node = [&s](int i, std::uint16_t id, float x, float y, float z, float r) {
        s.nodes[i].sphere.v = MathLib::Vec4f{x, y, z, r};
        s.nodes[i].id = id;
        // Every node looks for the level's tested surfaces; the weapon
        // model patch then leaves only the head, the body and the ground
        // node looking (the player's own model code).
        s.nodes[i].lookFor = kLevelLookFor;
        s.nodes[i].iAm = kHitBits;
        s.nodes[i].bone = -1;
    };
    node(0, kHeadNode, 0, 165, 0, 70);
    node(1, kBodyNode, 0, 100, 0, 60);
    node(2, kNode3, 0, 140, 0, 45);
    node(3, kGunNode, 25, 164, 55, 20);
    node(4, kFeetNode, 0, 30, 0, 40);
    // The ground node sinks 10 into the floor the player stands on, so
    // the collision pass reports a level contact every frame on the
    // ground and the player's sweep runs every frame: the body sphere
    // (60) alone meets a wall only within reach of the swept sphere (55)
    // at a walk, and a running player steps past that band in one frame.
    node(5, kGroundNode, 0, 30, 0, 40);
    s.enabled = 0x3F;
    s.lastIndex = 5;
    Collision::CapsuleRec cap;
    const float a[4] = {0, 30, 0, 1}, b[4] = {0, 150, 0, 1};
    std::copy(a, a + 4, cap.a);
    std::copy(b, b + 4, cap.b);
    cap.radius = 35.0f;
    cap.lookFor = 0;
    cap.iAm = kHitBits;
    cap.id = kCapsuleId;
    cap.bone = -1;
    ColEntryDesc e;
    e.sphere = SphereRecOf(s);
    e.capsules = std::vector<Collision::CapsuleRec>{cap};
    return WriteCollisionFile({{e}}, out, error);
}

std::vector<std::uint8_t> ArmsRig::SupportFile() {
    // One foot point, 50 above the feet: the floor probe casts from it 50
    // down (and the frame's fall further), so it finds the floor under the
    // feet and any walkable surface up to 50 above them (a ramp's slope
    // ahead, a low step), and takes back a small push into the floor. What
    // stands higher meets the swept body (55 up).
    EntSuppBlock feet;
    feet.feet = {{0, 50, 0}};
    return WriteEntSupp({feet});
}

void ArmsRig::AddModels(QibWriter& w) {
    // One record a weapon, under each character type's name for it, all
    // drawn in one paint texture.
    const std::uint32_t paint = w.AddTexture("Weapons\\arms_paint.shader", PaintImage());
    for (int i = 0; i < kWeapons; ++i) {
        SkinnedModelContent c = PackageModel(static_cast<Weapon>(i));
        c.texture = paint;
        const std::uint32_t record = AddSkinnedModel(w, g_WeaponModelNamesTechnician[i], c);
        w.NameModel(g_WeaponModelNamesSniper[i], record);
    }
}

bool ArmsRig::ExtrasEntries(std::vector<Entry>& out, std::string& error) {
    Bytes col;
    if (!CollisionFile(col, error)) return false;
    const std::vector<std::uint8_t> support = SupportFile();
    for (const std::string& name : ModelNames()) {
        out.push_back({ModelInstance::CollisionFileName(name.c_str()), col});
        out.push_back({ModelInstance::SupportFileName(name.c_str()), Bytes(support.begin(), support.end())});
    }
    SkeletonEntries(out);
    return true;
}

void ArmsRig::SkeletonEntries(std::vector<Entry>& out) {
    for (int i = 0; i < kWeapons; ++i) {
        const Weapon weapon = static_cast<Weapon>(i);
        out.push_back({SkeletonName(weapon), WriteSkeleton(Skeleton(weapon))});
    }
}

SkinnedModelContent GasMaskPackageModel(bool shadow) {
    SkinnedModelContent c;
    c.bones = {{"Root", -1, ArmsAt(0, 0, 0)}};
    // In head space: the visor's lower rim just in front of the eye.
    if (shadow)
        ArmsBlock(c, -40, -40, 30, 40, -30, 32, ArmsBrush{0x80101010u});
    else
        ArmsBlock(c, -40, -30, 30, 40, -22, 34, ArmsBrush{0x80203020u});
    return c;
}

void AddPlayerModels(QibWriter& w) {
    ArmsRig::AddModels(w);
    AddSkinnedModel(w, ENTITYVEXAPlayer::kGasMaskModelName, GasMaskPackageModel(false));
    AddSkinnedModel(w, ENTITYVEXAPlayer::kGasMaskShadowModelName, GasMaskPackageModel(true));
}

} // namespace tools
