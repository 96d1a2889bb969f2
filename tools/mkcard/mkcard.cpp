// mkcard CARDS [continue|targets] [grenade=K] [name=NAME]: writes memory card
// 1A into the cards folder CARDS (what BRONDELS_CARDS names) holding one
// profile, profile 1:
//   (default)  the reset profile named NAME ("PLAYER1" unless given) whose
//              grenades are of kind K (0 concussion, 1 EMP, 2 smoke, 3 CS gas,
//              4 flash-bang; 4 unless given). A development boot (`-map`)
//              plays with profile 1 of card 1A when the card holds one.
//   continue   "PLAYER1" with 3-01's first restart point in restart record A
//   targets    "PLAYER1" with the objective modes' short targets (holds of
//              30 s, the hill moving every 60 s, the flag limit 120 s)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lib/ProfileCardWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkcard CARDS [continue|targets] [grenade=0-4] [name=NAME]\n");
        return 2;
    }
    int grenade = 4;
    std::string name = "PLAYER1";
    const char* kind = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "continue") == 0 || std::strcmp(argv[i], "targets") == 0) {
            kind = argv[i];
        } else if (std::strncmp(argv[i], "grenade=", 8) == 0) {
            char* end = nullptr;
            const long k = std::strtol(argv[i] + 8, &end, 10);
            if (end == argv[i] + 8 || *end || k < 0 || k > 4) {
                std::fprintf(stderr, "mkcard: grenade kind '%s' is not 0-4\n", argv[i] + 8);
                return 2;
            }
            grenade = static_cast<int>(k);
        } else if (std::strncmp(argv[i], "name=", 5) == 0) {
            name = std::string(argv[i] + 5).substr(0, 8);
        } else {
            std::fprintf(stderr, "mkcard: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    const Save_Data profile = !kind                              ? tools::GrenadeProfile(name.c_str(), grenade)
                              : std::strcmp(kind, "continue") == 0 ? tools::ContinueProfile()
                                                                 : tools::ShortTargetsProfile();
    std::string error;
    if (!tools::WriteProfileCard(argv[1], 0, 0, profile, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    std::printf("card 1A in %s: profile 1 \"%s\"\n", argv[1], kind ? "PLAYER1" : name.c_str());
    return 0;
}
