// mkvoice: speaks the game's voice phrases with espeak-ng into WAV files for
// the speech tests: every phrasing of the grammar, the sentences outside it,
// and "squad_voice.wav", the scripted squad run's orders with 1.5 s breaks.
// "voice.txt" lists them: "phrase ID FILE" and "outside FILE" lines.
//
// usage: mkvoice OUTDIR [ESPEAK]
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/SpeechWriter.h"

extern char** environ;

namespace {

// The voice the checks were measured with: espeak-ng's default English voice
// is recognised markedly worse by the US English model.
constexpr const char* kMkvoiceVoice = "en-us+f2";

bool MkvoiceSpeak(const std::string& espeak, const std::string& out, const std::string& text, bool markup) {
    std::vector<std::string> args = {espeak, "-v", kMkvoiceVoice, "-w", out};
    if (markup) args.push_back("-m");
    args.push_back(text);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, espeak.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "mkvoice: cannot run %s\n", espeak.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mkvoice: %s failed on \"%s\"\n", espeak.c_str(), text.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkvoice OUTDIR [ESPEAK]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string espeak = argc > 2 ? argv[2] : "espeak-ng";
    ::mkdir(dir.c_str(), 0777);
    std::string manifest;
    for (const tools::SpeechPhrase& p : tools::SpeechPhrases()) {
        const std::string file = "phrase_" + std::to_string(p.id) + ".wav";
        if (!MkvoiceSpeak(espeak, dir + "/" + file, p.text, false)) return 1;
        manifest += "phrase " + std::to_string(p.id) + " " + file + "\n";
    }
    int n = 0;
    for (const char* s : tools::SpeechOutsideSentences()) {
        const std::string file = "outside_" + std::to_string(n++) + ".wav";
        if (!MkvoiceSpeak(espeak, dir + "/" + file, s, false)) return 1;
        manifest += "outside " + file + "\n";
    }
    const char* squad = "<speak>sniper<break time=\"1500ms\"/>move up<break time=\"1500ms\"/>team"
                        "<break time=\"1500ms\"/>fall in<break time=\"1500ms\"/>breach<break time=\"1500ms\"/>"
                        "freeze<break time=\"1500ms\"/></speak>";
    if (!MkvoiceSpeak(espeak, dir + "/squad_voice.wav", squad, true)) return 1;
    manifest += "squad squad_voice.wav\n";
    // A short recording for the game's repeat run: three commands.
    const char* orders = "<speak>sniper<break time=\"800ms\"/>team<break time=\"800ms\"/>fall in"
                         "<break time=\"800ms\"/></speak>";
    if (!MkvoiceSpeak(espeak, dir + "/voice_orders.wav", orders, true)) return 1;
    manifest += "orders voice_orders.wav\n";
    std::FILE* f = std::fopen((dir + "/voice.txt").c_str(), "w");
    if (!f || std::fputs(manifest.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "mkvoice: cannot write %s/voice.txt\n", dir.c_str());
        return 1;
    }
    return 0;
}
