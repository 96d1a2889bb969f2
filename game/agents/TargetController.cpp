/*
 * Keeps a running census of targetable entities and answers messages out of it. Entities arrive
 * through the WORLD_TARGETS group, are filed by their flag bits and are held by id, so each use
 * looks the entity up again. After its first call, Run refreshes the lists, then serves messages,
 * then steps the room watch, so replies and the room check work on attitudes sorted in the same
 * call. A target request copies the lists into a snapshot with distances and angles and chooses
 * from that. The room watch has its own agents, targets and timer but reads the aggressive list to
 * decide when to count.
 */
#include "game/agents/TargetController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/agents/AgentTrace.h"
#include "game/player/OrderWords.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

constinit EntityFactoryOf<TargetController> TargetControllerFactoryBase{"TargetController", "Entity", 0, 0};

namespace {
constexpr unsigned int kTargetFlagFriendly = 0x400000u;
constexpr unsigned int kTargetFlagHostile = 0x4000u;
constexpr unsigned int kTargetFlagUntargeted = 0x10000u;
// Either bit is enough, and both are tested in flagsA. The 0x10000 here shares its value with
// kTargetFlagUntargeted, but that one is tested in flagsB, so the two constants can't be swapped.
constexpr unsigned int kTargetFlagsNotAlive = 0x8000u | 0x10000u;
// In the same units as TargetInfo::distance. The range given to FindAgentTarget is multiplied by
// 100 before it is compared, so a range of 20 reaches 2000 and this band covers its first quarter.
constexpr float kTargetNearBand = 500.0f;
// The enemy states a room clear settles on: dead, dying, restrained, 16.
bool TargetClearSettled(int s) {
    // A watched target starts at -1, which is not in this set, so one that has never answered the
    // state query keeps the room unsettled.
    return s == 0 || s == 1 || s == 7 || s == 16;
}
// Indexed by TargetAttitude, so the order must follow that enum.
const char* const kTargetListNames[kTargetLists] = {"AGGRESSIVE", "PASSIVE", "COMPLIANT", "WOUNDED", "FRIENDLY"};
// Indexed by state number; ClearStateName's bound of 15 must match the length. State 16, which
// counts as settled above, has no name here and prints as a number.
const char* const kTargetClearStateNames[15] = {"Dead",      "Dying",   "FlashBang",       "Surprise",
                                                "Compliant", "DropToCompliant", "ReturnToNonCompliant",
                                                "Restrained", "DropToRestrained", "Wounded", "DropToWounded",
                                                "Shot",      "CSGas",   "OK",              "Invalid"};

// Dropping y takes the entity's pitch out of the angle tests. The result is not normalised, which
// is fine for AngleBetween because it divides by both lengths.
Vec3f TargetFlatForward(const Entity& e) {
    Vec3f f = e.matrix.row[2].Xyz();
    f.y = 0.0f;
    return f;
}
} // namespace

TargetController::TargetController() = default;
TargetController::~TargetController() = default;

void TargetController::InitialiseEntityMembers() {
    Entity::InitialiseEntityMembers();
    // Zero makes the next Run join the TARGETCONTROLLER group again before it does any other work
    // of its own.
    registrationState = 0;
    for (auto& l : lists) l.clear();
    preferred[0] = preferred[1] = preferred[2] = -1;
    InitClear();
}

void TargetController::RemoveMeFromWorld(bool fromOwnBehaviour) {
    // With the lists and preferences emptied first, queries made on this object from here on find
    // no targets.
    for (auto& l : lists) l.clear();
    preferred[0] = preferred[1] = preferred[2] = -1;
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "TARGETCONTROLLER");
    Entity::RemoveMeFromWorld(fromOwnBehaviour);
}

// Two bits in two different flag words give four attitudes: hostile alone is aggressive, hostile
// and untargeted is compliant, untargeted alone is wounded, and neither is passive. For example,
// flagsA 0x4000 with flagsB 0x10000 gives TARGET_COMPLIANT. When it is asked for, the friendly bit
// wins over both.
int TargetController::AttitudeOf(const Entity& e, bool withFriendly) {
    if (withFriendly && (e.flagsA & kTargetFlagFriendly)) return TARGET_FRIENDLY;
    const bool hostile = (e.flagsA & kTargetFlagHostile) != 0;
    const bool untargeted = (e.flagsB & kTargetFlagUntargeted) != 0;
    if (hostile) return untargeted ? TARGET_COMPLIANT : TARGET_AGGRESSIVE;
    return untargeted ? TARGET_WOUNDED : TARGET_PASSIVE;
}

