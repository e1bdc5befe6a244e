// Every test program that makes windows keeps their recovery copies in a
// state folder of its own, and their settings (the view's grid and snap, the
// formulas) in a settings folder of its own, both removed at its end, so
// that nothing of one test reaches another or the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline void UsePrivateStateHome()
{
    static std::string home;
    std::string pattern = (std::filesystem::temp_directory_path() / "morlix-state-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    home = pattern;
    ::setenv("XDG_STATE_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    });
}
