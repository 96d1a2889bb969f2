// The check of the game's own warning lines against the expected list
// (BRONDELS_WARNINGS).
#include "platform/host/GameWarnings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // While false, NoteGameLine, NoteConsoleText and NoteFormatted return without looking at their
    // text.
    bool armed = false;
    std::vector<ExpectedWarning> expected;
    // This limits only the messages; repeats still raise the unexpected count.
    std::set<std::string> said; // unexpected texts already said on standard error
    std::set<int> met;          // the entries (by line) this process has recorded as met
    std::string listFile;       // the list's file, as the met records name it
    std::string metFile;        // BRONDELS_WARNINGS_MET, or ""
    std::string consoleLine;    // the console print's unfinished line
    std::string level;          // the level the world runs (SetWarningLevel)
    long long unexpected = 0;
};

WarningState& State() {
    static WarningState* state = new WarningState; // never destroyed: lines may come while the program exits
    return *state;
}

// The list's blanks are spaces and tabs only, as tests/expected_warnings_met.sh
// reads them: any other character (a form feed, a vertical tab) is part of
// a line's text.
bool ListBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && ListBlank(s[a])) ++a;
    while (b > a && ListBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Appends "LIST:LINE" to the met file in one write (O_APPEND: the runs of a
// suite write side by side), close-on-exec.
void RecordMet(const WarningState& s, int line) {
    const int fd = ::open(s.metFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A failure is only reported and the run goes on. The caller has already put the entry into
    // met, so this process does not try it again.
    if (fd < 0) {
        std::fprintf(stderr, "BRONDELS_WARNINGS_MET=%s: cannot be written: %s\n", s.metFile.c_str(),
                     std::strerror(errno));
        return;
    }
    const std::string record = s.listFile + ":" + std::to_string(line) + "\n";
    if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
        std::fprintf(stderr, "BRONDELS_WARNINGS_MET=%s: cannot be written: %s\n", s.metFile.c_str(),
                     std::strerror(errno));
    ::close(fd);
}

} // namespace

// An unindented line opens an entry and the indented lines below it are its reason. The newest
// entry sits in out with an empty reason until one arrives; the next entry or the end of the text
// checks that it did. On false, error names the line and out may hold the entries read so far.
bool ParseExpectedWarnings(const std::string& text, std::vector<ExpectedWarning>& out, std::string& error) {
    out.clear();
    std::stringstream in(text);
    std::string line;
    int number = 0;
    // Looking at the last entry is enough, since no entry is added before the one above it has
    // passed this check.
    auto reasonMissing = [&] {
        if (out.empty() || !out.back().reason.empty()) return false;
        error = "line " + std::to_string(out.back().line) + ": \"" + out.back().pattern + "\" has no reason under it";
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trimmed(line);
        // A blank line does not close an entry: an indented line after it still adds to the reason
        // above.
        if (trimmed.empty()) continue;
        // An indented line is a reason, whatever it starts with.
        if (ListBlank(line[0])) {
            if (out.empty()) {
                error = "line " + std::to_string(number) + ": a reason with no expected line above it";
                return false;
            }
            // Reasons over several lines are joined with single spaces.
            out.back().reason += (out.back().reason.empty() ? "" : " ") + trimmed;
            continue;
        }
        if (trimmed[0] == '#') continue;
        if (reasonMissing()) return false;
        // A pattern of only '*'s and blanks would excuse every line: the
        // check would hear nothing.
        if (trimmed.find_first_not_of("* \t") == std::string::npos) {
            error = "line " + std::to_string(number) + ": \"" + line +
                    "\" matches every line; an entry names the line it excuses";
            return false;
        }
        // The pattern is the line as written, not the trimmed one, so trailing blanks count in the
        // match.
        ExpectedWarning entry{line, "", number, ""};
        const std::string scope = "on level ";
        // "on level 1-01: foo*" has its colon at 13, so the level is the 4 characters from 9,
        // "1-01", and the pattern starts at 15, "foo*". A line with this opening is never taken as
        // a plain pattern; if the level or the pattern is missing, the list is refused.
        if (line.compare(0, scope.size(), scope) == 0) {
            const size_t colon = line.find(": ", scope.size());
            const std::string pattern = colon == std::string::npos ? "" : line.substr(colon + 2);
            entry.level = colon == std::string::npos ? "" : line.substr(scope.size(), colon - scope.size());
            if (entry.level.empty() || entry.level.find_first_of(" \t") != std::string::npos ||
                pattern.find_first_not_of("* \t") == std::string::npos) {
                error = "line " + std::to_string(number) + ": \"" + line +
                        "\" names no level and line (\"on level NAME: LINE\")";
                return false;
            }
            entry.pattern = pattern;
        }
        out.push_back(entry);
    }
    return !reasonMissing();
}

// The words are looked for anywhere in a lower-case copy, so "Warning" and "FAILED" both count. A
// word added here must be in lower case to be found.
bool IsWarningLine(const std::string& line) {
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("warn") != std::string::npos || lower.find("error") != std::string::npos ||
           lower.find("fail") != std::string::npos || lower.find("is not on the disc") != std::string::npos;
}

// The pattern must cover the whole line and case counts; a '*' may also stand for nothing.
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
            // On a mismatch the latest '*' takes one more character and matching resumes after it.
            // For "a*bc" against "abbc", 'c' fails on the second 'b', so l goes back to 2 and "bc"
            // then matches to the end.
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Everything a former call left is cleared first, so this can be called again. The check is armed
// only once the whole list has been read; an unreadable or malformed list ends the program with
// exit code 1 instead of running unchecked.
void ArmGameWarnings() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.armed = false;
    s.expected.clear();
    s.said.clear();
    s.met.clear();
    s.consoleLine.clear();
    s.unexpected = 0;
    s.level.clear();
    const Settings& settings = GetSettings();
    if (settings.warningsFile.empty()) return;
    std::ifstream file(settings.warningsFile);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!file) error = "cannot be read";
    // The result is judged by error alone, so each failing path of the parser must set it.
    if (error.empty()) ParseExpectedWarnings(text.str(), s.expected, error);
    if (!error.empty()) {
        std::fprintf(stderr, "BRONDELS_WARNINGS=%s: %s\n", settings.warningsFile.c_str(), error.c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    // The count starts from the session's value, so warnings already counted there still make the
    // exit code 6.
    s.unexpected = settings.sessionWarnings;
    s.listFile = settings.warningsFile;
    s.metFile = settings.warningsMetFile;
    s.armed = true;
}

// The level affects only lines noted from now on. ArmGameWarnings clears it, so it has to be set
// after arming.
void SetWarningLevel(const std::string& level) {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.level = level;
}

bool GameWarningsArmed() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.armed;
}

// Each line of text is handled by itself. Lines of kind Text are checked only when they read like
// a warning; lines of another kind are all checked, whatever their words.
void NoteGameLine(const std::string& text, LineKind kind) {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.armed) return;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || (kind == LineKind::Text && !IsWarningLine(line))) continue;
        const ExpectedWarning* expected = nullptr;
        // The first fitting entry in list order wins, so when two entries fit a line only the
        // upper one is recorded as met. An entry without a level applies on all levels.
        for (const ExpectedWarning& e : s.expected)
            if (!expected && (e.level.empty() || e.level == s.level) && MatchesWarningPattern(e.pattern, line))
                expected = &e;
        if (expected) {
            if (!s.metFile.empty() && s.met.insert(expected->line).second) RecordMet(s, expected->line);
            continue;
        }
        // A line that comes three times adds 3 to the count but is said once.
        ++s.unexpected;
        if (s.said.insert(line).second) {
            // Flushing standard output first keeps the message behind the game's earlier output
            // when both go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "unexpected game warning: %s\n", line.c_str());
            std::fflush(stderr);
        }
    }
}

