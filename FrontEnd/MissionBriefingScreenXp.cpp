// The mission briefing screen and the missions' briefing records.
#include "FrontEnd/MissionBriefingScreenXp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "audio/KAV.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// Runs the mission briefing as two independent tracks: a row of up to ten slides revealed one
// after another, and the briefing text scrolling through a box beneath them. The records, speech
// names and text ids are built once into a static table, and Mission() picks the row for the
// current game type and save. OnInit loads the mission's archive and resets the state; PrintLinks
// then does the work of each pass, drawing the slides revealed so far, advancing their timers
// through UpdateTimer and moving the text. UpdateTimer also chains the speeches. The screen leaves
// by itself when an end slide has been reached and the text has scrolled out, or earlier through
// OnSelect or OnBack.
const char SecurityShaders[5][32] = {"security_guarded.shader", "security_high.shader", "security_severe.shader", "",
                                     ""};
// Positions in the same units as a map slide's target: the map is 640 by 512 at scale 1 and
// DrawMap halves these, so (380, 430) lies 190 across and 215 down the map.
const float OtherTargets[4][2] = {{380, 430}, {280, 520}, {220, 410}, {360, 450}};

// Passes each slide has been updated, indexed like the record's slides. The three arrays are
// static, so their values outlive the screen object, and OnInit must clear them before a new
// briefing.
std::uint32_t MissionBriefingScreen::timer[10];
// Passes left of a picture's fade out. UpdateTimer sets it to 60 and DrawImage counts it down, so
// a slide has to be drawn once per pass for the fade to keep its length.
std::uint32_t MissionBriefingScreen::FadeDowntimer[10];
// Set when a slide has had its time and the next is revealed. It switches DrawImage from fading in
// to fading out.
std::uint8_t MissionBriefingScreen::ImageDisplayed[10];

