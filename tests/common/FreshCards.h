// A fresh, empty memory-card folder for a boot under test (BRONDELS_CARDS),
// so no run reads or writes the user's own cards or another test's.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/host/Settings.h"

inline std::string FreshCardsFolder() {
    std::string base = std::string(BRONDELS_TEST_TMP) + "/cards";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = base + "/run_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : base;
}

// Points the settings at a fresh card folder.
inline void UseFreshCards() { platform::GetSettings().cardsDir = FreshCardsFolder(); }
