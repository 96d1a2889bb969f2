// Host settings: the BRONDELS_* environment variables, read once.
//
// Every value is parsed strictly: a value that does not parse stops the
// program before start-up with a message naming the setting and the value,
// so a typo never turns into a silent default (an endless run, say).
#include "platform/host/Settings.h"
#include "platform/host/SquadHooks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

#ifndef BRONDELS_DEFAULT_DISC
#define BRONDELS_DEFAULT_DISC "demo/disc"
#endif
#ifndef BRONDELS_DEFAULT_HOST
#define BRONDELS_DEFAULT_HOST "demo/host"
#endif

namespace platform {
namespace {

// One pass over the environment: each setting's value, with the first value
// that did not parse kept for the message.
class Reader {
public:
    explicit Reader(const EnvLookup& lookup) : lookup_(lookup) {}

    // FILE[:FIRST-LAST]: a file name and an optional range of frames; a
    // colon not followed by a range belongs to the name.
    void FileAndFrames(const char* name, std::string& file, long long& first, long long& last) {
        std::string v = Raw(name);
        if (v.empty()) return;
        const std::size_t colon = v.rfind(':');
        std::vector<std::pair<long long, long long>> range;
        if (colon != std::string::npos && colon + 1 < v.size() &&
            v.find_first_not_of("0123456789-", colon + 1) == std::string::npos) {
            if (colon == 0 || !ParseFrameRanges(v.substr(colon + 1), range) || range.size() != 1) {
                Fail(name, v, "a file name, optionally followed by ':' and frames FIRST-LAST");
                return;
            }
            first = range[0].first;
            last = range[0].second;
            file = v.substr(0, colon);
            return;
        }
        file = v;
    }

    // YYYY-MM-DDTHH:MM:SS[,12h]: a fixed local date and time of day (years
    // 2000-2099, the console clock's range), optionally in 12-hour notation.
    void FixedClock(const char* name, Settings& s) {
        const std::string v = Raw(name);
        if (v.empty()) return;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
        bool digits = v.size() >= 19;
        for (int i = 0; digits && i < 19; ++i)
            if (i != 4 && i != 7 && i != 10 && i != 13 && i != 16) digits = v[i] >= '0' && v[i] <= '9';
        const bool parsed = digits && std::sscanf(v.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi,
                                                          &se, &used) == 6 && used == 19;
        const std::string rest = parsed ? v.substr(19) : std::string();
        static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        if (!parsed || (!rest.empty() && rest != ",12h") || y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 ||
            d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 || se > 59) {
            Fail(name, v, "YYYY-MM-DDTHH:MM:SS with years 2000-2099, optionally followed by ',12h'");
            return;
        }
        s.clockFixed = true;
        s.clockYear = y;
        s.clockMonth = mo;
        s.clockDay = d;
        s.clockHour = h;
        s.clockMinute = mi;
        s.clockSecond = se;
        s.clockTwelveHour = rest == ",12h";
    }

    // The value of a setting, or "" when it is not set.
    std::string Raw(const char* name) const {
        const char* v = lookup_(name);
        return v ? std::string(v) : std::string();
    }

    // A folder or file name: any text; empty or unset gives the fallback.
    std::string Text(const char* name, const char* fallback) const {
        std::string v = Raw(name);
        return v.empty() ? std::string(fallback) : v;
    }

    // A whole decimal number from 0 to the largest long long.
    void Count(const char* name, long long& out) {
        std::string v = Raw(name);
        if (v.empty()) return;
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(v.c_str(), &end, 10);
        bool digitsOnly = v.find_first_not_of("0123456789") == std::string::npos;
        if (!digitsOnly || errno == ERANGE || !end || *end != '\0' || n < 0) {
            Fail(name, v, "a whole number of 0 or more");
            return;
        }
        out = n;
    }