namespace {

constexpr float kBriefingPi = 3.14159265f;

// The text box (48, 320)-(592, 444) keeps its foot for the help line: the
// line's button mark stands 6 pixels above the line and 32 high, so at 416
// it spans 410 to the box's lower border (drawn from 442). The paragraphs
// fade out above it: shown in full down to 387, gone at 391, so a
// paragraph line (its glyphs under 17 high at scale 1.25) ends above the
// mark; nothing prints below 397. The text starts as far below the fade
// as the box's foot is below a band without the line (25 pixels), so it
// shows as soon as it starts to scroll. At the top the paragraphs fade out
// below the box's upper border: the border's white line and its glow reach
// down to 325 and a line's letters stand from 3 below its top, so a line is
// shown in full down to 330 and gone at 326, its letters clear of the
// border while they fade.
constexpr float kHelpLineY = 416.0f;
constexpr float kTextFadeTop = 330.0f;
constexpr float kTextFadeBottom = 387.0f;
constexpr int kTextMarginBottom = 397;
constexpr float kTextStartY = kTextFadeBottom + 25.0f;

// One row per mission, 22 campaign and 10 co-op, the same limits Mission() checks against. Each
// row holds up to five speeches and ten text ids, whether or not the mission uses them all.
struct BriefingTables {
    BriefingRecord campaign[22];
    BriefingRecord coop[10];
    char campaignSpeech[22][5][64];
    char coopSpeech[10][5][64];
    std::uint32_t campaignText[22][10];
    std::uint32_t coopText[10][10];
};

// What p means depends on the kind. For the map kinds 0 and 4, p[4] and p[5] are the target in map
// units. For the picture kinds 1 and 2, p[0] and p[1] are the size, and kind 2 flashes at the
// screen point p[4], p[5]. A name too long for the slide is cut, still terminated.
BriefingSlide BriefingSlideOf(const char* name, int kind, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0, float p5 = 0,
                    float p6 = 0) {
    BriefingSlide s{};
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.kind = kind;
    const float p[6] = {p1, p2, p3, p4, p5, p6};
    std::memcpy(s.p, p, sizeof p);
    return s;
}

// Our own briefings: every mission opens on the world map at its target,
// then a picture of the mission with the target flashing, the city's other
// targets, the squad's emblem turning, and the end; mission 2 (the bank)
// has its own pictures.
const BriefingTables& BriefingTablesBuilt() {
    static const BriefingTables tables = [] {
        // Zeroing everything matters later: a speech entry that is never filled in stays an empty
        // name, which is how PlaySpeech recognises the end of a mission's speeches.
        BriefingTables t{};
        for (int m = 0; m < 22; ++m) {
            BriefingRecord& r = t.campaign[m];
            r.stage = static_cast<std::uint8_t>(7 + m);
            r.paragraphs = r.paragraphs2 = 3;
            r.security = static_cast<std::uint8_t>(m % 3);
            r.label = 0x4A100000u + static_cast<std::uint32_t>(m);
            // The remainders keep the made-up targets on the map. Mission 13 gives 13 % 12 = 1 and
            // 13 % 9 = 4, so its target is (220, 460).
            const float tx = 200.0f + 20.0f * static_cast<float>(m % 12);
            const float ty = 420.0f + 10.0f * static_cast<float>(m % 9);
            r.slides[0] = BriefingSlideOf("", 0, 0, 0, 0, 0, tx, ty);
            r.slides[1] = BriefingSlideOf(CampaignMissionShaders[m].picture, 2, 512, 256, 0, 0, 256, 256);
            r.slides[2] = BriefingSlideOf("", 4, 0, 0, 0, 0, tx, ty);
            r.slides[3] = BriefingSlideOf("WEAPONS\\FrontEnd\\Rirur-Logo.AMF", 9);
            for (int i = 4; i < 10; ++i) r.slides[i] = BriefingSlideOf("", 11);
            // Five characters and the terminator. The first five characters of the thumbnail name
            // serve as the level code in the speech paths.
            char level[6];
            std::snprintf(level, sizeof level, "%.5s", CampaignMissionShaders[m].thumbnail);
            const char* parts[3] = {"Strategic", "Tactical", "Mission"};
            for (int k = 0; k < 3; ++k)
                std::snprintf(t.campaignSpeech[m][k], 64, "Localised\\English\\Briefings\\%s\\%s_%s.wav", level, level,
                              parts[k]);
            // Sixteen ids are set aside per mission and ten used, so rows cannot overlap: mission
            // 1 starts at 0x4A200010, past mission 0's last, 0x4A200009.
            for (int k = 0; k < 10; ++k) t.campaignText[m][k] = 0x4A200000u + static_cast<std::uint32_t>(m * 16 + k);
        }
        // Mission 2, the bank.
        BriefingRecord& bank = t.campaign[2];
        bank.stage = 9;
        bank.paragraphs = bank.paragraphs2 = 9;
        bank.security = 0;
        bank.label = 4232893126u;
        bank.slides[0] = BriefingSlideOf("", 0, 0, 0, 0, 0, 230, 470);
        bank.slides[1] = BriefingSlideOf("bank_briefing_bg1.shader", 3);
        bank.slides[2] = BriefingSlideOf("street_bank.shader", 1, 512, 256);
        bank.slides[3] = BriefingSlideOf("bank_exterior.shader", 1, 512, 256);
        bank.slides[4] = BriefingSlideOf("bank_blueprint.shader", 1, 512, 512);
        for (int i = 5; i < 10; ++i) bank.slides[i] = BriefingSlideOf("", 11);
        const char* bankParts[5] = {"Strategic", "Emergency", "Tactical", "Mission", "Method"};
        for (int k = 0; k < 5; ++k)
            std::snprintf(t.campaignSpeech[2][k], 64, "Localised\\English\\Briefings\\03-01\\03-01_%s.wav",
                          bankParts[k]);
        for (int m = 0; m < 10; ++m) {
            BriefingRecord& r = t.coop[m];
            r.stage = static_cast<std::uint8_t>(32 + (m & 1));
            r.paragraphs = r.paragraphs2 = 3;
            r.security = static_cast<std::uint8_t>(m % 3);
            r.label = 0x4A300000u + static_cast<std::uint32_t>(m);
            r.slides[0] = BriefingSlideOf("", 0, 0, 0, 0, 0, 300.0f + 10.0f * static_cast<float>(m), 460);
            r.slides[1] = BriefingSlideOf(CooperativeMissionShaders[m].picture, 2, 512, 256, 0, 0, 256, 256);
            r.slides[2] = BriefingSlideOf("WEAPONS\\FrontEnd\\Rirur-Logo.AMF", 9);
            for (int i = 3; i < 10; ++i) r.slides[i] = BriefingSlideOf("", 11);
            char level[6];
            std::snprintf(level, sizeof level, "%.5s", CooperativeMissionShaders[m].thumbnail);
            const char* parts[3] = {"Tactical", "Mission", "Method"};
            for (int k = 0; k < 3; ++k)
                std::snprintf(t.coopSpeech[m][k], 64, "Localised\\English\\Briefings\\Co-op\\%s_%s.wav", level,
                              parts[k]);
            for (int k = 0; k < 10; ++k) t.coopText[m][k] = 0x4A400000u + static_cast<std::uint32_t>(m * 16 + k);
        }
        return t;
    }();
    return tables;
}

// Scales the top byte, the alpha, and leaves the other three alone. The product is cut down, not
// rounded: 0xFF at k = 0.5 gives 127. Clamping k first keeps the result within one byte.
std::uint32_t BriefingAlpha(std::uint32_t colour, float k) {
    if (k < 0.0f) k = 0.0f;
    if (k > 1.0f) k = 1.0f;
    return (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * k) << 24);
}

} // namespace

