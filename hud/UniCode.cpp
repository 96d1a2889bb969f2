// The text manager.
#include "hud/UniCode.h"

#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"

UniCode* pUniCode = nullptr;

namespace {

struct BuiltInText {
    std::uint32_t id;
    const char* text;
};

// The console-requirement messages; the game's other texts come from the
// localised text files.
constexpr BuiltInText kBuiltIn[] = {
    {0x9737b12b, "Controller in port %0 is disconnected. Reconnect it and press the X button to continue."},
    {0x7b2c3ee6, "Too many multitaps are connected. Please connect at most one multitap."},
    {0xa60a6dc4, "The disc tray is open. Please close the disc tray."},
};

// The narrow form of a wide text: characters outside 7-bit ASCII become '?'.
std::string Narrow(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text && out.size() < 256; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

} // namespace

UniCode::UniCode() {}
UniCode::~UniCode() {}

void UniCode::LoadinLevelSpecificText(int, const char* levelName, bool) {
    levelText = levelName ? levelName : "";
}

void UniCode::CleanUp() {
    levelText.clear();
}

void UniCode::SetMargin(int left, int right, int top, int bottom) {
    margin_[0] = left;
    margin_[1] = right;
    margin_[2] = top;
    margin_[3] = bottom;
}

void UniCode::FillinString(int index, const char16_t* text) {
    if (index >= 0 && index < kNumPlaceholders) fill_[index] = Narrow(text);
}

std::string UniCode::Compose(std::uint32_t id) const {
    const char* wording = nullptr;
    for (const BuiltInText& t : kBuiltIn)
        if (t.id == id) wording = t.text;
    std::string out;
    if (!wording) return out;
    for (const char* p = wording; *p; ++p) {
        if (p[0] == '%' && p[1] >= '0' && p[1] < '0' + kNumPlaceholders) {
            out += fill_[p[1] - '0'];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void UniCode::Print(std::uint32_t id, int x, int y, int, float) {
    std::string text = Compose(id);
    for (std::string& f : fill_) f.clear(); // placeholders serve one print
    char line[512];
    std::snprintf(line, sizeof line, "text 0x%08x at (%d, %d): %s", static_cast<unsigned>(id), x, y, text.c_str());
    const std::uint64_t now = platform::VBlankCount();
    auto [it, inserted] = shown_.try_emplace({x, y}, line, now);
    const bool appears = inserted || it->second.first != line || it->second.second + 1 < now;
    it->second = {line, now};
    if (appears) scePrintf("%s\n", line);
}
