// The keyboard and mouse mapping file and the pad it makes.
#include "platform/host/InputConfig.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::input {
namespace {

// Turns mapping text into lookup tables from key numbers to pad buttons and stick pushes, then
// turns the held keys and the mouse's deflection into one pad report. LoadMap takes the text from
// a file or from DefaultMapText and passes it to ParseMap, whose KeyMap is what KeyboardPad reads.
// KeyFromName and KeyName convert between names and a single integer range that holds both
// keyboard keys and mouse buttons. Nothing changeable is kept here between calls, so the caller
// holds the map, the set of held keys and the last mouse deflection, which goes back into
// MouseDeflection on the next frame.
struct Button {
    const char* name;
    int bit;
};
// The pad script's button names and their bits in the report word.
constexpr Button kButtons[] = {
    {"select", 0},   {"l3", 1},  {"r3", 2},        {"start", 3},   {"up", 4},     {"right", 5},
    {"down", 6},     {"left", 7}, {"l2", 8},       {"r2", 9},      {"l1", 10},    {"r1", 11},
    {"triangle", 12}, {"circle", 13}, {"cross", 14}, {"square", 15},
};

constexpr const char* kMouseNames[] = {"Mouse_Left", "Mouse_Middle", "Mouse_Right", "Mouse_X1", "Mouse_X2"};

// The comparison is exact and the table is in lower case, so ParseMap lowers the word before
// asking. The result points into the constant table and stays valid for the whole run; null means
// the word is no button.
const Button* FindButton(const std::string& name) {
    for (const Button& b : kButtons)
        if (name == b.name) return &b;
    return nullptr;
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: a byte above 0x7f can be a negative char, and passing
    // that to tolower is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The control a line binds, for naming keys that press two controls.
std::string ControlName(int bit) {
    for (const Button& b : kButtons)
        if (b.bit == bit) return b.name;
    return "?";
}
// A push is the axis number times two, plus one for the positive direction, so it must lie in 0 to
// 7. Right stick y is axis 3, and its positive push is 3 * 2 + 1 = 7, "rstick y+".
std::string StickPushName(int push) {
    static const char* const kNames[] = {"lstick x-", "lstick x+", "lstick y-", "lstick y+",
                                         "rstick x-", "rstick x+", "rstick y-", "rstick y+"};
    return kNames[push];
}

} // namespace

const std::string& DefaultMapText() {
    static const std::string text =
        "# Keyboard and mouse as the first pad. One control a line:\n"
        "#   BUTTON KEY...                      keys pressing a button\n"
        "#   lstick|rstick x|y KEY-NEG KEY-POS  a stick axis (the first key pushes left or up)\n"
        "#   mouse lstick|rstick|none PIXELS    the stick the mouse turns; motion in a frame for full deflection\n"
        "# Buttons: cross circle square triangle l1 l2 l3 r1 r2 r3 select start up down left right.\n"
        "# Keys are SDL's key names with '_' for a space (Left_Shift); mouse buttons\n"
        "# Mouse_Left Mouse_Middle Mouse_Right Mouse_X1 Mouse_X2. Escape frees the mouse.\n"
        "lstick x A D          # move\n"
        "lstick y W S\n"
        "mouse rstick 20       # look\n"
        "r1 Mouse_Left         # fire\n"
        "r3 Mouse_Right        # zoom\n"
        "cross E R Space       # operate, reload\n"
        "circle V Mouse_Middle # melee\n"
        "square F              # shout\n"
        "triangle Q            # change weapon\n"
        "l1 G                  # grenade (talk in the voice layouts)\n"
        "l2 Left_Shift         # grenade\n"
        "r2 Tab Left_Ctrl      # equipment\n"
        "l3 C                  # crouch\n"
        "select Backspace\n"
        "start Return\n"
        "up 1 Up               # the direction pad: the order menu's slots\n"
        "down 2 Down\n"
        "left 3 Left\n"
        "right 4 Right\n";
    return text;
}

// Mouse names are tried before SDL's, and the index plus one gives SDL's own button number:
// Mouse_Left is 1001, Mouse_X2 is 1005. Escape returns -1 just as an unknown name does, so it can
// never be bound.
int KeyFromName(const std::string& name) {
    for (int i = 0; i < 5; ++i)
        if (Lower(name) == Lower(kMouseNames[i])) return kMouseBase + i + 1;
    std::string spaced = name;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    SDL_Scancode code = SDL_GetScancodeFromName(spaced.c_str());
    if (code == SDL_SCANCODE_UNKNOWN || code == SDL_SCANCODE_ESCAPE) return -1;
    return static_cast<int>(code);
}

std::string KeyName(int key) {
    if (key > kMouseBase && key <= kMouseBase + 5) return kMouseNames[key - kMouseBase - 1];
    std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string QuotedValue(const std::string& value) {
    constexpr std::size_t kShown = 40;
    std::string out;
    // One character goes out for each byte read, so a value of exactly 40 bytes is shown whole and
    // one of 41 is cut and gets the dots. A byte outside printable ASCII becomes '?', so a
    // two-byte UTF-8 letter shows as two of them.
    for (std::size_t i = 0; i < value.size() && out.size() < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (value.size() > kShown) out += "...";
    return "'" + out + "'";
}

KeyMap ParseMap(const std::string& text, std::string& messages) {
    KeyMap map;
    std::map<std::string, int> controlLine; // control -> the line that bound it
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // A file that is not a mapping at all (binary, or megabytes of one
    // word) would say the same thing thousands of times: the first messages
    // are kept and the rest counted.
    int said = 0;
    auto say = [&](const std::string& message) {
        // The count goes on past the limit because the closing line needs it: 25 messages leave 20
        // in the text and "5 more messages not shown".
        if (++said <= kMaxMapMessages) messages += message + "\n";
    };
    auto bad = [&](const std::string& why) { say("line " + std::to_string(number) + ": " + why + " (skipped)"); };
    auto badKey = [&](const std::string& name) {
        std::string spaced = name;
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        // KeyFromName gives -1 both for Escape and for an unknown name, so the name is looked up
        // again here to tell the user which it was.
        if (SDL_GetScancodeFromName(spaced.c_str()) == SDL_SCANCODE_ESCAPE)
            bad("key " + QuotedValue(name) + " is reserved: Escape frees the mouse");
        else
            bad("unknown key " + QuotedValue(name));
    };
    // A later line for a control replaces the earlier one.
    auto unbindButton = [&](int bit) {
        // A key that loses its last button stays in the map with a zero mask, which presses
        // nothing and adds no name to the double-binding check below.
        for (auto& [key, bits] : map.buttons) bits = static_cast<std::uint16_t>(bits & ~(1u << bit));
    };
    auto unbindPush = [&](int push) {
        for (auto& [key, pushes] : map.sticks) pushes.erase(std::remove(pushes.begin(), pushes.end(), push), pushes.end());
    };
    while (std::getline(lines, line)) {
        ++number;
        // The comment is cut before the words are split, so '#' can't be part of a key name.
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string verb = Lower(w[0]);
        if (verb == "mouse") {
            if (w.size() != 3) {
                bad("'mouse' takes a stick (lstick, rstick or none) and the pixels for full deflection");
                continue;
            }
            const std::string stick = Lower(w[1]);
            char* end = nullptr;
            double pixels = std::strtod(w[2].c_str(), &end);
            // The end pointer must have reached the terminator, so "20px" is refused. The range is
            // written as a negated test so that NaN, which fails every comparison, is refused too.
            if ((stick != "lstick" && stick != "rstick" && stick != "none") || *end != '\0' || !(pixels >= 1 && pixels <= 10000)) {
                bad("'mouse' takes a stick (lstick, rstick or none) and the pixels for full deflection (1 to 10000)");
                continue;
            }
            map.mouseStick = stick == "lstick" ? 0 : stick == "rstick" ? 1 : -1;
            map.mousePixels = pixels;
            continue;
        }
        if (verb == "lstick" || verb == "rstick") {
            const std::string axis = w.size() > 1 ? Lower(w[1]) : "";
            if (w.size() != 4 || (axis != "x" && axis != "y")) {
                bad("'" + verb + "' takes an axis (x or y) and two keys");
                continue;
            }
            int neg = KeyFromName(w[2]), pos = KeyFromName(w[3]);
            if (neg < 0 || pos < 0) {
                badKey(neg < 0 ? w[2] : w[3]);
                continue;
            }
            // Axes are numbered left x 0, left y 1, right x 2, right y 3. For "rstick y" this
            // gives 3, so the two keys get pushes 6 and 7.
            const int a = (verb == "rstick" ? 2 : 0) + (axis == "y" ? 1 : 0);
            // Both directions are released before either is bound, so a later line replaces the
            // axis as a whole. This comes after the key check: a refused line leaves the earlier
            // binding in place.
            unbindPush(a * 2);
            unbindPush(a * 2 + 1);
            map.sticks[neg].push_back(a * 2);
            map.sticks[pos].push_back(a * 2 + 1);
            controlLine[verb + " " + axis] = number;
            continue;
        }
        const Button* b = FindButton(verb);
        if (!b) {
            bad("unknown control " + QuotedValue(w[0]));
            continue;
        }
        if (w.size() < 2) {
            bad("'" + verb + "' needs at least one key");
            continue;
        }
        std::vector<int> keys;
        std::string unknown;
        // All the keys are resolved before the map is touched, so one bad name drops the whole
        // line and keeps the button's earlier keys. Only the first bad name is reported.
        for (std::size_t i = 1; i < w.size(); ++i) {
            int k = KeyFromName(w[i]);
            if (k < 0 && unknown.empty()) unknown = w[i];
            keys.push_back(k);
        }
        if (!unknown.empty()) {
            badKey(unknown);
            continue;
        }
        unbindButton(b->bit);
        // The bit is added with OR because the key may already press other buttons; a new key
        // starts from a zero mask.
        for (int k : keys) map.buttons[k] = static_cast<std::uint16_t>(map.buttons[k] | (1u << b->bit));
        controlLine[verb] = number;
    }
    // A key that presses two controls presses both; say so once for each.
    std::set<int> keys;
    // Collecting the keys of both tables in a set reports a key once even when it presses a button
    // and also pushes a stick.
    for (const auto& [k, bits] : map.buttons) keys.insert(k);
    for (const auto& [k, pushes] : map.sticks) keys.insert(k);
    for (int k : keys) {
        std::vector<std::string> names;
        auto it = map.buttons.find(k);
        if (it != map.buttons.end())
            for (int bit = 0; bit < 16; ++bit)
                if (it->second & (1u << bit)) names.push_back(ControlName(bit));
        auto st = map.sticks.find(k);
        if (st != map.sticks.end())
            for (int push : st->second) names.push_back(StickPushName(push));
        if (names.size() < 2) continue;
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : " and ") + n;
        say("key " + KeyName(k) + " presses " + list + " (both kept)");
    }
    if (said > kMaxMapMessages) messages += std::to_string(said - kMaxMapMessages) + " more messages not shown\n";
    return map;
}

KeyMap LoadMap(const std::string& path) {
    std::error_code ec;
    std::string text;
    std::string messages;
    if (!std::filesystem::exists(path, ec)) {
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        std::ofstream out(path);
        out << DefaultMapText();
        // Closing before the test below flushes the buffer, so a write that fails only at that
        // point, as on a full disk, is still reported.
        out.close();
        if (out)
            std::fprintf(stderr, "%s: written with the default keyboard and mouse controls\n", path.c_str());
        else
            std::fprintf(stderr, "%s: cannot write the default controls there; using them\n", path.c_str());
        text = DefaultMapText();
    } else {
        std::ifstream in(path);
        // Opening a directory as a stream can succeed on Linux, so it is checked for separately.
        if (!in || std::filesystem::is_directory(path, ec)) {
            std::fprintf(stderr, "%s: cannot read the controls; using the defaults\n", path.c_str());
            text = DefaultMapText();
        } else {
            std::ostringstream all;
            // An empty file is accepted as it is: no key is bound, and the mouse keeps KeyMap's
            // initial right stick and 20 pixels.
            all << in.rdbuf();
            text = all.str();
        }
    }
    KeyMap map = ParseMap(text, messages);
    std::istringstream lines(messages);
    for (std::string m; std::getline(lines, m);) std::fprintf(stderr, "%s: %s\n", path.c_str(), m.c_str());
    return map;
}

// The caller passes back the last result as previous. With 20 pixels, a motion of 10 gives 0.5;
// motionless frames then give 0.25, 0.125 and so on down to 1/256, and the eighth gives exactly 0.
// The divisor must not be zero, which ParseMap ensures by accepting 1 to 10000.
double MouseDeflection(double previous, double motion, double pixels) {
    if (motion != 0) return std::clamp(motion / pixels, -1.0, 1.0);
    double d = previous * 0.5;
    return std::fabs(d) < 1.0 / 256 ? 0.0 : d;
}

std::uint8_t DeflectionByte(double d) {
    d = std::clamp(d, -1.0, 1.0);
    // The two sides scale differently because the centre is 128: 1 gives 128 + 127 = 255 and -1
    // gives 128 - 128 = 0. One factor of 128 for both would make full right 256, which wraps to 0
    // in a byte.
    long v = d >= 0 ? 128 + std::lround(d * 127) : 128 + std::lround(d * 128);
    return static_cast<std::uint8_t>(v);
}

pads::LivePad KeyboardPad(const KeyMap& map, const std::set<int>& down, const std::array<double, 2>& mouse) {
    pads::LivePad pad;
    pad.present = true;
    pad.pressures.fill(255);
    std::array<double, 4> axes{};
    // These are flags, not counts, so two held keys bound to the same push deflect the stick no
    // further than one.
    std::array<int, 8> pushes{};
    for (int k : down) {
        auto b = map.buttons.find(k);
        if (b != map.buttons.end()) pad.held = static_cast<std::uint16_t>(pad.held | b->second);
        auto s = map.sticks.find(k);
        if (s != map.sticks.end())
            for (int p : s->second) pushes[static_cast<std::size_t>(p)] = 1;
    }
    // Opposite pushes held together cancel: 1 - 1 leaves the axis at rest.
    for (std::size_t a = 0; a < 4; ++a) axes[a] = pushes[a * 2 + 1] - pushes[a * 2];
    if (map.mouseStick >= 0) {
        // The larger push of the keys and the mouse on each axis.
        for (std::size_t i = 0; i < 2; ++i) {
            double& axis = axes[static_cast<std::size_t>(map.mouseStick) * 2 + i];
            // On equal size the keys win, so a fully pushed key can't be overridden by the mouse.
            // When opposite keys cancel to 0, any mouse deflection takes the axis.
            if (std::fabs(mouse[i]) > std::fabs(axis)) axis = mouse[i];
        }
    }
    for (std::size_t a = 0; a < 4; ++a) pad.sticks[a] = DeflectionByte(axes[a]);
    return pad;
}

} // namespace platform::input