// These point at the first row of each table, so they are indexed by the number Mission() returns.
// The table is a function's static and lives until the program ends.
const BriefingRecord* CampaignMissionInfo = BriefingTablesBuilt().campaign;
const BriefingRecord* CooperativeMissionInfo = BriefingTablesBuilt().coop;
const char (*CampaignSpeechWavs)[5][64] = BriefingTablesBuilt().campaignSpeech;
const char (*CooperativeSpeechWavs)[5][64] = BriefingTablesBuilt().coopSpeech;
const std::uint32_t (*FullMissionBriefingTextEntries)[10] = BriefingTablesBuilt().campaignText;
const std::uint32_t (*CoopMissionBriefingTextEntries)[10] = BriefingTablesBuilt().coopText;

MissionBriefingScreen::MissionBriefingScreen()
    : LinkScreen(kMissionBriefingScreen, kSelectMissionScreen, {kEquipmentSelectScreen}) {
    mShowTitle = false;
    mShowBorder = false;
    mBorderHeight = 125.0f;
    modelMatrix_ = MathLib::Matrix::_identity;
}

MissionBriefingScreen::~MissionBriefingScreen() {
    DestroyModel();
    if (emitter_) emitter_->Release();
    emitter_ = nullptr;
}

// The result is always a valid row of the current game type's tables, so callers index without
// checking. Without a profile it falls back to campaign mission 2 or co-op mission 0.
int MissionBriefingScreen::Mission() const {
    Save_Data* p = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    const bool coop = pGameInfo && pGameInfo->GameType == 1;
    // The save keeps two mission bytes side by side for each game type, and the mission mode
    // chooses between them by adding 0 or 1 to the offset.
    const int set = pGameInfo && pGameInfo->MissionMode ? 1 : 0;
    if (!p) return coop ? 0 : 2;
    const int m = p->U8((coop ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission) + set);
    // A card's byte outside the table: the new profile's mission.
    if (m >= (coop ? 10 : 22)) return coop ? 0 : 2;
    return m;
}

const BriefingRecord& MissionBriefingScreen::Record() const {
    return pGameInfo && pGameInfo->GameType == 1 ? CooperativeMissionInfo[Mission()] : CampaignMissionInfo[Mission()];
}

// An index outside 0 to 4 gives an empty name, so PlaySpeech can ask for the entry after the last
// one without reading past the row.
const char* MissionBriefingScreen::SpeechName(int index) const {
    if (index < 0 || index >= 5) return "";
    return pGameInfo && pGameInfo->GameType == 1 ? CooperativeSpeechWavs[Mission()][index]
                                                : CampaignSpeechWavs[Mission()][index];
}

