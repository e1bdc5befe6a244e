// Recovery copies for tests: one left behind by a window that is gone, with
// a history made of the waves given, oldest first.
#pragma once

#include "wave/RecoveryCopyU.h"

#include <chrono>
#include <string>
#include <vector>

struct TLeftCopy {
    std::string path;
    std::vector<std::vector<std::int16_t>> waves;  // every state after the clean one of zeros
};

inline TLeftCopy LeaveCopy(const std::string& folder, std::vector<std::vector<std::int16_t>> waves,
                           const std::string& saveName = {})
{
    const std::int16_t zeros[256] = {};
    TRecoveryCopy copy(folder, zeros);
    for (const auto& w : waves) copy.Record(w.data());
    if (!saveName.empty()) copy.SetSaveName(saveName);
    copy.Flush(std::chrono::seconds(5));
    return {copy.Path(), std::move(waves)};
}

inline std::vector<std::int16_t> WaveOf(int sample0, int sample255 = 0)
{
    std::vector<std::int16_t> w(256, 0);
    w[0] = static_cast<std::int16_t>(sample0);
    w[255] = static_cast<std::int16_t>(sample255);
    return w;
}
