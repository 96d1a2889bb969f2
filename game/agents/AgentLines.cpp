// The agents' line keys: per agent and speech category, the counts the
// radio lists hold, each key our own 32-bit id (0xA6 in the top byte, then
// agent, category and line number), and the sound our text table names for
// each.
#include <cstdio>

#include "game/agents/BrondelAgent.h"

namespace {
// Lines per category 1-24, sniper then tech (category 0 holds no keys).
const int kAgentLineCounts[2][kSpeechCategories] = {
    {0, 2, 3, 3, 1, 2, 2, 4, 1, 1, 6, 1, 2, 3, 5, 1, 1, 0, 3, 0, 0, 1, 1, 1, 1},
    {0, 4, 3, 3, 1, 2, 2, 4, 1, 1, 6, 5, 2, 3, 3, 1, 0, 2, 3, 3, 1, 0, 1, 1, 1},
};
constexpr unsigned int kAgentLineTag = 0xA6000000u;
} // namespace

int AgentLineCount(int agent, int category) {
    if (agent < 0 || agent > 1 || category < 0 || category >= kSpeechCategories) return 0;
    return kAgentLineCounts[agent][category];
}

unsigned int AgentLineKey(int agent, int category, int n) {
    if (n < 0 || n >= AgentLineCount(agent, category)) return 0;
    // Categories 8 and 22 share their one line.
    if (category == SPEECH_LEADER_SPOTTED) category = SPEECH_TARGET_SPOTTED;
    return kAgentLineTag | (static_cast<unsigned int>(agent) << 16) | (static_cast<unsigned int>(category) << 8) |
           static_cast<unsigned int>(n);
}

const char* AgentLineSoundName(unsigned int key) {
    if ((key & 0xFF000000u) != kAgentLineTag) return nullptr;
    const unsigned int agent = (key >> 16) & 0xFF, category = (key >> 8) & 0xFF, n = key & 0xFF;
    if (agent > 1 || category >= static_cast<unsigned int>(kSpeechCategories) ||
        n >= static_cast<unsigned int>(kAgentLineCounts[agent][category]))
        return nullptr;
    static char name[64];
    std::snprintf(name, sizeof name, "Speech\\Agents\\%s%02u_%u.wav", agent == 0 ? "Sniper" : "Tech", category, n);
    return name;
}