bool MissionBriefingScreen::PadConnected() const { return pGameInfo && pGameInfo->NumPadsConnected > 0; }

kEnumScreen MissionBriefingScreen::EquipmentScreen() const {
    return pGameInfo && pGameInfo->NumberOfFrontEndWindows() != 0 ? kPlayer2EquipmentSelectScreen
                                                                  : kEquipmentSelectScreen;
}

void MissionBriefingScreen::OnInit() {
    const BriefingRecord& r = Record();
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, r.stage);
        FrontEnd->missionStage = r.stage;
    }
    // Revealed is the highest slide shown so far; slide 0 is up from the start.
    Revealed = 0;
    MapShown = 1;
    SpeechIndex = 0;
    TextFinished = ScrollStopped = ModelCreated = SpeechStarted = 0;
    // 20 is also the floor in DownPressed. The text starts at 412 - 20 = 392, just under the 391
    // where the fade makes it vanish, so the box opens empty.
    TextScroll = 20.0f;
    PulseAngle = 0.0f;
    DestroyModel();
    if (IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr) emitter_ = audio->CreateEmitter("Game3D", 1, 0);
    std::memset(timer, 0, sizeof timer);
    std::memset(FadeDowntimer, 0, sizeof FadeDowntimer);
    std::memset(ImageDisplayed, 0, sizeof ImageDisplayed);
    if (platform::TraceOn("frontend"))
        scePrintf("frontend: briefing of %s mission %d (archive stage %d)\n",
                  pGameInfo && pGameInfo->GameType == 1 ? "co-op" : "campaign", Mission(), r.stage);
}

void MissionBriefingScreen::DestroyModel() {
    delete model_;
    model_ = nullptr;
}

void MissionBriefingScreen::CreateModel(float scale, float y, const char* name) {
    modelMatrix_ = MathLib::Matrix::_identity;
    // Equal scale on the diagonal and the position in row 3. PrintLinks multiplies its turn into
    // this matrix each pass and never writes back to it.
    modelMatrix_.row[0].x = modelMatrix_.row[1].y = modelMatrix_.row[2].z = scale;
    modelMatrix_.row[3].y = y;
    modelMatrix_.row[3].z = 20.0f;
    DestroyModel();
    if (!theVorn) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    model_ = theVorn->CreateInstance(RsrcManager::ResourceHandle(name, pool), modelMatrix_, nullptr);
}

// Starts the speech at SpeechIndex. An empty name or an index past the row sets SpeechIndex to 5,
// the value that means no more speeches and stops UpdateTimer from asking again.
void MissionBriefingScreen::PlaySpeech() {
    const char* name = SpeechName(SpeechIndex);
    if (SpeechIndex >= 5 || !name[0]) {
        SpeechIndex = 5;
        return;
    }
    // Cleared before loading, so that a speech that fails to load is not judged by the status of
    // the one before it.
    voice_ = nullptr;
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    speech_ = audio ? audio->LoadSound(name, 0) : nullptr;
    if (speech_ && emitter_) voice_ = emitter_->Play(speech_);
    if (platform::TraceOn("frontend"))
        scePrintf("frontend: briefing speech %d \"%s\"%s\n", SpeechIndex, name, voice_ ? "" : " (not loaded)");
}

// A speech that did not load has nothing to ask: it counts as finished.
bool MissionBriefingScreen::SpeechFinished(signed char) {
    if (!voice_ || !emitter_) return true;
    return emitter_->GetStatus(voice_) == 8;
}

void MissionBriefingScreen::StopSpeech() {
    // Without this, UpdateTimer would find no voice, take the speech as finished and start the
    // next one.
    SpeechIndex = 5;
    if (speech_ && emitter_) emitter_->Stop(speech_, 0);
    speech_ = nullptr;
    voice_ = nullptr;
}