float TargetController::AngleBetween(Vec3f a, Vec3f b) {
    const float la = a.Magnitude(), lb = b.Magnitude();
    // The comparisons are negated so that a NaN length also takes this exit. The 0 returned reads
    // as "straight ahead", so a target standing exactly on the agent passes a cone test with a
    // positive angle.
    if (!(la > 0.0f) || !(lb > 0.0f) || !std::isfinite(la) || !std::isfinite(lb)) return 0.0f;
    float dot = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    // Rounding can leave the quotient a hair above 1 for parallel vectors, and acos would then
    // give NaN.
    dot = std::clamp(dot, -1.0f, 1.0f);
    // The factor turns radians into degrees: (1,0,0) against (0,0,2) has dot 0, so acos gives
    // 1.5708 and the result is about 90.
    return std::acos(dot) * 57.2958f;
}

void TargetController::Run() {
    Entity::Run();
    DrawTargetInfo();
    WorldEntities* w = EntityWorld();
    // The first call only registers and returns; the lists and messages are first handled on the
    // call after it.
    if (registrationState == 0) {
        if (w) w->WORLDAddToWorldGroup(id, "TARGETCONTROLLER");
        registrationState = 1;
        AgentTrace("target controller %d ready", id);
        return;
    }
    MaintainTargetLists();
    ProcessMyMessages();
    CheckAggressivesClear();
}

void TargetController::DrawTargetInfo() {
    // This switch also governs the room watch text, since DebugClearTargets is called at the end
    // of this function.
    if (!theWorld || !theWorld->debugSwitches[5]) return;
    char text[32];
    for (int l = 0; l < kTargetLists; ++l) {
        // One column per list: the first stands at x 50 and the fifth at 50 + 4 * 108 = 482.
        const float x = 50.0f + 108.0f * static_cast<float>(l);
        theWorld->WORLDDrawText(kTargetListNames[l], x, 80.0f, 0, 0, 0xffffffffu, 0);
        float y = 80.0f;
        for (const TargetUnit& u : lists[l]) {
            y += 14.0f;
            std::snprintf(text, sizeof text, "%d", u.id);
            theWorld->WORLDDrawText(text, x, y, 0, 0, 0xffffffffu, 0);
        }
    }
    DebugClearTargets();
}

void TargetController::DropPreferred(int target) {
    // Several agents may prefer the same target, so the loop goes on after a match.
    for (int& p : preferred)
        if (p == target) p = -1;
}

