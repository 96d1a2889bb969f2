// The level list, the debug level select and the level kinds.
#include "core/LevelList.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "Vorn/Vorn.h"
#include "core/FileSystem.h"
#include "core/InSys.h"
#include "core/InSysConfig.h"
#include "core/MainLoop.h"
#include "core/Ps2Input.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"
#include "platform/host/Entry.h"
#include "platform/host/Folders.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "world/World.h"

// ---- the level select's input ----------------------------------------------------------

constinit const InSys::Control levelselect_controls[4] = {
    {"xaxis", 3, -1.0f, 1.0f},
    {"yaxis", 3, -1.0f, 1.0f},
    {"select", 0, 0.0f, 1.0f},
    {"reload", 0, 0.0f, 1.0f},
};
constinit const InSys::SimpleControlSet levelselect_control_set("Level select input", levelselect_controls, 4);
constinit const InSys::ControlSet* const levelselect_control_map_sets[1] = {&Ps2Input::dualshock_controlset};
constinit const InSys::ControlMap::Element levelselect_control_map_elements[6] = {
    {0, 0, Ps2Input::DS_LEFT_X, 0}, {0, 0, Ps2Input::DS_PAD_X, 0}, {1, 0, Ps2Input::DS_LEFT_Y, 0},
    {1, 0, Ps2Input::DS_PAD_Y, 0},  {2, 0, Ps2Input::DS_CROSS, 0}, {3, 0, Ps2Input::DS_CIRCLE, 0},
};
constinit const InSys::ControlMap levelselect_control_map = {&levelselect_control_set, levelselect_control_map_sets, 1,
                                                             levelselect_control_map_elements, 6};