// Eases from 0 to 1 over timer values 240 to 360, as a quarter sine: at 300, f is 0.5 and the
// result about 0.71. Before 241 it returns 1, so callers test the timer first and treat the
// earlier time as not zoomed.
float MissionBriefingScreen::CalcZoom(signed char slide) {
    const std::uint32_t t = timer[slide];
    if (t < 241) return 1.0f;
    float f = (static_cast<float>(t) - 240.0f) / 120.0f;
    if (f > 1.0f) f = 1.0f;
    return std::cos(kBriefingPi / 2.0f - kBriefingPi / 2.0f * f);
}

void MissionBriefingScreen::UpdateTimer(signed char slide) {
    // With no pad connected the slides and speeches hold where they are; PrintLinks stops its text
    // scroll and badge pulse on the same test.
    if (!PadConnected()) return;
    const int i = slide;
    if (i > 0) {
        // Any revealed slide after the first can move the speeches on. A speech that did not load
        // counts as finished, so it is passed over at the next call instead of holding up the
        // rest.
        if (SpeechIndex < 5 && SpeechFinished(slide)) {
            ++SpeechIndex;
            PlaySpeech();
        }
        // Only the newest slide can reveal another, once its timer reaches 300. Slides already
        // passed keep counting, because their fades, zooms and rings run on the same timer.
        if (i == Revealed && timer[i] >= 300) {
            FadeDowntimer[i] = 60;
            ImageDisplayed[i] = 1;
            // The record has ten slides, so the index stops at 9.
            if (Revealed < 9) ++Revealed;
            if (platform::TraceOn("frontend")) scePrintf("frontend: briefing slide %d shown\n", Revealed);
        }
        // The cap keeps the count from wrapping to 0, which would make a standing picture fade in
        // again.
        if (timer[i] < 100000000u) ++timer[i];
    } else {
        // The opening map reveals slide 1 without marking itself as displayed. Its timer runs on,
        // so the map stays zoomed until a picture clears MapShown.
        if (timer[0] == 300 && Revealed == 0) {
            ++Revealed;
            if (platform::TraceOn("frontend")) scePrintf("frontend: briefing slide %d shown\n", Revealed);
        }
        ++timer[0];
    }
}

void MissionBriefingScreen::DrawImage(signed char slide, std::uint32_t colour, float, float, float width, float height,
                                      float fadesOut) {
    float k;
    // Fades out over 60 draws once the slide has been passed. A picture called with fadesOut at 0
    // takes the other branch and stays at full strength.
    if (ImageDisplayed[slide] && fadesOut != 0.0f) {
        if (FadeDowntimer[slide] == 0) return;
        k = static_cast<float>(FadeDowntimer[slide]) / 60.0f;
        --FadeDowntimer[slide];
    } else {
        // Nothing shows for the first 60 counts, then the picture rises over the next 60: a timer
        // of 90 gives k = 0.5 and about 0.71 of the alpha. Those empty 60 counts are the time the
        // previous picture needs to fade out, so the two follow one another without overlapping.
        k = (static_cast<float>(timer[slide]) - 60.0f) / 60.0f;
        if (k < 0.0f) k = 0.0f;
    }
    if (k > 1.0f) k = 1.0f;
    const std::uint32_t c = BriefingAlpha(colour, std::sin(kBriefingPi / 2.0f * k));
    // Placed by size.
    const float left = width == 256.0f ? 192.0f : width == 512.0f ? 64.0f : 0.0f;
    const float top = height == 256.0f ? 64.0f : height == 512.0f ? -72.0f : 0.0f;
    fe::Quad(Record().slides[slide].name, left, top, width, height, 0, 0, 1, 1, c);
}

