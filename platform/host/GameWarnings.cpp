// The check of the game's own warning lines against the expected list
// (BRONDELS_WARNINGS).
#include "platform/host/GameWarnings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/host/Settings.h"

namespace platform {
namespace {

struct WarningState {
    std::mutex lock;
    bool armed = false;
    std::vector<ExpectedWarning> expected;
    std::set<std::string> said; // unexpected texts already said on standard error
    std::string consoleLine;    // the console print's unfinished line
    long long unexpected = 0;
};

WarningState& State() {
    static WarningState* state = new WarningState; // never destroyed: lines may come while the program exits
    return *state;
}

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

} // namespace

bool ParseExpectedWarnings(const std::string& text, std::vector<ExpectedWarning>& out, std::string& error) {
    out.clear();
    std::stringstream in(text);
    std::string line;
    int number = 0, entryLine = 0;
    auto reasonMissing = [&] {
        if (out.empty() || !out.back().reason.empty()) return false;
        error = "line " + std::to_string(entryLine) + ": \"" + out.back().pattern + "\" has no reason under it";
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (std::isspace(static_cast<unsigned char>(line[0]))) {
            if (out.empty()) {
                error = "line " + std::to_string(number) + ": a reason with no expected line above it";
                return false;
            }
            out.back().reason += (out.back().reason.empty() ? "" : " ") + trimmed;
            continue;
        }
        if (reasonMissing()) return false;
        out.push_back({line, ""});
        entryLine = number;
    }
    return !reasonMissing();
}

bool IsWarningLine(const std::string& line) {
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("warn") != std::string::npos || lower.find("error") != std::string::npos ||
           lower.find("fail") != std::string::npos || lower.find("is not on the disc") != std::string::npos;
}

bool MatchesWarningPattern(const std::string& pattern, const std::string& line) {
    // Glob with '*' only: greedy matching with one backtrack point.
    size_t p = 0, l = 0, star = std::string::npos, mark = 0;
    while (l < line.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < pattern.size() && pattern[p] == line[l]) {
            ++p;
            ++l;
        } else if (star != std::string::npos) {
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void ArmGameWarnings() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.armed = false;
    s.expected.clear();
    s.said.clear();
    s.consoleLine.clear();
    s.unexpected = 0;
    const Settings& settings = GetSettings();
    if (settings.warningsFile.empty()) return;
    std::ifstream file(settings.warningsFile);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!file) error = "cannot be read";
    if (error.empty()) ParseExpectedWarnings(text.str(), s.expected, error);
    if (!error.empty()) {
        std::fprintf(stderr, "BRONDELS_WARNINGS=%s: %s\n", settings.warningsFile.c_str(), error.c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    s.unexpected = settings.sessionWarnings;
    s.armed = true;
}

bool GameWarningsArmed() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.armed;
}

void NoteGameLine(const std::string& text) {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.armed) return;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!IsWarningLine(line)) continue;
        bool expected = false;
        for (const ExpectedWarning& e : s.expected) expected = expected || MatchesWarningPattern(e.pattern, line);
        if (expected) continue;
        ++s.unexpected;
        if (s.said.insert(line).second) {
            std::fflush(stdout);
            std::fprintf(stderr, "unexpected game warning: %s\n", line.c_str());
            std::fflush(stderr);
        }
    }
}

void NoteConsoleText(const std::string& text) {
    std::string finished;
    {
        WarningState& s = State();
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.armed) return;
        s.consoleLine += text;
        const size_t end = s.consoleLine.rfind('\n');
        if (end == std::string::npos) return;
        std::stringstream lines(s.consoleLine.substr(0, end + 1));
        s.consoleLine.erase(0, end + 1);
        for (std::string line; std::getline(lines, line);) {
            // A screen's text as it appears ("text [0x...] at (x, y): ...")
            // is what the player reads, not a message of the game's.
            bool trace = MatchesWarningPattern("text * at (*, *): *", line) ||
                         MatchesWarningPattern("text at (*, *): *", line);
            for (const char* channel : TraceChannels()) {
                const std::string prefix = std::string(channel) + ": ";
                trace = trace || line.compare(0, prefix.size(), prefix) == 0;
            }
            if (!trace) finished += line + '\n';
        }
    }
    if (!finished.empty()) NoteGameLine(finished);
}

long long UnexpectedGameWarnings() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.unexpected;
}

int GameWarningsExitCode() {
    const long long n = UnexpectedGameWarnings();
    if (n == 0) return 0;
    std::fprintf(stderr, "%lld unexpected game warning line%s (said above); the lines a run may print are in %s\n", n,
                 n == 1 ? "" : "s", GetSettings().warningsFile.c_str());
    std::fflush(stderr);
    return 6;
}

} // namespace platform
