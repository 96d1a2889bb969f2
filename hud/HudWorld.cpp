/*
 * Turns world state into screen elements in two steps: Update settles what shows and how strongly,
 * and PreRender draws from the stored alphas, levels and corners. HudBrackets gathers usable
 * items, tests them with one batch of rays and hands the visible ones to a fixed set of slots.
 * HudDamage raises one overlay's level when the player reports a hit, and FadeDown lowers it over
 * later updates. HudGameDummy draws nothing itself and passes the three calls on as game events.
 */
#include "hud/HudWorld.h"

#include <cmath>

#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/flow/Game.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"
#include "hud/HudWidgetSupport.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"

using Hud::IElement;
using Hud::IFrame;
using Hud::ISprite;

// ---------------------------------------------------------------- brackets

HudBracket::HudBracket() {
    const char* name = "Hud\\autogen\\blend_alpha\\brak_t_l.shader";
    ISprite* topLeft = ISprite::Create(name);
    ISprite* bottomRight = ISprite::CreateFlipX(ISprite::CreateFlipY(ISprite::Create(name)));
    const MathLib::Vec2f a = topLeft->GetSize(), b = bottomRight->GetSize();
    // One corner image serves all four corners through flips, so the shader must show the top left
    // one.
    Hud::IComposite* corners = Hud::IComposite::Create(
        topLeft, IFrame::Create(ISprite::CreateFlipX(ISprite::Create(name)), IFrame::POSITION_FAR, IFrame::POSITION_NEAR),
        IFrame::Create(ISprite::CreateFlipY(ISprite::Create(name)), IFrame::POSITION_NEAR, IFrame::POSITION_FAR),
        IFrame::Create(bottomRight, IFrame::POSITION_FAR, IFrame::POSITION_FAR));
    // The minimum is the sum of two opposite corner sizes, the room they need side by side, for
    // items that project to a very small box.
    child = IElement::CreateScale(1.1f, IElement::CreateMinimumSize(corners, MathLib::Vec2f{a.x + b.x, a.y + b.y}));
}

void HudBracket::PreRender(const Box& box) {
    if (!(alpha > 0.0f)) return;
    Box b = box;
    // The incoming colour is replaced, not multiplied, so a tint set by a parent does not reach
    // the brackets.
    b.colour = MathLib::Vec4f{1.0f, 1.0f, 1.0f, alpha};
    child->PreRender(b);
}

HudBrackets::HudBrackets(ENTITYVEXAPlayer* player) : player(player) {
    for (Slot& s : slots) s.bracket = new HudBracket();
    rays = new Collision::MRayObject*[kRays];
    // Rays the collision system cannot give shrink the pool.
    rayCount = 0;
    // Null results are skipped and the rest packed, so entries 0 to rayCount - 1 can be used and
    // freed without a null test.
    for (int i = 0; i < kRays; ++i)
        if (Collision::MRayObject* r = GetRay()) rays[rayCount++] = r;
}

HudBrackets::~HudBrackets() {
    for (int i = 0; i < rayCount; ++i) FreeRay(rays[i]);
    delete[] rays;
    for (Slot& s : slots) delete s.bracket;
}