// Draws the two map pieces about a centre (cx, cy) that moves while the scale grows from 1 to 2.
// At full zoom a target (tx, ty) lands at (160 + tx / 4, 112 + ty / 4): the bank's (230, 470)
// moves from (115, 219) to (217.5, 229.5), near the middle of the screen.
void MissionBriefingScreen::DrawMap(signed char slide, signed char kind) {
    const BriefingSlide& s = Record().slides[slide];
    float cx = 320.0f, cy = 240.0f, scale = 1.0f;
    if (timer[slide] >= 241) {
        const float z = CalcZoom(slide);
        cx += (640.0f - s.p[4]) * z * 0.75f;
        cy += (512.0f - s.p[5]) * z * 0.75f;
        scale = 1.0f + z;
    }
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    fe::Quad("world01.shader", cx - 320 * scale, cy - 256 * scale, 512 * scale, 512 * scale, 0, 0, 1, 1, white);
    // The second piece starts where the first ends: 512 - 320 = 192 from the centre, for 640
    // across in all.
    fe::Quad("world02.shader", cx + 192 * scale, cy - 256 * scale, 128 * scale, 512 * scale, 0, 0, 1, 1, white);
    if (timer[slide] < 61) return;
    // The same origin and scale as the map quads, with the target halved, so the mark stays on its
    // place while the map zooms.
    const float mx = cx - 320 * scale + 0.5f * scale * s.p[4];
    const float my = cy - 256 * scale + 0.5f * scale * s.p[5];
    FlashingRedCirlce(slide, mx, my, true, static_cast<unsigned char>(Mission()), kind);
    if (s.name[0]) fe::Quad(s.name, mx - 180 * scale, my - 7.5f * scale, 235 * scale, 128 * scale, 0, 0, 1, 1, white);
    if (kind == 4)
        for (const auto& t : OtherTargets)
            FlashingRedCirlce(slide, cx - 320 * scale + 0.5f * scale * t[0], cy - 256 * scale + 0.5f * scale * t[1],
                              false, 0, kind);
}

void MissionBriefingScreen::FlashingRedCirlce(signed char slide, float x, float y, bool label, unsigned char,
                                              signed char kind) {
    const std::uint32_t colour = ApplyFadeToColour(0xff6ec5ffu);
    // The label waits until the zoom begins and is left off the kind 4 map, where several targets
    // flash. z runs from 1 to 2, so the text and its lines grow with the map.
    if (label && timer[slide] >= 241 && kind != 4) {
        fe::SetColour(0, ApplyFadeToColour(0xff5394c0u));
        const float z = CalcZoom(slide) + 1.0f;
        const std::uint32_t text = Record().label;
        const float width = fe::StringWidth(text, 0.666f * z);
        const float length = 10.0f * z + width;
        // The label goes to the right of a target left of 400 and to the left otherwise, which
        // keeps it away from the nearer screen edge.
        if (x < 400.0f) {
            DrawHighlightLine(x + 2 * z, y + 2 * z, x + 8 * z, y + 8 * z, colour, 0);
            DrawHighlightLine(x + 8 * z, y + 8 * z, x + 8 * z + length, y + 8 * z, colour, 0);
            fe::Print(text, x + 17 * z, y - 3 * z, fe::kPrintScaled, 0.666f * z);
        } else {
            DrawHighlightLine(x - 8 * z, y - 8 * z, x - 2 * z, y - 2 * z, colour, 0);
            DrawHighlightLine(x - 8 * z - length, y - 8 * z, x - 8 * z, y - 8 * z, colour, 0);
            fe::Print(text, x - 8 * z - 10 * z - width + z, y - 19 * z, fe::kPrintScaled, 0.666f * z);
        }
        fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    }
    fe::Quad("buttons_all.shader", x - 16, y - 16, 32, 32, 0, 0.6875f, 1, 0.0625f, colour);
    // The ring's phase runs on the unsigned frame count.
    const std::uint32_t p = (timer[slide] - 120u) % 64u;
    // The ring grows from 0 to 31.5 pixels over 64 counts. It is at full strength up to phase 31,
    // then fades from 31/32 at phase 32 to 0 at phase 63, so it has vanished before it starts
    // again small.
    const float size = 0.5f * static_cast<float>(p);
    const float k = p <= 31 ? 1.0f : static_cast<float>(31 - (static_cast<int>(p) - 32)) / 32.0f;
    fe::Quad("buttons_all.shader", x - size / 2, y - size / 2, size, size, 0, 0.625f, 1, 0.0625f, BriefingAlpha(colour, k));
}