// Works in two stages: entries already listed are dropped or refiled by their present flags, then
// new arrivals are taken in from WORLD_TARGETS. Targeter counts travel with an entry when it
// changes list.
void TargetController::MaintainTargetLists() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    for (int l = 0; l < kTargetLists; ++l) {
        std::vector<TargetUnit>& list = lists[l];
        // The index is advanced only at the foot of the loop, because an erase moves the next
        // entry into slot i and it must be examined too.
        for (size_t i = 0; i < list.size();) {
            // Taken by value, since the entry is still needed after the erase, for the trace and
            // for refiling.
            const TargetUnit u = list[i];
            Entity* e = w->GetEntityFromWorld(u.id);
            if (!e) {
                list.erase(list.begin() + static_cast<long>(i));
                AgentTrace("target %d dropped (gone)", u.id);
                continue;
            }
            // A target that is no longer alive stays listed while an agent is still registered on
            // it, and goes on the first pass after the count reaches 0.
            if (u.targeters == 0 && (e->flagsA & kTargetFlagsNotAlive)) {
                list.erase(list.begin() + static_cast<long>(i));
                w->WORLDBreakDependency(id, u.id);
                DropPreferred(u.id);
                AgentTrace("target %d dropped (not alive)", u.id);
                continue;
            }
            // Friendly entries are not refiled. The other four are sorted without the friendly
            // bit, so a listed target that gains that bit later does not move to the friendly
            // list.
            if (l < TARGET_FRIENDLY) {
                const int now = AttitudeOf(*e, false);
                if (now != l) {
                    list.erase(list.begin() + static_cast<long>(i));
                    // Since now differs from l, this push can't disturb the vector being walked.
                    // If the new list comes later in the outer loop, the entry is met again there
                    // and already matches.
                    lists[now].push_back(u);
                    if (now == TARGET_WOUNDED) DropPreferred(u.id);
                    AgentTrace("target %d %s -> %s", u.id, kTargetListNames[l], kTargetListNames[now]);
                    continue;
                }
            }
            ++i;
        }
    }
    Util::WorldGroupEntitySearch search;
    // Ids are gathered here and taken out of the group after the search, so the group does not
    // change while it is being walked.
    std::vector<int> joined;
    for (Entity* e = search.NewSearch("WORLD_TARGETS"); e; e = search.Next()) {
        TargetUnit u;
        u.id = e->id;
        u.gangLeader = Util::IsEntityIDIn("GANG_LEADER", e->id) ? 1 : 0;
        const int l = AttitudeOf(*e, true);
        lists[l].push_back(u);
        // Undone by WORLDBreakDependency above when the target is dropped as not alive.
        w->WORLDMakeDependency(id, e->id);
        joined.push_back(e->id);
        AgentTrace("target %d listed %s%s", u.id, kTargetListNames[l], u.gangLeader ? " (gang leader)" : "");
    }
    // Leaving WORLD_TARGETS is what keeps an entity from being listed again on the next pass.
    for (int j : joined) w->WORLDRemoveFromWorldGroup(j, "WORLD_TARGETS");
}

// Counts one more agent on the target. An id that is in no list is ignored, so nothing is
// remembered for a target that has yet to be listed.
void TargetController::RegisterTargetAcquired(int target) {
    for (auto& l : lists)
        for (TargetUnit& u : l)
            if (u.id == target) ++u.targeters;
}

void TargetController::RegisterTargetUnacquired(int target) {
    // The floor at zero matters because MaintainTargetLists tests for exactly 0; a surplus release
    // must not push the count below it.
    for (auto& l : lists)
        for (TargetUnit& u : l)
            if (u.id == target && u.targeters > 0) --u.targeters;
}

void TargetController::RegisterTargetPreferred(int agent, int target) {
    // A preference message without an agent number arrives here as -1 and is ignored.
    if (agent < 0 || agent > 2) return;
    preferred[agent] = target;
}

int TargetController::GetPreferredTarget(int agent) const {
    // An unknown agent gives the same -1 as an agent without a preference, and FindAgentTarget
    // then skips the preferred step.
    return agent < 0 || agent > 2 ? -1 : preferred[agent];
}

int TargetController::GetNumberOfTargeters(int target) const {
    for (const auto& l : lists)
        for (const TargetUnit& u : l)
            if (u.id == target) return u.targeters;
    return 0;
}

// An id in no list gives 0, the same answer as a listed non-leader.
int TargetController::IsGangLeader(int target) const {
    for (const auto& l : lists)
        for (const TargetUnit& u : l)
            if (u.id == target) return u.gangLeader;
    return 0;
}

void TargetController::MessageEntityTarget(int recipient, int code, int value) {
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, code, recipient, Vec3f{0, 0, 0}, value, nullptr);
}

// Appends to out without clearing it, so callers pass empty vectors. The first three slots follow
// the aggressive, passive and compliant lists; slot 3 takes wounded and friendly together, and
// those entries keep distance and angles at 0.
void TargetController::GetTargetLists(Entity* agent, std::vector<TargetInfo> out[4]) const {
    WorldEntities* w = EntityWorld();
    if (!w || !agent) return;
    const Vec3f a = agent->matrix.row[3].Xyz();
    const Vec3f agentForward = TargetFlatForward(*agent);
    for (int l = 0; l < kTargetLists; ++l)
        for (const TargetUnit& u : lists[l]) {
            Entity* e = w->GetEntityFromWorld(u.id);
            if (!e || (e->flagsA & 0x10000u)) continue;
            TargetInfo info;
            info.id = u.id;
            info.entity = e;
            info.gangLeader = u.gangLeader;
            if (l <= TARGET_COMPLIANT) {
                const Vec3f t = e->matrix.row[3].Xyz();
                info.distance = (t - a).Magnitude();
                // This is how far the target is turned from the agent, while viewAngle is how far
                // the agent is turned from the target. Only the forward vectors are flattened, so
                // a difference in height still widens both angles.
                info.facingAngle = AngleBetween(TargetFlatForward(*e), a - t);
                info.viewAngle = AngleBetween(agentForward, t - a);
                out[l].push_back(info);
            } else {
                out[3].push_back(info);
            }
        }
}