void HudBrackets::Update(float) {
    // Hiding all slots first means an early return, or a frame with fewer items, leaves no bracket
    // from the frame before.
    for (Slot& s : slots) s.bracket->alpha = 0.0f;
    if (!player) return;
    const MathLib::Vec3f head = player->GetHeadPos();
    struct Candidate {
        Entity* entity;
        MathLib::BBox3 bounds;
        MathLib::Vec3f centre;
        float distance;
        int ray;
    } candidates[kCandidates];
    int count = 0;
    const unsigned short filter = player->GetCollisionFilter();
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("OPITEMS"); e; e = search.Next()) {
        ENTITYVEXAOperatable* item = dynamic_cast<ENTITYVEXAOperatable*>(e);
        if (!item || !item->GetShouldBeBracketed()) continue;
        MathLib::BBox3 bounds;
        e->MyBounds(bounds);
        const MathLib::Vec3f centre = e->matrix.TransformPoint(bounds.centre);
        const float d = (centre - head).Magnitude();
        // The distance runs from the head to the centre of the bounds, not to their nearest edge.
        // The negated test also drops a distance that is NaN.
        if (!(d < kRange)) continue;
        if (raysUsed >= rayCount) continue;
        const int ray = raysUsed++;
        SubmitBatchRayCast(head, centre, 9, filter, 0x200, rays[ray]);
        if (count < kCandidates) {
            candidates[count++] = Candidate{e, bounds, centre, d, ray};
        } else {
            DbgPrint("WARNING: EntityVexaPlayerHud: Ran out of bracket tests.\n");
        }
    }
    // The casts above are only submitted; their results are read after this call runs the batch.
    if (raysUsed > 0) BatchRayCast();
    int slot = 0;
    WorldCamera* camera = HudWidgets::PlayerCamera(player);
    for (int i = 0; i < count; ++i) {
        const Candidate& c = candidates[i];
        Collision::MRayObjRec* hit = GetRayCastResult(rays[c.ray]);
        // An item counts as seen when the ray hits nothing, hits the item itself, or hits
        // something farther away than the item's centre. The userKind test comes first because
        // userData is compared as an entity only for kind 1.
        const bool visible = !hit || (hit->object && hit->object->userKind == 1 && hit->object->userData == c.entity) ||
                             c.distance < hit->contact.depth;
        if (!visible) continue;
        // Fades linearly with distance: 1 at the head, 0.5 at 350 and towards 0 at 700. The range
        // test above keeps it positive, so a filled slot is drawn.
        const float alpha = (kRange - c.distance) * (1.0f / kRange);
        if (!camera) continue;
        MathLib::Vec2f lo, hi;
        if (!Util::GetBounds(camera, c.entity->matrix, c.bounds, lo, hi)) continue;
        // Tested after visibility and projection, so the warning means an eleventh item was really
        // due a bracket. Slots go in search order, not nearest first.
        if (slot == kSlots) {
            DbgPrint("WARNING: ./ENTITYVEXAPlayerHUD: Ran out of hud brackets.\n");
            break;
        }
        slots[slot].bracket->alpha = alpha;
        slots[slot].minimum = lo;
        slots[slot].maximum = hi;
        ++slot;
    }
    // Returns the whole pool for the next update, which must wait until the results have been
    // read.
    raysUsed = 0;
    if (slot != shown) {
        HudWidgets::Trace("brackets %d", slot);
        shown = slot;
    }
}

void HudBrackets::PreRender(const Box& box) {
    for (Slot& s : slots) {
        Box b = box;
        // The slot's corners replace the parent's box outright, so the place of this widget in the
        // layout does not move the brackets. Unused slots may hold old corners, but their alpha is
        // 0 and nothing is drawn.
        b.left = s.minimum.x;
        b.top = s.minimum.y;
        b.right = s.maximum.x;
        b.bottom = s.maximum.y;
        s.bracket->PreRender(b);
    }
}

void HudBrackets::PostRender() {
    for (Slot& s : slots) s.bracket->PostRender();
}

// ---------------------------------------------------------------- damage

void FadeDown::PreRender(const Box& box) {
    Box b = box;
    // Multiplies, so tints from parents are kept and the level scales just the alpha.
    b.colour = box.colour * MathLib::Vec4f{1.0f, 1.0f, 1.0f, level};
    child->PreRender(b);
}

void FillBoxWithSprite::PreRender(const Box& box) {
    // The size is set on each draw because the box can differ from one pass to the next.
    sprite->SetSize(MathLib::Vec2f{box.right - box.left, box.bottom - box.top});
    sprite->PreRender(box);
}