namespace {

enum : unsigned { kXAxis = 0, kYAxis = 1, kSelect = 2, kReload = 3 };

constexpr int kRows = 10;

struct BuiltInLevel {
    const char* fileName;
    const char* displayName;
};

constexpr BuiltInLevel kBuiltInLevels[] = {
    {"0-01", "Test Level"},
    {"0-30", "Second Test Level"},
    {"2-01", "Hospital"},
    {"3-01", "Bank Heist"},
    {"4-01", "Underground"},
    {"7-02", "Refinery Sniper"},
    {"8-01", "Car Park"},
    {"11-01", "Drug Factory"},
    {"30-01", "Coop Multiplayer Test"},
    {"40-01", "DeathMatch Multiplayer Test"},
    {"107-02", "refinery"},
    {"108-01", "Car Park no ents"},
    {"140-01", "monkeyfraps"},
    {"888-88", "VertexColour"},
    {"888-99", "Shader Variant"},
    {"999-99", "MegaLevel"},
};

const Vorn::Colour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vorn::Colour kHighlight(0xff, 0x20, 0x20, 0xff); // 0xffff2020

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the open platform file into the buffer: at most kLevelListMaxBytes
// in one call; -1 when the read fails.
int ReadPlatformFile(int fd, char* buffer) {
    int n = sceRead(fd, buffer, kLevelListMaxBytes);
    if (n == kLevelListMaxBytes) {
        char more;
        if (sceRead(fd, &more, 1) > 0)
            platform::Report(platform::LineKind::RefusedData,
                             "Levels.txt is longer than %d bytes: the rest is ignored\n", kLevelListMaxBytes);
    }
    sceClose(fd);
    return n;
}

// Opens and reads the list file; -1 when no list file opens or reads.
int ReadListFile(const char* prefix, char* buffer) {
    if (prefix) {
        char path[1024];
        std::snprintf(path, sizeof path, "%sLevels.txt", prefix);
        int fd = sceOpen(path, SCE_RDONLY);
        if (fd >= 0) return ReadPlatformFile(fd, buffer);
    } else {
        int fd = sceOpen("host0:/ps2/data/Levels.txt", SCE_RDONLY);
        if (fd >= 0) return ReadPlatformFile(fd, buffer);
    }
    scePrintf("Attempting to open Levels.txt from CD - not an error if this fails\n");
    if (big_file) {
        // The disc's data files live in "GAME.WAD": the file layer finds the
        // list there through "GAME.DIR".
        if (Open("LEVELS.TXT", false) < 0) {
            Close();
            return -1;
        }
        int n = Read(buffer, kLevelListMaxBytes);
        Close();
        return n;
    }
    int fd = sceOpen("cdrom0:\\LEVELS.TXT", SCE_RDONLY);
    return fd >= 0 ? ReadPlatformFile(fd, buffer) : -1;
}

bool FlagFilePresent(const char* name) {
    if (platform::CurrentBoot() != platform::BootMode::Host) return false;
    char path[64];
    std::snprintf(path, sizeof path, "host0:%s", name);
    int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

// True when the name begins with one of the ten two-character prefixes
// "<first>0" to "<first>9", a leading '1' skipped as often as it occurs.
bool HasLevelPrefix(const char* name, char first) {
    for (; name && *name; ++name) {
        if (name[0] == first && name[1] >= '0' && name[1] <= '9') return true;
        if (name[0] != '1') return false;
    }
    return false;
}

void Frame(Vorn::IVorn* engine) {
    MyCamera camera;
    engine->Begin(0.0f);
    engine->Render(&camera);
    engine->End();
    platform::FrameHook(); // the level select runs its own loop: it waits for the blank itself
}

void Text(const char* text, float x, float y, const Vorn::Colour& colour) {
    if (theVorn && theVorn->GetWorldManager()) theVorn->GetWorldManager()->DebugText(text, x, y, colour);
}

// Copies the file name into the caller's buffer; an over-long name is cut
// with a message rather than written past the buffer.
void CopyLevelName(const std::string& fileName, char* out, unsigned int size) {
    if (!out || size == 0) return;
    if (fileName.size() >= size)
        platform::Report(platform::LineKind::RefusedData,
                         "Level file name '%.40s...' is longer than %u characters: cut\n", fileName.c_str(), size - 1);
    std::snprintf(out, size, "%s", fileName.c_str());
}

std::vector<InSys::Client*> SuspendWorldClients() {
    std::vector<InSys::Client*> suspended;
    for (int player = 0; theWorld && player < WORLDINPUT_MAX_PLAYERS; ++player) {
        InSys::Client* c = theWorld->GetInputClient(player);
        if (!c || c->IsSuspended()) continue;
        c->Suspend();
        suspended.push_back(c);
    }
    return suspended;
}

} // namespace

namespace {
// The development folder's level files, where the archive reader looks.
std::string HostLevelFolder() {
    return std::string("host0:") + Vorn::EngineTitleName() + "/ps2/";
}
} // namespace

bool LevelOnHost(const char* name) {
    if (platform::CurrentBoot() != platform::BootMode::Host) return true;
    if (!name || !*name || std::strlen(name) > 256) return false;
    const std::string path = HostLevelFolder() + name + ".ent.wad";
    int fd = sceOpen(path.c_str(), SCE_RDONLY);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

bool LevelAvailable(const char* name) {
    if (platform::CurrentBoot() == platform::BootMode::Host) return LevelOnHost(name);
    if (!name || !*name || std::strlen(name) > 64) return false;
    const std::string file = std::string(name) + ".ent.wad";
    return FileSystem::FileGetSize(file.c_str()) != 0;
}

std::string LevelsOnHost() {
    static constexpr char kSuffix[] = ".ent.wad";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    std::vector<std::string> files, names;
    platform::ListDeviceFolder(HostLevelFolder(), files);
    for (const std::string& file : files) {
        if (file.size() <= kSuffixLength || file.compare(file.size() - kSuffixLength, kSuffixLength, kSuffix) != 0)
            continue;
        // The preview's "empty.ent.wad" is no level.
        const std::string level = file.substr(0, file.size() - kSuffixLength);
        if (level.find('-') != std::string::npos) names.push_back(level);
    }
    // In the order of the mission and its part: 7-02 before 30-01.
    auto key = [](const std::string& n) {
        return std::make_pair(std::atol(n.c_str()), std::atol(n.c_str() + n.find('-') + 1));
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::string levels;
    for (const std::string& name : names) levels += (levels.empty() ? "" : ", ") + name;
    return levels.empty() ? "none" : levels;
}

// ---- the list ------------------------------------------------------------------------

void ParseLevelList(const char* text, std::size_t length, std::vector<LevelRecord>& list) {
    // The text ends at its last byte, not at a zero: a zero byte ends the
    // token it is in (a zero inside a display name keeps what precedes it and
    // drops the rest of that line) and is skipped like white space between
    // entries.
    auto separator = [&](std::size_t at) { return IsBlank(text[at]) || text[at] == '\0'; };
    std::size_t i = 0;
    for (;;) {
        while (i < length && separator(i)) ++i;
        if (i >= length) return;
        std::size_t start = i;
        while (i < length && !separator(i)) ++i;
        LevelRecord record;
        record.fileName.assign(text + start, i - start);
        while (i < length && IsBlank(text[i])) ++i;
        start = i;
        while (i < length && text[i] != '\0' && text[i] != '\r' && text[i] != '\n') ++i;
        record.displayName.assign(text + start, i - start);
        while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
        list.push_back(std::move(record));
    }
}

void FillLevelList(std::vector<LevelRecord>& list, bool, unsigned char, const char* prefix) {
    list.clear();
    std::vector<char> buffer(kLevelListMaxBytes + 1);
    int n = ReadListFile(prefix, buffer.data());
    if (n >= 0) {
        buffer[static_cast<std::size_t>(n)] = '\0';
        ParseLevelList(buffer.data(), static_cast<std::size_t>(n), list);
    } else {
        platform::Report(platform::LineKind::MissingData, "Unable to read levels file\n");
    }
    if (!list.empty()) return;
    for (const BuiltInLevel& level : kBuiltInLevels) {
        LevelRecord record;
        record.fileName = level.fileName;
        record.displayName = level.displayName;
        list.push_back(record);
    }
}

// ---- drawing -------------------------------------------------------------------------

Vorn::IViewport* MyCamera::GetViewport() {
    return theVorn ? theVorn->GetDisplayViewport() : nullptr;
}

void DrawBoldText(const char* text, float x, float y, const Vorn::Colour& colour) {
    Text(text, x - 1, y - 1, colour);
    Text(text, x - 1, y, colour);
    Text(text, x, y - 1, colour);
    Text(text, x, y, colour);
}

void LevelSelectedText(const char* text) {
    // This host has no screen to read the notice from: it goes to the console too.
    scePrintf("%s%s", text, text[0] && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
    if (!theVorn) return;
    for (int i = 0; i < 3; ++i) {
        DrawBoldText(text, 100, 100, kWhite);
        Frame(theVorn);
    }
}

// ---- the level select ------------------------------------------------------------------

void RunLevelSelectScreen(World*, char* levelName, unsigned int size, unsigned char mode, const char* prefix) {
    static bool debounce = false;
    std::vector<LevelRecord> list;
    bool gameLevels = true;
    FillLevelList(list, gameLevels, mode, prefix);
    if (list.empty()) {
        gameLevels = false;
        FillLevelList(list, gameLevels, mode, prefix);
        if (list.empty()) {
            CopyLevelName("WORLD", levelName, size);
            return;
        }
    }
    auto* manager = theVorn ? static_cast<InSys::Manager*>(theVorn->GetInputManager()) : nullptr;
    if (!manager) {
        // Nothing to read a choice from or draw on: the first entry.
        scePrintf("Level select without an input manager: choosing %s\n", list[0].fileName.c_str());
        CopyLevelName(list[0].fileName, levelName, size);
        return;
    }
    manager->GetConfigManager()->AddMap(&levelselect_control_map, InSys::MAPKEY_ANY);
    auto* client = new InSys::Client(manager, &levelselect_control_set, 1, 0, 1.0f, false);
    // The world's player clients have the same priority and were registered
    // first: the mapper would give them every pad control and the level
    // select would read nothing. They sit out while it runs.
    std::vector<InSys::Client*> suspended = SuspendWorldClients();

    int row = 0;
    int scroll = 0;
    bool chosen = false;
    while (!chosen) {
        const int count = static_cast<int>(list.size());
        const int largest = count - kRows > 0 ? count - kRows : 0;
        DrawBoldText(gameLevels ? "Game Level Select Screen" : "All Levels Select Screen", 100, 100, kWhite);
        for (int i = 0; i < kRows && i < count; ++i) {
            const LevelRecord& r = list[static_cast<std::size_t>((scroll + i) % count)];
            std::string shown = r.displayName.empty() ? r.fileName : r.displayName + " (" + r.fileName + ")";
            Text(shown.c_str(), 100, static_cast<float>(124 + 24 * i), r.highlight ? kHighlight : kWhite);
        }
        Text("->", 80, static_cast<float>(124 + 24 * row), kWhite);

        manager->Update();
        const float y = client->GetControlValue(kYAxis);
        if (y > 0.5f) {
            if (!debounce) {
                --row;
                if (row == 1 && scroll > 0) {
                    row = 2;
                    --scroll;
                }
            }
            debounce = true;
        } else if (y < -0.5f) {
            if (!debounce) {
                ++row;
                if (row == kRows - 1 && scroll < largest) {
                    row = kRows - 2;
                    ++scroll;
                }
            }
            debounce = true;
        } else if (client->WasControlPressed(kReload)) {
            if (!debounce) {
                gameLevels = !gameLevels;
                FillLevelList(list, gameLevels, mode, prefix);
            }
            debounce = true;
        } else {
            debounce = false;
        }
        const int total = static_cast<int>(list.size());
        if (client->WasControlPressed(kSelect) && row + scroll < total) chosen = true;
        if (row < 0) {
            scroll = total - kRows > 0 ? total - kRows : 0;
            row = scroll > 0 || total >= kRows ? kRows - 1 : total - 1;
        } else if (row + scroll >= total) {
            row = 0;
            scroll = 0;
        }
        const LevelRecord& current = list[static_cast<std::size_t>(row + scroll)];
        if (!current.secondText.empty()) Text(current.secondText.c_str(), 100, 370, kWhite);
        DrawBoldText("Hit B to toggle real levels vs temp levels", 100, 388, kWhite);
        Frame(theVorn);
    }

    for (InSys::Client* c : suspended) c->Resume();
    manager->GetConfigManager()->RemoveMap(&levelselect_control_map, InSys::MAPKEY_ANY);
    const std::string fileName = list[static_cast<std::size_t>(row + scroll)].fileName;
    CopyLevelName(fileName, levelName, size);
    if (mode == 255 && theWorld) {
        char text[600];
        std::snprintf(text, sizeof text, "%.590s.geo", fileName.c_str());
        theWorld->GetVariable("geofile")->SetValue(text);
        theWorld->GetVariable("entfile")->SetValue("empty.ent");
        std::snprintf(text, sizeof text, "Previewing '%.580s'", fileName.c_str());
        LevelSelectedText(text);
    }
    delete client;
}

// ---- level kinds and switches ------------------------------------------------------------

bool IsCoopLevel(const char* levelName) {
    return HasLevelPrefix(levelName, '3');
}
bool IsDeathMatchLevel(const char* levelName) {
    return HasLevelPrefix(levelName, '4');
}
bool IsSinglePlayerLevel(const char* levelName) {
    return !IsCoopLevel(levelName) && !IsDeathMatchLevel(levelName);
}

void GameSelection() {
    // A development boot takes the type from BRONDELS_GAMETYPE (2 unless set).
    if (pGameInfo) pGameInfo->GameType = use_cd ? HARD_CODED_GAME_TYPE : platform::GetSettings().gameType;
}
int PlayerNumberSelection() {
    // A development boot takes the count from the test hook BRONDELS_PLAYERS
    // (2 unless set).
    return use_cd ? HARD_CODED_PLAYER_NUM : platform::GetSettings().players;
}

bool UseOldFrontend() {
    return FlagFilePresent("UseOldFrontend.txt");
}
bool UseAnyLevel() {
    return FlagFilePresent("UseAnyLevel.txt");
}