bool TargetController::IsTargetInList(int target, const std::vector<TargetInfo>& list) {
    for (const TargetInfo& t : list)
        if (t.id == target) return true;
    return false;
}

// Picks one entity id for an agent, or -1 when the agent is gone or nothing qualifies. The lists
// are copied, the candidates sorted into bands, and the search then goes by leader status,
// category, and preferred, current or banded target, in that order.
int TargetController::FindAgentTarget(int agentId, int current, int preferredId, float range, float viewAngle,
                                      int headBone, int passive, int coneOnly) {
    WorldEntities* w = EntityWorld();
    Entity* agent = w ? w->GetEntityFromWorld(agentId) : nullptr;
    if (!agent) return -1;
    // The eye: the head bone in the agent's own model space.
    LOSInfo los{0x200, Vec3f{0, 0, 0}, 1};
    // The offset stays at zero when headBone is negative or the bone can't be found.
    if (headBone >= 0) {
        Vec3f head{0, 0, 0};
        if (agent->GetBoneWorldPos("Bip01 Head", head)) los.eyeOffset = head;
    }
    std::vector<TargetInfo> infos[4];
    GetTargetLists(agent, infos);
    // Gives 3 for a wounded or friendly target. The search below runs over categories 0 to 2 only,
    // so such a target is not returned even if it is preferred or current.
    auto categoryOf = [&infos](int target) {
        if (target == -1) return -1;
        for (int c = 0; c < 4; ++c)
            if (IsTargetInList(target, infos[c])) return c;
        return -1;
    };
    auto visible = [agentId, &los](int target) {
        return Entity::EntityToEntityVisibility(agentId, target, &los);
    };
    const bool pExists = preferredId != -1 && w->GetEntityFromWorld(preferredId);
    const bool cExists = current != -1 && w->GetEntityFromWorld(current);
    const int pCat = pExists ? categoryOf(preferredId) : -1;
    const int cCat = cExists ? categoryOf(current) : -1;
    // Worked out once here because both passes below may ask for it. The existence test comes
    // first, so no sight test is made for a missing entity.
    const bool pVisible = pExists && visible(preferredId);
    const bool cVisible = cExists && visible(current);

    // Bands: 0 near and in the cone, 1 far and in the cone, 2 the rest in
    // range. Within a band non-leaders go by distance (equal distances keep
    // list order) and gang leaders follow in list order.
    const float far = 100.0f * range, cone = std::fabs(viewAngle);
    // These hold pointers into infos, which must not grow or be reordered from here on.
    std::vector<const TargetInfo*> bands[3][3];
    for (int c = 0; c < 3; ++c) {
        std::vector<const TargetInfo*> leaders[3];
        for (const TargetInfo& t : infos[c]) {
            // With range 20 and viewAngle 45, far is 2000: a target 300 away at 10 degrees lands
            // in band 0, one 1200 away at 10 degrees in band 1, one 300 away at 60 degrees in band
            // 2, and one 2500 away is left out.
            int band;
            if (t.distance < kTargetNearBand && t.viewAngle < cone)
                band = 0;
            else if (t.distance >= kTargetNearBand && t.distance < far && t.viewAngle < cone)
                band = 1;
            else if (t.distance < far)
                band = 2;
            else
                continue;
            (t.gangLeader ? leaders[band] : bands[c][band]).push_back(&t);
        }
        for (int b = 0; b < 3; ++b) {
            std::stable_sort(bands[c][b].begin(), bands[c][b].end(),
                             [](const TargetInfo* x, const TargetInfo* y) { return x->distance < y->distance; });
            bands[c][b].insert(bands[c][b].end(), leaders[b].begin(), leaders[b].end());
        }
    }

    // The first pass takes only non-leaders through the categories and the second only gang
    // leaders, so a visible compliant non-leader is chosen before an aggressive leader.
    for (int pass = 0; pass < 2; ++pass) {
        const int wantLeader = pass;
        auto accepts = [this, wantLeader](int target) { return (IsGangLeader(target) != 0) == (wantLeader != 0); };
        for (int c = 0; c < 3; ++c) {
            // A nonzero passive limits the choice to the aggressive category.
            if (c > 0 && passive != 0) break;
            // Preferred and current targets need only the right category and a clear view; range
            // and cone are not applied to them. Trying current before the bands keeps an agent
            // from switching whenever another target comes closer.
            if (pCat == c && pVisible && accepts(preferredId)) return preferredId;
            if (cCat == c && cVisible && accepts(current)) return current;
            for (int b = 0; b < 3; ++b) {
                if (b == 2 && coneOnly == 1) continue;
                // Sight is tested only as candidates come up, so the search stops at the first
                // visible one and spends no tests on the rest.
                for (const TargetInfo* t : bands[c][b])
                    if (accepts(t->id) && visible(t->id)) return t->id;
            }
        }
    }
    return -1;
}