    // A whole number from lo to hi (BRONDELS_DEADZONE).
    void Range(const char* name, int lo, int hi, int& out) {
        std::string v = Raw(name);
        if (v.empty()) return;
        bool digitsOnly = v.size() <= 3 && v.find_first_not_of("0123456789") == std::string::npos;
        int n = digitsOnly ? std::atoi(v.c_str()) : -1;
        if (n < lo || n > hi) {
            Fail(name, v, ("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str());
            return;
        }
        out = n;
    }

    // A frame number with an optional ":keep" after it (BRONDELS_RESTART).
    void FrameAndKeep(const char* name, long long& frame, bool& keep) {
        std::string v = Raw(name);
        if (v.empty()) return;
        const size_t colon = v.find(':');
        const std::string number = v.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : v.substr(colon);
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(number.c_str(), &end, 10);
        bool digitsOnly = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
        if (!digitsOnly || errno == ERANGE || (!rest.empty() && rest != ":keep")) {
            Fail(name, v, "a frame number, optionally followed by ':keep'");
            return;
        }
        frame = n;
        keep = !rest.empty();
    }

    // Numbers from 0 to `max`, comma-separated.
    void SmallNumbers(const char* name, int max, std::vector<int>& out) {
        for (const std::string& item : List(name)) {
            if (item.size() > 2 || item.find_first_not_of("0123456789") != std::string::npos ||
                std::atoi(item.c_str()) > max) {
                Fail(name, Raw(name), "numbers from 0 to " + std::to_string(max) + " separated by commas");
                out.clear();
                return;
            }
            out.push_back(std::atoi(item.c_str()));
        }
    }

    // F[:V0,V1,...]: a frame number, then at most `most` integers (decimal or
    // 0x hex), at least `least` of them.
    void FrameAndWords(const char* name, long long& frame, std::vector<int>& words, std::size_t least,
                       std::size_t most) {
        const std::string v = Raw(name);
        if (v.empty()) return;
        const std::size_t colon = v.find(':');
        const std::string head = v.substr(0, colon);
        std::vector<int> out;
        bool ok = !head.empty() && head.find_first_not_of("0123456789") == std::string::npos && head.size() < 12;
        if (ok && colon != std::string::npos) {
            std::string rest = v.substr(colon + 1);
            std::size_t pos = 0;
            while (ok) {
                const std::size_t comma = rest.find(',', pos);
                const std::string item = rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                errno = 0;
                char* end = nullptr;
                const long long n = item.empty() ? 0 : std::strtoll(item.c_str(), &end, 0);
                ok = !item.empty() && end && *end == '\0' && errno != ERANGE && n >= INT_MIN && n <= INT_MAX;
                if (ok) out.push_back(static_cast<int>(n));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
        if (!ok || out.size() < least || out.size() > most) {
            const std::string count = least == most ? (most == 1 ? "one number" : std::to_string(most) + " comma-separated numbers")
                                      : least == 0    ? "at most " + std::to_string(most) + " comma-separated numbers"
                                                      : std::to_string(least) + " to " + std::to_string(most) +
                                                            " comma-separated numbers";
            Fail(name, v, std::string("a frame number, ") + (least == 0 ? "optionally " : "") + "followed by ':' and " + count);
            return;
        }
        frame = std::strtoll(head.c_str(), nullptr, 10);
        words = out;
    }

    // A name with an optional "@F" frame number after it (BRONDELS_CUTSCENE).
    void NameAtFrame(const char* name, std::string& text, long long& frame) {
        std::string v = Raw(name);
        if (v.empty()) return;
        const size_t at = v.find('@');
        const std::string number = at == std::string::npos ? "" : v.substr(at + 1);
        errno = 0;
        char* end = nullptr;
        const long long n = number.empty() ? -1 : std::strtoll(number.c_str(), &end, 10);
        const bool digitsOnly = number.find_first_not_of("0123456789") == std::string::npos;
        if (at == 0 || (at != std::string::npos && number.empty()) || !digitsOnly || errno == ERANGE) {
            Fail(name, v, "a stream name, optionally followed by '@' and a frame number");
            return;
        }
        text = v.substr(0, at);
        frame = n;
    }

    // One of a list of words: the index of the word given, or -1 when unset.
    int Word(const char* name, std::initializer_list<const char*> words) {
        std::string v = Raw(name);
        if (v.empty()) return -1;
        int i = 0;
        std::string expected;
        for (const char* w : words) {
            if (v == w) return i;
            expected += expected.empty() ? "" : " or ";
            expected += std::string("'") + w + "'";
            ++i;
        }
        Fail(name, v, expected.c_str());
        return -1;
    }

    // A comma-separated list of names; empty items are skipped.
    std::vector<std::string> List(const char* name) const {
        std::vector<std::string> out;
        std::string v = Raw(name);
        for (size_t at = 0; at <= v.size();) {
            size_t comma = v.find(',', at);
            if (comma == std::string::npos) comma = v.size();
            if (comma > at) out.push_back(v.substr(at, comma - at));
            at = comma + 1;
        }
        return out;
    }

    // A comma-separated list of names each of which is one of `known`.
    std::vector<std::string> KnownList(const char* name, const std::vector<const char*>& known) {
        std::vector<std::string> out = List(name);
        for (const std::string& item : out) {
            bool found = false;
            for (const char* k : known) found = found || item == k;
            if (found) continue;
            std::string expected = "a comma-separated list of";
            for (const char* k : known) expected += std::string(" '") + k + "'";
            Fail(name, Raw(name), expected.c_str());
            return {};
        }
        return out;
    }

    // Frames N and ranges N-M, comma-separated (frames count from 1).
    void Frames(const char* name, std::vector<std::pair<long long, long long>>& out) {
        std::string v = Raw(name);
        if (v.empty()) return;
        if (!ParseFrameRanges(v, out)) Fail(name, v, "frames N or ranges N-M, separated by commas");
    }

    // BRONDELS_FRONTEND: comma-separated "menu=all", "start=NAME",
    // "completed=NAME", each at most once, NAME a front-end screen name.
    void FrontEndHook(const char* name, Settings& s) {
        const std::string v = Raw(name);
        if (v.empty()) return;
        const char* expected =
            "a comma-separated list of 'menu=all', 'start=NAME' and 'completed=NAME' (NAME a front-end screen "
            "such as TitlePageScreen), each at most once";
        bool menu = false, start = false, completed = false;
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = v.find(',', at);
            const std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            const std::size_t eq = item.find('=');
            const std::string key = eq == std::string::npos ? item : item.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
            bool known = false;
            for (const char* n : FrontEndScreenNames()) known = known || value == n;
            if (key == "menu" && value == "all" && !menu) {
                menu = true;
                s.frontEndMenuAll = true;
            } else if (key == "start" && known && !start) {
                start = true;
                s.frontEndStart = value;
            } else if (key == "completed" && known && !completed) {
                completed = true;
                s.frontEndCompleted = value;
            } else {
                Fail(name, v, expected);
                s.frontEndMenuAll = false;
                s.frontEndStart.clear();
                s.frontEndCompleted.clear();
                return;
            }
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void Fail(const char* name, const std::string& value, const std::string& expected) {
        if (!error_.empty()) return;
        error_ = std::string(name) + "=" + value + ": not a valid value (expected " + expected + ")";
    }

    const EnvLookup& lookup_;
    std::string error_;
};

// The folder holding the running program; default folders given relative
// to it follow the build folder wherever it is.
std::string ProgramFolder() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    buffer[n] = '\0';
    std::string path(buffer);
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".") : path.substr(0, slash);
}

std::string FromProgramFolder(const char* relative) {
    return relative[0] == '/' ? std::string(relative) : ProgramFolder() + "/" + relative;
}

// Memory cards are the user's own: $XDG_DATA_HOME/brondels/cards, by default
// ~/.local/share/brondels/cards.
std::string DefaultCardsFolder(const EnvLookup& lookup) {
    const char* data = lookup("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/brondels/cards";
    const char* home = lookup("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/brondels/cards";
}

// The user's configuration: $XDG_CONFIG_HOME/brondels, by default
// ~/.config/brondels.
std::string DefaultConfigFolder(const EnvLookup& lookup) {
    const char* config = lookup("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/brondels";
    const char* home = lookup("HOME");
    return std::string(home && *home ? home : ".") + "/.config/brondels";
}

Settings Read() {
    Settings s;
    std::string error;
    if (!ParseSettings([](const char* name) { return static_cast<const char*>(std::getenv(name)); }, s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return s;
}

Settings& Storage() {
    static Settings settings = Read();
    return settings;
}

} // namespace

bool ParseSettings(const EnvLookup& lookup, Settings& s, std::string& error) {
    Reader r(lookup);
    s = Settings();
    s.discDir = r.Text("BRONDELS_DISC", FromProgramFolder(BRONDELS_DEFAULT_DISC).c_str());
    s.hostDir = r.Text("BRONDELS_HOST", FromProgramFolder(BRONDELS_DEFAULT_HOST).c_str());
    s.cardsDir = r.Text("BRONDELS_CARDS", DefaultCardsFolder(lookup).c_str());
    s.padScript = r.Text("BRONDELS_PADS", "");
    r.Count("BRONDELS_FRAMES", s.frameLimit);
    s.trayOpen = r.Word("BRONDELS_TRAY", {"closed", "open"}) == 1;
    if (const int players = r.Word("BRONDELS_PLAYERS", {"1", "2", "3", "4"}); players >= 0) s.players = players + 1;
    s.cheats = r.Word("BRONDELS_CHEATS", {"0", "1"}) == 1;
    s.pace = r.Word("BRONDELS_PACE", {"on", "off"}) != 1;
    int boot = r.Word("BRONDELS_BOOT", {"disc", "host"});
    if (boot >= 0) {
        s.bootForced = true;
        s.boot = boot == 0 ? BootMode::Disc : BootMode::Host;
    }
    s.audioOut = r.Text("BRONDELS_AUDIO_OUT", "");
    s.soundLog = r.Text("BRONDELS_SOUNDLOG", "");
    s.fxDump = r.Text("BRONDELS_FXDUMP", "");
    s.trace = r.KnownList("BRONDELS_TRACE", TraceChannels());
    for (const std::string& tty : r.KnownList("BRONDELS_TTY", {"0", "1", "2"})) s.ttyShown[tty[0] - '0'] = true;
    s.window = r.Word("BRONDELS_WINDOW", {"1", "2", "3", "4"}) + 1;
    r.Frames("BRONDELS_SNAPSHOT", s.snapshotFrames);
    s.snapshotDir = r.Text("BRONDELS_SNAPSHOT_DIR", "snapshots");
    r.Count("BRONDELS_SESSION_FRAMES", s.sessionFrames);
    s.warningsFile = r.Text("BRONDELS_WARNINGS", "");
    s.warningsMetFile = r.Text("BRONDELS_WARNINGS_MET", "");
    r.Count("BRONDELS_SESSION_WARNINGS", s.sessionWarnings);
    s.audioContinue = r.Text("BRONDELS_AUDIO_CONTINUE", "");
    r.FrameAndKeep("BRONDELS_RESTART", s.restartFrame, s.restartKeep);
    r.SmallNumbers("BRONDELS_DEBUG_SWITCHES", 9, s.debugSwitches);
    r.SmallNumbers("BRONDELS_RENDER_SWITCHES", 3, s.renderSwitches);
    r.NameAtFrame("BRONDELS_CUTSCENE", s.cutsceneName, s.cutsceneFrame);
    r.Range("BRONDELS_GAMETYPE", 2, 7, s.gameType);
    SquadHooks hooks;
    r.FrameAndWords("BRONDELS_AREA_PROMPT", hooks.areaPromptFrame, hooks.areaPromptCommands, 0, 4);
    std::vector<int> liftEntity;
    r.FrameAndWords("BRONDELS_LIFT_REQUEST", hooks.liftRequestFrame, liftEntity, 1, 1);
    if (!liftEntity.empty()) hooks.liftRequestEntity = liftEntity[0];
    GetSquadHooks() = hooks;
    r.FileAndFrames("BRONDELS_GSDUMP", s.gsDump, s.gsDumpFirst, s.gsDumpLast);
    r.FixedClock("BRONDELS_CLOCK", s);
    s.gsThreads = r.Word("BRONDELS_GS_THREADS", {"1", "2", "3", "4", "5", "6", "7", "8"}) + 1;
    s.pixelsWhenRead = r.Word("BRONDELS_PIXELS", {"all", "read"}) == 1;
    s.configDir = DefaultConfigFolder(lookup);
    s.inputFile = r.Text("BRONDELS_INPUT", (s.configDir + "/input.cfg").c_str());
    r.Range("BRONDELS_DEADZONE", 0, 50, s.deadZone);
    s.sound = r.Word("BRONDELS_SOUND", {"off", "on"});
    s.mic = r.Text("BRONDELS_MIC", "off");
    if (s.mic.empty()) s.mic = "off";
    s.speechModels = r.Text("BRONDELS_SPEECH_MODELS", "/usr/share/pocketsphinx/model");
    r.FrontEndHook("BRONDELS_FRONTEND", s);
    error = r.error();
    return r.ok();
}

// The trace channels, one row each (the README's BRONDELS_TRACE line lists
// them): a name that is not here stops the program at start-up.
const std::vector<const char*>& TraceChannels() {
    static const std::vector<const char*> channels = {
        "anim",     // skeleton template loads, animation controllers, triggers
        "dbg",      // every line of the game's own print (DbgPrint), which the console's build kept silent
        "clips",    // each clip name asked of a model's skeleton template (or of a model without one), once, and whether the disc lacks it
        "frontend", // screens made and left, card statuses, loads, saves, formats, the hand-off; main-menu entries, missions chosen, the continue answer, briefing slides and speeches, equipment, match set-up, options changed or undone, the cheat; progress, results, medals, upgrades
        "world",    // level starts, resets and quits, map entities, info nodes, flags
        "shake",    // the pads' vibration amounts
        "qib",      // package requests, loads, removals
        "render",   // the video libraries' lines where no window opened; renderer start-up status, map loads and resets, lights, visible cells
        "ai",       // controller, brains, NPCs
        "gs",       // one line per frame: primitives, pixels by path, time
        "input",    // controllers found, placed, pulled or ignored; the keyboard mapping read
        "sound",    // the live sound device opened or lost (the libraries' lines where none opened); underruns of its queue; the output turned mono or stereo
        "audio",    // the sound module: bound, initialised, sound memory, downloads, master volume, reverb, refused records; resources registered and unregistered, forms refused, presets selected
        "text",     // text tables loaded and cleaned, each printed text when it appears or changes
        "hud",      // dialogs added and removed, stacks cleared or set, effects made, graphics not found; player HUDs built and what their widgets show
        "mission",  // door states and requests, airlock answers, charge steps, lift states
        "voice",    // the microphone's libraries' lines where it did not open; speech kit calls, results, notifications; voice commands accepted or ignored, the active set, icon flashes
        "player",   // players made, falling, footsteps, death, bodies, shots, damage, effects, aim, controls, cameras
        "agents",   // assembly, orders, actions, re-anchors, positions, paths, lines, damage, scripts, maps
        "props",    // bullet impacts, gun shots, modes, drops and landings, shooter series, grenade effects, shells, glow sticks; blasts, pulses, flashes, gas spheres, collision blocks, light fittings; particle bursts built, refused, finished; sound sources, region sources, flag-event gate, reverb sets, music tracks
        "effects",  // the effect registry opened with its counts, mismatched values left at their defaults; effect files read or not, the cache cleared, loads, spawns, fire-and-forget effects finished, placed effects started, suspended, continued, finished; the particle editor opened, shown, hidden, its cursor line, rebuilt, closed
        "squad",    // the squad leader: assembly, aim context and slots, menus, orders sent or refused, reports, door and lift states, fire mode, camera focus
        "flow",     // the game made and deleted, machines built, state changes, questions, world requests, level names, restart records, hints
    };
    return channels;
}

const std::vector<const char*>& FrontEndScreenNames() {
    // In the front end's screen order (its screen numbers 0-30).
    static const std::vector<const char*> names = {
        "GameSelectScreen",        "ProfileSelect_1PScreen",   "ProfileSelect_2PScreen",
        "ProfileSelect_4PScreen",  "TitlePageScreen",          "OptionsScreen",
        "CreditsScreen",           "ControllerSetupScreen",    "ControllerModeScreen",
        "TvSoundScreen",           "PlayerProfileScreen",      "PlayerStatisticsScreen",
        "MedalsAwardsScreen",      "SelectMissionScreen",      "MissionBriefingScreen",
        "WeaponUpgradeScreen",     "LoadingScreen",            "CentreScreenScreen",
        "EquipmentSelectScreen",   "LanguageSelectScreen",     "GameTypeScreen",
        "SelectMapScreen",         "GameOptionsScreen",        "Player2EquipmentSelectScreen",
        "DebriefingScreen",        "GiveMedalScreen",          "PlayerOptionsScreen",
        "ExtrasScreen",            "VoiceRecognitionScreen",   "LogosScreen",
        "XBOX_LIVEScreen",
    };
    return names;
}

Settings& GetSettings() { return Storage(); }

SquadHooks& GetSquadHooks() {
    static SquadHooks hooks;
    return hooks;
}

bool LiveSoundWanted(const Settings& s) { return s.sound < 0 ? s.window > 0 : s.sound == 1; }

namespace {
// Readers of every frame's picture: a window, a GS recording, the `gs` trace.
bool EveryPictureRead(const Settings& s) {
    bool gsTrace = false;
    for (const std::string& c : s.trace) gsTrace = gsTrace || c == "gs";
    return s.window > 0 || !s.gsDump.empty() || gsTrace;
}
} // namespace

bool PictureRead(const Settings& s) { return EveryPictureRead(s) || !s.snapshotFrames.empty(); }

bool PictureReadAfter(const Settings& s, long long frame) {
    if (EveryPictureRead(s)) return true;
    for (const auto& range : s.snapshotFrames)
        if (range.second > frame) return true;
    return false;
}

void ReloadSettings() { Storage() = Read(); }

bool TraceOn(const char* channel) {
    if (!channel) return false;
    for (const std::string& c : Storage().trace)
        if (c == channel) return true;
    return false;
}

bool ParseFrameRanges(const std::string& text, std::vector<std::pair<long long, long long>>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::size_t dash = item.find('-');
        auto number = [](const std::string& t, long long& v) {
            if (t.empty() || t.size() > 15) return false;
            for (char c : t)
                if (c < '0' || c > '9') return false;
            v = std::atoll(t.c_str());
            return v >= 1;
        };
        long long a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!number(item, a)) return false;
            b = a;
        } else if (!number(item.substr(0, dash), a) || !number(item.substr(dash + 1), b) || b < a) {
            return false;
        }
        out.emplace_back(a, b);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !out.empty();
}

bool SnapshotWanted(long long frame) {
    for (const auto& [a, b] : GetSettings().snapshotFrames)
        if (frame >= a && frame <= b) return true;
    return false;
}

} // namespace platform