void MissionBriefingScreen::PrintLinks() {
    // Unaided, the scroll goes from 20 past 60 in about 267 passes at 0.15 each. That comes before
    // slide 1 appears at 300, from when UpdateTimer takes over the speeches.
    if (!SpeechStarted && TextScroll > 60.0f) {
        PlaySpeech();
        SpeechStarted = 1;
    }
    const BriefingRecord& r = Record();
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    // UpdateTimer can raise Revealed inside the loop, so a slide is first drawn in the same pass
    // that reveals it. Later slides draw over earlier ones.
    for (int i = 0; i <= Revealed && i < 10; ++i) {
        const BriefingSlide& s = r.slides[i];
        // A picture directly before an end slide has nothing to give way to, so it is told not to
        // fade out and stands until the text is done.
        const bool nextEnds = i + 1 < 10 && r.slides[i + 1].kind == 11;
        const signed char slide = static_cast<signed char>(i);
        switch (s.kind) {
        case 0:
            if (MapShown) DrawMap(slide, 0);
            break;
        case 4: DrawMap(slide, 4); break;
        case 1:
            // The opening map goes as soon as the picture's slide is revealed, although the
            // picture itself begins to show 60 counts later.
            MapShown = 0;
            DrawImage(slide, white, s.p[2], s.p[3], s.p[0], s.p[1], nextEnds ? 0.0f : 1.0f);
            break;
        // A backdrop: it never fades out and leaves MapShown alone, so the pictures after it are
        // drawn on top of it.
        case 3: DrawImage(slide, white, s.p[2], s.p[3], 640, 640, 0.0f); break;
        case 2:
            MapShown = 0;
            DrawImage(slide, white, s.p[2], s.p[3], s.p[0], s.p[1], nextEnds ? 0.0f : 1.0f);
            if (timer[i] >= 121) FlashingRedCirlce(slide, s.p[4], s.p[5], false, 0, 2);
            break;
        case 9:
            // The flag, not the pointer, guards the creation. A model that could not be made is
            // not tried again each pass, and one destroyed at the end is not rebuilt.
            if (!ModelCreated) {
                CreateModel(0.125f, 0.0f, s.name);
                ModelCreated = 1;
            }
            if (model_) {
                // One degree per count, built afresh from the timer, so no rounding error gathers
                // over a long briefing.
                const float a = static_cast<float>(timer[i]) * kBriefingPi / 180.0f;
                MathLib::Matrix turn = MathLib::Matrix::_identity;
                turn.row[0].x = std::cos(a);
                turn.row[0].z = -std::sin(a);
                turn.row[2].x = std::sin(a);
                turn.row[2].z = std::cos(a);
                model_->SetMatrix(turn * modelMatrix_);
            }
            fe::Print(1233187864u, 320, 260, 26, 1.25f);
            break;
        case 11:
            // An end slide does not advance its timer, so Revealed stays here and the screen waits
            // for the text. The text is handled further down, so its finish is acted on in the
            // next pass.
            if (TextFinished) {
                DestroyModel();
                StopSpeech();
                ExitThisScreen();
            }
            break;
        default: break;
        }
        if ((s.kind >= 0 && s.kind <= 4) || s.kind == 9) UpdateTimer(slide);
    }
    // The badge's alpha swings between nothing and full. At 4 degrees a pass one swing takes 90
    // passes.
    if (r.security < 5 && SecurityShaders[r.security][0])
        fe::Quad(SecurityShaders[r.security], 48, 296, 128, 32, 0, 0, 1, 1,
                 BriefingAlpha(white, 0.5f + 0.5f * std::sin(PulseAngle * kBriefingPi / 180.0f)));
    if (PadConnected()) PulseAngle += 4.0f;
    DrawBox(48, 320, 592, 444, 6, 1.0f);
    if (PadConnected() && !ScrollStopped) TextScroll += 0.15f;
    if (pUniCode) {
        // The fade belongs to the shared text printer, so it has to be switched off again after
        // the paragraphs, or the help line at 416 would be faded away with them.
        pUniCode->fadeEnabled = true;
        pUniCode->fadeTop = kTextFadeTop;
        pUniCode->fadeBottom = kTextFadeBottom;
        pUniCode->fadeLength = 4.0f;
    }
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    fe::SetMargin(56, 584, 300, kTextMarginBottom);
    const bool coop = pGameInfo && pGameInfo->GameType == 1;
    const std::uint32_t* texts = coop ? CoopMissionBriefingTextEntries[Mission()] : FullMissionBriefingTextEntries[Mission()];
    // A larger scroll moves the text up. All paragraphs are placed from this one value, so
    // scrolling back simply lowers them again.
    float y = kTextStartY - TextScroll;
    // A row holds ten text ids, whatever the record says. There must be at least one paragraph, as
    // the finish is detected on the last one inside the loop.
    const int count = r.paragraphs < 10 ? r.paragraphs : 10;
    // A paragraph takes the height of what it printed: its first line (tall
    // lines, 20 pixels at scale 1.25) and what its line breaks added, which
    // is all the printer returns.
    constexpr float kFirstLine = 20.0f * 1.25f;
    for (int k = 0; k < count; ++k) {
        const unsigned broken = fe::Print(texts[k], 80, y, 1064, 1.25f);
        // An id without a text prints nothing and takes no room.
        if (pUniCode && pUniCode->ReturnString(texts[k])) y += static_cast<float>(broken) + kFirstLine;
        if (k == count - 1) {
            // y is now the foot of the last paragraph. Below 300 it is clear of the box, whose top
            // is at 320, so the text has been read through; TextFinished stays set from then on.
            if (y < 300.0f && !TextFinished) {
                TextFinished = ScrollStopped = 1;
                if (platform::TraceOn("frontend")) scePrintf("frontend: briefing text finished\n");
            }
            y += 40.0f;
        }
        // What follows would lie under the box. Leaving early also skips the finish test, rightly,
        // since the last paragraph has yet to come up.
        if (y > 444.0f) break;
    }
    if (pUniCode) pUniCode->fadeEnabled = false;
    fe::SetMargin(52, 588, 0, 480);
    // The help line in the box's foot, below the paragraphs' fade: Select
    // goes on to the equipment, Back to the mission strip.
    PrintInstructions(0xDCE887B0u, 584, kHelpLineY, fe::kPrintAlignRight);
}