// Finds the friendly whose direction from the start of the line is closest to the line's own. On
// -1 the angle and distance arguments are left as the caller set them.
int TargetController::GetFriendlyInLineOfFire(Vec3f from, Vec3f to, float& angle, float& distance) {
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    const Vec3f d = to - from;
    const float dl = d.Magnitude();
    // A line without length blocks nothing.
    if (!(dl > 0.0f)) return -1;
    int best = -1;
    float bestAngle = 90.0f, bestDistance = 0.0f;
    for (const TargetUnit& u : lists[TARGET_FRIENDLY]) {
        // Tech and sniper agents and the player are passed over even when they are in the friendly
        // list.
        if (Util::IsEntityIDIn(GetWorldGroupForAgent(AGENT_TECH), u.id) ||
            Util::IsEntityIDIn(GetWorldGroupForAgent(AGENT_SNIPER), u.id) || Util::IsEntityIDIn("PLAYER", u.id))
            continue;
        Entity* e = w->GetEntityFromWorld(u.id);
        if (!e) continue;
        const Vec3f v = e->matrix.row[3].Xyz() - from;
        const float el = v.Magnitude();
        // Someone farther off than the end of the line can't stand in it. For a line from the
        // origin to (0,0,1000), a friendly at (100,0,500) is about 510 away and scores 11.3
        // degrees, while one at (0,0,1200) is skipped.
        if (el > dl) continue;
        const float a = AngleBetween(d, v);
        // Starting from 90, the strict test leaves out everyone beside or behind the start, and
        // equal angles keep the earlier entry. No narrower limit is applied, so the requester must
        // judge the angle it is sent.
        if (a < bestAngle) {
            bestAngle = a;
            bestDistance = el;
            best = u.id;
        }
    }
    if (best != -1) {
        angle = bestAngle;
        distance = bestDistance;
    }
    return best;
}

