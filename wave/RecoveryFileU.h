// The recovery copy's file: what the window needs to go on where it was after
// a crash, a kill or a power cut — the samples, the name the next Save would
// use and the whole undo history. The file carries its length and a CRC-32,
// so that a torn or foreign file is told apart from a copy and never loaded.
#pragma once

#include "wave/WaveHistoryU.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// No history longer than this is ever written, nor read.
constexpr std::size_t kMaxSteps = 100000;
constexpr std::size_t kMaxNameBytes = 4096;
// The largest file a copy can be: anything longer is not one.
constexpr std::size_t kMaxFileBytes = 20 + 4 + kMaxNameBytes + 256 + 12 + 256 + (kMaxSteps + 1) * 256;

struct TState {
    std::array<std::int16_t, 256> wave {};
    std::string saveName;  // UTF-8; empty: the save dialog starts without a name
    TWaveHistory history;
};

// The file's bytes for `wave` (the history's current state), the name and the
// history. A history longer than kMaxSteps keeps its newest steps.
std::vector<std::uint8_t> Encode(const std::int16_t* wave, const std::string& saveName, const TWaveHistory& history);

struct TDecoded {
    std::optional<TState> state;
    std::string why;  // when there is no state: the reason, for the user
};
TDecoded Decode(const std::uint8_t* data, std::size_t size);

}  // namespace recovery