// Pieces are collected until a newline ends them: "Warn" and then "ing: x\nnext" gives the one
// line "Warning: x" to check, and "next" waits for its own newline.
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
            // A line that opens with a trace channel's name and ": " is left out too; otherwise a
            // trace that mentions an error would count as a warning.
            for (const char* channel : TraceChannels()) {
                const std::string prefix = std::string(channel) + ": ";
                trace = trace || line.compare(0, prefix.size(), prefix) == 0;
            }
            if (!trace) finished += line + '\n';
        }
    }
    // This call stays outside the block above because NoteGameLine takes the same lock, which a
    // thread cannot take twice.
    if (!finished.empty()) NoteGameLine(finished);
}

void NoteFormatted(LineKind kind, NoteAs as, const char* fmt, va_list args) {
    // Checked first so that an unarmed run does not pay for the formatting.
    if (!GameWarningsArmed()) return;
    // Text beyond 4095 characters is cut off and not checked.
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    // Only Text sent in pieces waits for its newline; the rest is taken at once, so each such call
    // has to bring whole lines.
    if (as == NoteAs::ConsolePieces && kind == LineKind::Text)
        NoteConsoleText(buffer);
    else
        NoteGameLine(buffer, kind);
}

long long UnexpectedGameWarnings() {
    WarningState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.unexpected;
}

// The frame limit's exit passes this on as the process's exit code. An unarmed run counts nothing
// and so gives 0; 6 stays distinct from the 1 of a bad list.
int GameWarningsExitCode() {
    const long long n = UnexpectedGameWarnings();
    if (n == 0) return 0;
    std::fprintf(stderr, "%lld unexpected game warning line%s (said above); the lines a run may print are in %s\n", n,
                 n == 1 ? "" : "s", GetSettings().warningsFile.c_str());
    std::fflush(stderr);
    return 6;
}

} // namespace platform
