// mkcard: writes a memory-card folder holding a profile for the tests.
//   mkcard CARDS continue   card 1A, profile 1: "PLAYER1" with 3-01's first
//                           restart point in restart record A
//   mkcard CARDS targets    card 1A, profile 1: "PLAYER1" with the objective
//                           modes' short targets (holds of 30 s, the hill
//                           moving every 60 s, the flag limit 120 s)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/ProfileCardWriter.h"

int main(int argc, char** argv) {
    const bool cont = argc == 3 && std::strcmp(argv[2], "continue") == 0;
    const bool targets = argc == 3 && std::strcmp(argv[2], "targets") == 0;
    if (!cont && !targets) {
        std::fprintf(stderr, "usage: mkcard CARDS continue|targets\n");
        return 2;
    }
    std::string error;
    const Save_Data profile = cont ? tools::ContinueProfile() : tools::ShortTargetsProfile();
    if (!tools::WriteProfileToCard(std::string(argv[1]) + "/1A", 1, profile, error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