// Each message code is drained before the next one. Acquired goes before unacquired so that a pair
// waiting together takes a count of 0 to 1 and back to 0; the other way round the release would be
// lost at the floor and a count of 1 would remain. Preferences come before requests so that a
// request is answered with the newest one.
void TargetController::ProcessMyMessages() {
    int value = -1;
    while (LookForMessage(MSG_TARGET_ACQUIRED)) {
        ReadMessageID(value);
        RegisterTargetAcquired(value);
    }
    while (LookForMessage(MSG_TARGET_UNACQUIRED)) {
        ReadMessageID(value);
        RegisterTargetUnacquired(value);
    }
    while (LookForMessage(MSG_TARGET_PREFERRED)) {
        ReadMessageID(value);
        int agent = -1;
        if (ReadMessageSupplement(nullptr)) ReadSupplementINT(agent);
        if (agent >= 0 && agent <= 2 && preferred[agent] != value)
            AgentTrace("agent %d prefers target %d", agent, value);
        RegisterTargetPreferred(agent, value);
    }
    while (LookForMessage(MSG_CLEAR_AGGRESSIVES)) {
        ReadMessageID(value);
        BeginClearAggressives(value);
    }
    while (LookForMessage(MSG_TARGET_REQUEST)) {
        int requester = -1;
        Vec3f v{0, 0, 0};
        ReadMessageID(requester);
        ReadMessageVector(v);
        // A request without its INTs (or with some missing) takes the
        // no-packet values for what is missing.
        int agent = -1, headBone = -1, passive = 1, coneOnly = 1;
        if (ReadMessageSupplement(nullptr)) {
            // The reads are nested because the INTs come in a fixed order: once one is missing, it
            // and those after it keep their defaults.
            int x = 0;
            if (ReadSupplementINT(x)) {
                agent = x;
                if (ReadSupplementINT(x)) {
                    headBone = x;
                    if (ReadSupplementINT(x)) {
                        passive = x;
                        if (ReadSupplementINT(x)) coneOnly = x;
                    }
                }
            }
        }
        const float cx = v.x;
        // The current target's id travels as a float in x, with range in y and view angle in z.
        // Converting NaN or a value outside int's range is undefined in C++, so those become -1,
        // no current target.
        const int current = std::isfinite(cx) && cx > -2147483648.0f && cx < 2147483648.0f ? static_cast<int>(cx) : -1;
        const int chosen =
            FindAgentTarget(requester, current, GetPreferredTarget(agent), v.y, v.z, headBone, passive, coneOnly);
        MessageEntityTarget(requester, MSG_TARGET_REPLY, chosen);
    }
    while (LookForMessage(MSG_FRIENDLY_IN_LINE_REQUEST)) {
        int requester = -1;
        ReadMessageID(requester);
        Vec3f from{0, 0, 0}, to{0, 0, 0};
        // Without a supplement both points stay at the origin, the line has no length, and the
        // requester is still answered, with -1.
        if (ReadMessageSupplement(nullptr)) {
            ReadSupplementVECTOR(from);
            ReadSupplementVECTOR(to);
        }
        float angle = 0.0f, distance = 0.0f;
        const int friendly = GetFriendlyInLineOfFire(from, to, angle, distance);
        if (WorldEntities* w = EntityWorld())
            w->WORLDSendMessage(id, MSG_FRIENDLY_IN_LINE_REPLY, requester,
                                friendly == -1 ? Vec3f{0, 0, 0} : Vec3f{angle, distance, 0}, friendly, nullptr);
    }
}

void TargetController::InitClear() {
    clearingAgents.clear();
    clearTargets.clear();
    clearTimer = 0.0f;
}

void TargetController::ResetClearAggressives() {
    // Only the agents go; the watched targets remain. With no agent left, the next
    // CheckAggressivesClear puts the timer to -1.
    clearingAgents.clear();
}

void TargetController::ResetClearTargets() {
    clearTargets.clear();
}

void TargetController::BeginClearAggressives(int agent) {
    if (agent == -1) return;
    // A repeated request must not list an agent twice, or it would be likelier in the random pick
    // and be sent the room mark twice.
    if (std::find(clearingAgents.begin(), clearingAgents.end(), agent) != clearingAgents.end()) return;
    clearingAgents.push_back(agent);
    AgentTrace("room watch for agent %d", agent);
}

// Targets enter the watch from the aggressive list but stay in it after changing attitude, so one
// that turns compliant or wounded must still settle. They leave only when no list holds them.
void TargetController::MaintainClearTargets() {
    for (const TargetUnit& u : lists[TARGET_AGGRESSIVE]) {
        bool watched = false;
        for (const auto& c : clearTargets) watched = watched || c.first == u.id;
        if (!watched) clearTargets.emplace_back(u.id, -1);
    }
    auto listed = [this](int target) {
        for (const auto& l : lists)
            for (const TargetUnit& u : l)
                if (u.id == target) return true;
        return false;
    };
    clearTargets.erase(std::remove_if(clearTargets.begin(), clearTargets.end(),
                                      [&listed](const std::pair<int, int>& c) { return !listed(c.first); }),
                       clearTargets.end());
    WorldEntities* w = EntityWorld();
    if (!w) return;
    for (auto& c : clearTargets) {
        // Sent immediately and followed at once by a look for the answer, which carries the state
        // in x. A target that doesn't answer keeps its last known state.
        w->WORLDSendMessageImmediate(id, 0x2580400, c.first, Vec3f{0, 0, 0}, id, nullptr);
        if (LookForMessage(0x2590400)) {
            Vec3f v{0, 0, 0};
            ReadMessageVector(v);
            c.second = std::isfinite(v.x) && v.x > -2147483648.0f && v.x < 2147483648.0f ? static_cast<int>(v.x) : -1;
        }
    }
}

