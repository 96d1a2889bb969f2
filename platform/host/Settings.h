// Host settings: the BRONDELS_* environment variables, read once.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class BootMode { Disc, Host };

struct Settings {
    std::string discDir;   // BRONDELS_DISC: folder behind "cdrom0:"
    std::string hostDir;   // BRONDELS_HOST: folder behind "host0:"
    std::string cardsDir;  // BRONDELS_CARDS: memory-card folder
    std::string padScript; // BRONDELS_PADS: pad script file ("" = one idle pad)
    long long frameLimit = -1; // BRONDELS_FRAMES: stop after this many frames (-1 = never)
    bool trayOpen = false;     // BRONDELS_TRAY=open
    // BRONDELS_PLAYERS=1-4: the players of a deathmatch level started on a
    // development boot (2 unless set).
    int players = 2;
    bool cheats = false;       // BRONDELS_CHEATS=1: the players' developer controls (development boot)
    bool pace = true;          // BRONDELS_PACE=off: frames run flat out instead of at 60 Hz
    std::string audioOut;  // BRONDELS_AUDIO_OUT: WAV file of the sound output ("" = none)
    std::string fxDump;    // BRONDELS_FXDUMP: the particle editor's rebuilt effects ("" = none, "-" = stdout)
    std::string soundLog;  // BRONDELS_SOUNDLOG: the audio library's event log ("" = none, "-" = stdout)
    bool bootForced = false;   // BRONDELS_BOOT given
    BootMode boot = BootMode::Disc;
    std::vector<std::string> trace; // BRONDELS_TRACE: channels printed on tty0
    // BRONDELS_TTY=0,1,2: the console's channels shown (tty0 on standard
    // output, the debug channels tty1 and tty2 on standard error; all off by
    // default, tty0 also shown when a trace channel is asked for).
    bool ttyShown[3] = {false, false, false};
    // BRONDELS_SESSION_FRAMES: frames the run had counted before a hand-off
    // started this program (set by the hand-off itself).
    long long sessionFrames = 0;
    // BRONDELS_WARNINGS: the file of the warning lines a run may print (the
    // tests' runs set it); any other fails the run at its frame limit. ""
    // = nothing checked.
    std::string warningsFile;
    // BRONDELS_WARNINGS_MET: a file each run appends the expected entries it
    // met to, one "LIST:LINE" a line (the tests' runs set it, so a full run
    // of the suite can name an entry no run met). "" = nothing recorded.
    std::string warningsMetFile;
    // BRONDELS_SESSION_WARNINGS: unexpected warning lines the sitting had
    // seen before a hand-off started this program (set by the hand-off).
    long long sessionWarnings = 0;
    // BRONDELS_AUDIO_CONTINUE: set by a hand-off, the sound file the program
    // before wrote; the same BRONDELS_AUDIO_OUT is continued, not restarted.
    std::string audioContinue;
    // BRONDELS_SNAPSHOT=N[,N-M...]: frames whose screen is written as PNG.
    std::vector<std::pair<long long, long long>> snapshotFrames;
    std::string snapshotDir = "snapshots"; // BRONDELS_SNAPSHOT_DIR
    int window = 0;            // BRONDELS_WINDOW: window scale 1-4 (0 = no window)
    // BRONDELS_RESTART=F[:keep]: a test hook raising the level restart (the
    // restart that keeps the map state with ":keep") at frame F (-1 = never).
    long long restartFrame = -1;
    bool restartKeep = false;
    // BRONDELS_DEBUG_SWITCHES=N[,N...]: the world's developer switches (0-9)
    // that are on from the world's construction, as the debug menus would
    // set them.
    std::vector<int> debugSwitches;
    // BRONDELS_RENDER_SWITCHES=N[,N...]: the developer pause menu's render
    // options (0 debug text, 1 trigger boxes, 2 surveillance camera cones,
    // 3 sound regions) that are on from the game's first frame, as that page
    // would set them.
    std::vector<int> renderSwitches;
    // BRONDELS_CUTSCENE=NAME[@F]: a test hook starting the cutscene stream
    // NAME at frame F of the level (-1: its first frame) on a development
    // boot ("" = none).
    std::string cutsceneName;
    long long cutsceneFrame = -1;
    // BRONDELS_GAMETYPE=2-7: the competitive game type a development boot
    // gives a multiplayer ("4x") level; the disc boot ignores it.
    int gameType = 2;
    // BRONDELS_GS_THREADS=N: the GS stand-in's drawing threads, 1-8 (0 when
    // unset: chosen as the game runs; see Entry.cpp).
    int gsThreads = 0;
    // BRONDELS_GSDUMP=FILE[:FIRST-LAST]: a recording of what reaches the GS
    // in frames FIRST-LAST (from 1; without a range, every frame).
    std::string gsDump;
    long long gsDumpFirst = 1, gsDumpLast = -1;
    // BRONDELS_PIXELS=all|read: whether the GS stand-in draws the pixels of
    // a run whose picture nothing reads (all, the default) or only of runs
    // where something does (read: a window, a snapshot, a GS recording or
    // the `gs` trace's pixel counts). With read, the frames after the last
    // snapshot (when snapshots are the only reader) are not drawn either.
    bool pixelsWhenRead = false;
    // The user's configuration folder ($XDG_CONFIG_HOME/brondels, by default
    // ~/.config/brondels): the keyboard mapping and gamecontrollerdb.txt.
    std::string configDir;
    // BRONDELS_INPUT: the keyboard and mouse mapping file (default
    // input.cfg in the configuration folder).
    std::string inputFile;
    // BRONDELS_DEADZONE=0-50: the controllers' stick dead zone in percent.
    int deadZone = 8;
    // BRONDELS_SOUND=on|off: live sound through the sound card (-1 unset:
    // on when a window is open, off otherwise).
    int sound = -1;
    // BRONDELS_CLOCK=YYYY-MM-DDTHH:MM:SS[,12h]: the console clock's local
    // date and time of day, fixed for the whole run, and its time notation
    // (unset: the host's local time, 24-hour notation).
    bool clockFixed = false;
    int clockYear = 2000, clockMonth = 1, clockDay = 1, clockHour = 0, clockMinute = 0, clockSecond = 0;
    bool clockTwelveHour = false;
    // BRONDELS_MIC=off|sdl|sdl:NAME|FILE.wav: what the USB microphone hears
    // (off: silence; sdl: SDL2 capture from the default or the named device;
    // otherwise a WAV file, heard only while the speech kit listens).
    std::string mic = "off";
    // BRONDELS_SPEECH_MODELS: the folder holding the speech kit's acoustic
    // models and phone language model.
    std::string speechModels = "/usr/share/pocketsphinx/model";
    // BRONDELS_FRONTEND=menu=all,start=NAME,completed=NAME: a test hook for
    // the front end. menu=all enables the main menu's entries the demo
    // build disables; start=NAME opens the screen NAME (a screen name such
    // as "LanguageSelectScreen") where the start-up check would open;
    // completed=NAME opens NAME in place of the debriefing.
    bool frontEndMenuAll = false;
    std::string frontEndStart;
    std::string frontEndCompleted;
};

