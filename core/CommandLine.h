// The development command line: splitting a line into arguments, matching
// them against a table of options, and the game's own options.
#pragma once

#include <map>
#include <string>
#include <vector>

class MainLoop;
class BrondelsWorld;

// The argument list and the cursor of the parse.
class CommandLine {
public:
    static constexpr int kMaxArgumentLength = 255;

    CommandLine() {}
    ~CommandLine() { clear(); }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Appends the arguments of the line (null adds nothing). Returns false
    // when an argument is longer than kMaxArgumentLength: that argument is
    // refused and the line is marked bad.
    bool add_line(const char* line);
    void clear();
    bool done() const { return cursor >= count(); }
    int count() const { return static_cast<int>(args.size()); }
    const char* at(int i) const { return args[i].c_str(); }
    // The argument at the cursor, null at the end of the list.
    const char* current() const { return done() ? nullptr : args[cursor].c_str(); }
    // Set once an argument was refused for its length.
    bool refused() const { return refusedArgument; }

    int cursor = 0;

private:
    std::vector<std::string> args;
    bool refusedArgument = false;
};

class CommandLineParser {
public:
    class Option {
    public:
        Option(const char* name, bool positional, bool repeatable)
            : name(name), seen(false), positional(positional), repeatable(repeatable) {}
        virtual ~Option() {}
        // Reads the argument at the cursor, applies it and, on success, moves
        // the cursor past what it used.
        virtual bool parse(CommandLine* line) = 0;

        const char* name;
        bool seen;
        bool positional;
        bool repeatable;
    };

    class Switch : public Option {
    public:
        Switch(const char* name, bool* target, bool toggle, bool value)
            : Option(name, false, false), target(target), toggle(toggle), value(value) {}
        bool parse(CommandLine* line) override;

    private:
        bool* target;
        bool toggle;
        bool value;
    };

    class String : public Option {
    public:
        String(const char* name, bool positional, char* target, int capacity)
            : Option(name, positional, false), target(target), capacity(capacity) {}
        bool parse(CommandLine* line) override;
        virtual bool validate(const char* argument) {
            (void)argument;
            return true;
        }

    private:
        char* target;
        int capacity;
    };

    CommandLineParser(Option** table, int count) : table(table), count(count) {}
    virtual ~CommandLineParser() {}

    // One full pass over the line; true on success.
    bool parse(CommandLine* line);
    // "Error parsing command line: " and the message, to the game print.
    static void report_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

protected:
    Option** table;
    int count;
};

// "worldvariable": name=value sets a world variable (once the world exists)
// and records it in the parser's variable map.
class WorldVariable : public CommandLineParser::Option {
public:
    WorldVariable(BrondelsWorld** world, std::map<std::string, std::string>* variables)
        : Option("worldvariable", true, true), world(world), variables(variables) {}
    bool parse(CommandLine* line) override;

private:
    BrondelsWorld** world;
    std::map<std::string, std::string>* variables;
};

// "level": two numbers below 256 joined by '-'; checked, not kept.
class LevelNumber : public CommandLineParser::Option {
public:
    LevelNumber() : Option("level", true, true) {}
    bool parse(CommandLine* line) override;
};

// "preview": preview start-up.
class CmdPreview : public CommandLineParser::Option {
public:
    explicit CmdPreview(bool* target) : Option("preview", false, false), target(target) {}
    bool parse(CommandLine* line) override;

private:
    bool* target;
};

class BrondelsCommandLineParser : public CommandLineParser {
public:
    static constexpr int kMaxOptions = 256;

    explicit BrondelsCommandLineParser(MainLoop* mainLoop);
    // One full pass; sets g_NeedSingleFileAccess and g_StartupMethod.
    virtual bool Parse();

    bool previewFlag = false;
    bool cacheOnlyFlag = false;
    std::map<std::string, std::string> variables;
    CommandLine commandLine;

private:
    WorldVariable worldVariableOption;
    String mapOption;
    CmdPreview previewOption;
    Switch cacheOnlyOption;
    LevelNumber levelOption;
    Option* options[kMaxOptions];
};

extern BrondelsCommandLineParser* command_line_parser;

// Builds the parser, sets g_StartupMethod and runs the first pass. True on
// failure.
// The command line's options for --help and for a line that does not parse.
const char* CommandLineUsage();
bool InitCommandLine(const char* line, MainLoop* mainLoop);
// The second pass, once the world exists: world variables reach the world.
// On success the parser is destroyed and "no_glow" is set to 1.
bool CommandLineSecondPass();