// Steps the quiet time of the room once per Run. The timer is -1 with no agent waiting, is held at
// 0 while any aggressive is listed, and otherwise grows by the frame step.
void TargetController::CheckAggressivesClear() {
    if (clearingAgents.empty()) {
        clearTimer = -1.0f;
        return;
    }
    MaintainClearTargets();
    if (!lists[TARGET_AGGRESSIVE].empty()) {
        clearTimer = 0.0f;
        return;
    }
    if (clearTimer < 0.0f)
        clearTimer = 0.0f;
    else
        clearTimer += WorldFrameStep();
    bool unsettled = false;
    for (const auto& c : clearTargets) unsettled = unsettled || !TargetClearSettled(c.second);
    const float limit = theWorld ? theWorld->agentTuningValues[5] : 5.0f;
    // The limit must be exceeded, not just reached: with a limit of 5 and steps of 0.25, a timer
    // at 0 stands at 5.0 after 20 steps and passes on the 21st.
    if (!(clearTimer > limit)) return;
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const int count = static_cast<int>(clearingAgents.size());
    int r = theWorld ? theWorld->WORLDRandRangeInt(0, count) : 0;
    // Guards the index below: a result equal to count would read past the last agent.
    if (r < 0 || r >= count) r = 0;
    if (unsettled) {
        AgentTrace("room not clear: agent %d told", clearingAgents[static_cast<size_t>(r)]);
        w->WORLDSendMessageImmediate(id, OrderWords::MSG_ORDER_ROOM_NOT_CLEAR, clearingAgents[static_cast<size_t>(r)],
                                     Vec3f{0, 0, 0}, id, nullptr);
        // The agents stay listed and the time starts over, so the report is repeated after each
        // further quiet spell until the targets settle.
        clearTimer = 0.0f;
        return;
    }
    AgentTrace("room clear: agent %d told", clearingAgents[static_cast<size_t>(r)]);
    // The sends below act on this copy, so the walk stays valid even if clearingAgents changes
    // while they are handled.
    const std::vector<int> agents = clearingAgents;
    w->WORLDSendMessageImmediate(id, OrderWords::MSG_ORDER_ROOM_CLEAR, agents[static_cast<size_t>(r)], Vec3f{0, 0, 0},
                                 id, nullptr);
    for (int a : agents)
        w->WORLDSendMessageImmediate(id, OrderWords::MSG_ORDER_ROOM_MARK, a, Vec3f{0, 0, 0}, id, nullptr);
    ResetClearAggressives();
}

std::string TargetController::ClearStateName(int state) {
    if (state >= 0 && state < 15) return kTargetClearStateNames[state];
    return std::to_string(state);
}

std::vector<std::string> TargetController::DebugClearTargetLines() const {
    // The heading is there even with no targets, which is why DebugClearTargets can read lines[0]
    // unchecked.
    std::vector<std::string> out{"ClearTargets"};
    char line[96];
    for (size_t i = 0; i < clearTargets.size(); ++i) {
        std::snprintf(line, sizeof line, "[%d]: %d %s", static_cast<int>(i), clearTargets[i].first,
                      ClearStateName(clearTargets[i].second).c_str());
        out.emplace_back(line);
    }
    return out;
}

void TargetController::DebugClearTargets() {
    if (!theWorld) return;
    const std::vector<std::string> lines = DebugClearTargetLines();
    theWorld->WORLDDrawText(lines[0].c_str(), 170.0f, 180.0f, 0, 0, 0xffffffffu, 0);
    // Starts at 1 to pass the heading, so the third target (i = 3) is drawn at y 200 + 15 * 2 =
    // 230.
    for (size_t i = 1; i < lines.size(); ++i)
        theWorld->WORLDDrawText(lines[i].c_str(), 170.0f, 200.0f + 15.0f * static_cast<float>(i - 1), 0, 0,
                                0xffffffffu, 0);
}
