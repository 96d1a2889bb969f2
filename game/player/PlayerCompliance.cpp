// The compliance shout and meter: the shout control (or the voice command)
// orders the aimed-at NPC to give up through a world event the NPCs hear,
// with a shout line on the radio; each frame the meter over the aimed-at
// enemy shows how near it is to complying, how much of its comply time is
// left, or, pulsing, that it has complied.
#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/MathLib/vector.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/EnemyNPC.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "world/WorldManagers.h"

namespace {

constexpr int kComplianceControl = 19;
constexpr int kComplyOrderEvent = 0x280200; // EVT_COMPLY_ORDER
constexpr int kComplianceSpeaker = 25;
constexpr unsigned int kComplianceNotComplying = 0xff0000ffu;
constexpr unsigned int kComplianceComplying = 0xffff0000u;

// The enemy's compliance state: 0 not complying, 1 and 3 complied, 2
// complying with the comply timer running. The NPC keeps it in its body
// state: surrendering and compliant run the comply timer (a gang leader's
// compliance never runs out, so it has complied); being restrained and
// restrained, whole or wounded, have complied.
int ComplianceStateOf(const ENTITYVEXAEnemyNPC& n) {
    switch (n.bodyState) {
    case 4:
    case 5:
        return n.gangLeader ? 3 : 2;
    case 7:
    case 8:
    case 11:
        return 1;
    default:
        return 0;
    }
}

} // namespace

void ENTITYVEXAPlayer::ShoutComply(int target, bool byVoice) {
    ComplianceArmed = false;
    WorldEntities* w = EntityWorld();
    if (w && w->GetMessageBoard()) {
        packet* supplement = nullptr;
        if (MESSAGEPACKET::OpenMessageData(&supplement, 3)) {
            MESSAGEPACKET::AddMessagePacketBlockINT(id);
            MESSAGEPACKET::AddMessagePacketBlockINT(target);
            MESSAGEPACKET::AddMessagePacketBlockINT(byVoice ? 1 : 0);
            w->WORLDRegisterWorldEvent(id, kComplyOrderEvent, matrix.row[3].Xyz(), id, supplement);
            MESSAGEPACKET::CloseMessageData(supplement);
        }
    }
    AITrace("player %d shouts comply at %d", id, target);
    int row = -1;
    if (!byVoice && ComplianceSpeechReady) {
        ComplianceSpeechReady = false;
        row = theWorld ? (PlayerType == AGENT_SNIPER ? theWorld->WORLDRandRangeInt(31, 36)
                                                     : theWorld->WORLDRandRangeInt(15, 23))
                       : (PlayerType == AGENT_SNIPER ? 31 : 15);
        if (row < 0 || row >= kPlayerSounds) row = PlayerType == AGENT_SNIPER ? 31 : 15;
        IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
        if (radio)
            radio->Speak(static_cast<IRadioManager::Speaker>(kComplianceSpeaker), Sound_Load(PlayerSoundsFilenames[row]),
                         &ComplianceSpeechReady, 0);
        else
            ComplianceSpeechReady = true;
    }
    if (row == -1)
        PlayerTrace("%d shout (%s) at %d", id, byVoice ? "voice" : "pad", target);
    else
        PlayerTrace("%d shout (pad) at %d: row %d", id, target, row);
}

void ENTITYVEXAPlayer::ControlsInput_Compliance() {
    const float v = ControlRead(kComplianceControl, CONTROLMODE_ANALOG);
    // 1. The voice shout.
    bool shout = false, byVoice = false;
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance())
        if (voice->GetLatestCommand(PlayerNumber) == 0) shout = byVoice = true;
    // 2. The pad, in a view that takes shouts.
    if (ViewFlags & 0x7) {
        if (v < 0.1f)
            ComplianceArmed = true;
        else if (ComplianceArmed)
            shout = true;
    }
    // 3. The order names the aimed-at NPC. Stand-in until the aim's NPC
    // search sees the demo levels' NPCs (their bodies do not answer its rays
    // yet, so AimedNPCID stays -1 in the running game): with none aimed at,
    // the NPC in front is named.
    if (shout) ShoutComply(AimedNPCID != -1 ? AimedNPCID : NPCInFront(), byVoice);
    // 4-6. The aimed-at NPC is read only when it is an enemy.
    auto* enemy = dynamic_cast<ENTITYVEXAEnemyNPC*>(
        AimedNPCID != -1 && theWorld ? theWorld->GetEntityFromWorld(AimedNPCID) : nullptr);
    ComplianceReading reading;
    if (enemy) {
        reading.state = ComplianceStateOf(*enemy);
        reading.intimidated = reading.state == 0 && enemy->IsIntimidated(id);
        reading.intimidation = enemy->intimidationValue;
        reading.maxHealth = enemy->GetMaxHealth();
        reading.damage = enemy->GetDamage();
        reading.duration = enemy->GetComplyTimeDuration();
        reading.elapsed = enemy->GetComplyTimeElapsed();
    }
    UpdateComplianceMeter(enemy ? &reading : nullptr);
}