HudDamage::HudDamage(ENTITYVEXAPlayer* player) : player(player) {
    const char* side = "Hud\\autogen\\blend_alpha\\damage_left.shader";
    left = new FadeDown(new FillBoxWithSprite(ISprite::Create(side)));
    right = new FadeDown(new FillBoxWithSprite(ISprite::CreateFlipX(ISprite::Create(side))));
    centre = new FadeDown(new FillBoxWithSprite(ISprite::Create("Hud\\autogen\\blend_alpha\\damage_centre.shader")));
    allRound = new FadeDown(Hud::IComposite::Create(
        new FillBoxWithSprite(ISprite::Create(side)), new FillBoxWithSprite(ISprite::CreateRotate90(ISprite::Create(side))),
        new FillBoxWithSprite(ISprite::CreateRotate270(ISprite::Create(side))),
        new FillBoxWithSprite(ISprite::CreateFlipX(ISprite::CreateFlipY(ISprite::Create(side))))));
    all = Hud::IComposite::Create(left, right, centre, allRound);
    // From here on the player calls Damage on this object, so the overlays must already exist.
    if (player) player->SetDamageListener(this);
}

HudDamage::~HudDamage() {
    // Unregistering comes before the delete, so the player is not left with a pointer to a dead
    // listener.
    if (player) player->SetDamageListener(nullptr);
    delete all;
}

namespace {
// (x, z) of a row, unit length; a zero one stays zero.
void DamageAxis(const MathLib::Vec4f& row, float& x, float& z) {
    const float m = std::sqrt(row.x * row.x + row.z * row.z);
    x = m > 0.0f ? row.x / m : 0.0f;
    z = m > 0.0f ? row.z / m : 0.0f;
}
} // namespace

void HudDamage::Damage(DamageInfo const& info) {
    const float dx = info.Direction.x, dz = info.Direction.z;
    float fx = 0, fz = 0, rx = 0, rz = 0;
    if (player) {
        DamageAxis(player->matrix.row[2], fx, fz);
        DamageAxis(player->matrix.row[0], rx, rz);
    }
    // Projects the hit direction on the player's two ground axes, ignoring height. With row 2 at
    // (0, 1) and row 0 at (1, 0) in (x, z), a direction of (0.6, 0.8) gives f 0.8 and r 0.6, so
    // the all-round overlay is chosen; (-0.9, 0.1) gives the right one. A tie goes to the side
    // overlays.
    const float f = dx * fx + dz * fz;
    const float r = dx * rx + dz * rz;
    FadeDown* chosen;
    const char* name;
    if (std::fabs(r) < std::fabs(f)) {
        chosen = f > 0.0f ? allRound : centre;
        name = f > 0.0f ? "all-round" : "centre";
    } else {
        chosen = r > 0.0f ? left : right;
        name = r > 0.0f ? "left" : "right";
    }
    // Set, not added, so a new hit restarts the fade and repeated hits do not build up. FadeDown
    // takes dt off it, so it is gone after 0.75 of frame time.
    chosen->level = 0.75f;
    HudWidgets::Trace("damage overlay %s", name);
}

// ---------------------------------------------------------------- the game hook

void HudGameDummy::Update(float dt) {
    if (Game* game = Game::Instance()) {
        // The record lives on the stack, so its address is good only until this method returns.
        Record record{player, dt};
        game->NotifyGameEvent(GE_HUD_UPDATE, &record);
    }
}

void HudGameDummy::PreRender(const Box&) {
    if (Game* game = Game::Instance()) {
        // The render passes have no time step, so the frame time is sent as 0.
        Record record{player, 0.0f};
        game->NotifyGameEvent(GE_HUD_PRE_RENDER, &record);
    }
}

void HudGameDummy::PostRender() {
    if (Game* game = Game::Instance()) {
        Record record{player, 0.0f};
        game->NotifyGameEvent(GE_HUD_POST_RENDER, &record);
    }
}