void MissionBriefingScreen::UpPressed(unsigned char) {
    // Added to the 0.15 that PrintLinks scrolls, this makes a full pixel for a pass in which both
    // run. It has no effect once the text has finished.
    if (mFade == 0.0f && !ScrollStopped) TextScroll += 0.85f;
}

void MissionBriefingScreen::DownPressed(unsigned char) {
    // Input is ignored while the screen fades, as in the other handlers.
    if (mFade != 0.0f) return;
    TextScroll -= 1.0f;
    if (TextScroll < 20.0f) TextScroll = 20.0f;
}

int MissionBriefingScreen::OnSelect(unsigned char player) {
    // Only player 0 may leave the briefing, and a press during a fade is dropped so the jump
    // cannot be started twice.
    if (player != 0 || mFade != 0.0f) return 0;
    StopSpeech();
    SelectSound();
    DestroyModel();
    JumpToScreen(EquipmentScreen());
    return 0;
}

int MissionBriefingScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    StopSpeech();
    BackSound();
    DestroyModel();
    // Returning 1 here, where OnSelect returns 0, goes with mBacked: OnSelect has already chosen
    // its screen through JumpToScreen.
    mBacked = true;
    return 1;
}

void MissionBriefingScreen::OnUnInit() {
    // The speech has to be stopped while the emitter is still held, because StopSpeech stops it
    // through the emitter.
    StopSpeech();
    if (emitter_) emitter_->Release();
    emitter_ = nullptr;
    DestroyModel();
    if (!FrontEnd) return;
    FrontEnd->CloseFrontEndWAD(true);
    if (mGoingForward) {
        FrontEnd->LoadWAD(true, 4);
        // When the briefing ran to its end no handler has named a screen, so the equipment screen
        // is chosen here. A jump made by OnSelect is left as it is.
        if (!mJumping) SetJumpToScreen(EquipmentScreen());
    } else {
        FrontEnd->LoadWAD(true, 0);
    }
}