// The front end's screen names that BRONDELS_FRONTEND may name.
const std::vector<const char*>& FrontEndScreenNames();

// Parses "N[,N-M...]" (frame numbers from 1); false when it does not parse.
bool ParseFrameRanges(const std::string& text, std::vector<std::pair<long long, long long>>& out);
// Whether the screen of this frame is to be written.
bool SnapshotWanted(long long frame);

// The settings of this process: read from the environment on first use.
Settings& GetSettings();

// Re-reads the environment (tests change variables and reload). A value that
// does not parse prints a message naming the setting and the value on
// standard error and ends the process with exit code 1.
void ReloadSettings();

// The channels BRONDELS_TRACE may name.
const std::vector<const char*>& TraceChannels();
// True when BRONDELS_TRACE names the channel.
bool TraceOn(const char* channel);
// Reads every setting through the lookup (a variable's value, or null when it
// is not set). False with a message naming the first setting and value that
// did not parse; the settings then hold the defaults for what did not parse.
using EnvLookup = std::function<const char*(const char*)>;
bool ParseSettings(const EnvLookup& lookup, Settings& settings, std::string& error);
// Whether anything reads the run's picture: a window, a snapshot, a GS
// recording or the `gs` trace.
bool PictureRead(const Settings& settings);
// Whether anything reads the picture of a frame after `frame`: as
// PictureRead, but snapshots of frames up to `frame` are already written.
bool PictureReadAfter(const Settings& settings, long long frame);
// Whether live sound goes to the sound card: BRONDELS_SOUND, or by default
// whether a window was asked for.
bool LiveSoundWanted(const Settings& settings);

} // namespace platform