void ENTITYVEXAPlayer::UpdateComplianceMeter(const ComplianceReading* n) {
    const float dt = WorldFrameStep();
    // 4. The source: only an enemy has a meter.
    ComplianceShown = n != nullptr;
    const int s = n ? n->state : -1;
    bool complied = false;
    if (n) {
        if (s == 1 || s == 3 || (s == 0 && n->intimidated)) {
            complied = true;
            ComplianceMax = ComplianceValue = 100.0f;
        } else if (s == 0) {
            ComplianceColour = static_cast<int>(kComplianceNotComplying);
            ComplianceMax = n->maxHealth;
            ComplianceValue = n->intimidation + n->damage;
        } else if (s == 2) {
            ComplianceColour = static_cast<int>(kComplianceComplying);
            ComplianceMax = n->duration;
            ComplianceValue = n->duration - n->elapsed;
        }
        // A maximum of 0 or less has no fraction: the value stays.
        if (ComplianceValue != ComplianceMax && ComplianceMax > 0.0f)
            ComplianceValue = ComplianceMax * ComplianceSpring.Update(ComplianceValue / ComplianceMax);
    }
    // 5. The fade.
    if (ComplianceShown) {
        ComplianceFade = std::fmin(1.0f, ComplianceFade + 4.0f * dt);
    } else {
        ComplianceSpring.SetCurrent(0.0f);
        ComplianceFade = std::fmax(0.0f, ComplianceFade - 4.0f * dt);
    }
    // 6. Colour and level.
    float level = 0.0f;
    unsigned int colour = static_cast<unsigned int>(ComplianceColour);
    if (complied) {
        CompliancePulse += 2.0f * dt;
        while (CompliancePulse > 1.0f) CompliancePulse -= 1.0f;
        const float p = CompliancePulse;
        const float x = p > 0.5f ? 2.0f * (p - 0.5f) : 2.0f * p;
        const int c = static_cast<int>(255.0f * MathLib::TableSin(x * MathLib::gPI));
        colour = p > 0.5f ? static_cast<unsigned int>(c) << 16 : static_cast<unsigned int>(c);
        level = ComplianceFade;
    } else {
        CompliancePulse = 0.75f;
        level = 0.3f * ComplianceFade + 0.7f * ComplianceSpring.GetCurrent();
    }
    // The level is kept in 0-1 so the alpha byte cannot overflow.
    level = std::fmin(1.0f, std::fmax(0.0f, level));
    const int alpha = s == 2 && !complied ? static_cast<int>(255.0f - 128.0f * level) : static_cast<int>(255.0f * level);
    colour = (colour & 0x00ffffffu) | (static_cast<unsigned int>(alpha & 0xff) << 24);
    ComplianceColour = static_cast<int>(colour);
    // The trace: the meter's state on change.
    const int meter = !ComplianceShown ? -1 : complied ? 1 : s == 2 ? 2 : 0;
    if (operateTrace.meter != meter) {
        operateTrace.meter = meter;
        static const char* const kMeterNames[] = {"hidden", "not complying", "complied", "complying"};
        PlayerTrace("%d meter %s at %d: colour 0x%08x, value %.1f of %.1f, alpha %u", id, kMeterNames[meter + 1],
                    AimedNPCID, colour, static_cast<double>(ComplianceValue), static_cast<double>(ComplianceMax),
                    colour >> 24);
    }
}
