// The recovery copy's file: what the window needs to go on where it was after
// a crash, a kill or a power cut — the samples, the name the next Save would
// use and the whole undo history. The file carries its length and a CRC-32,
// so that a torn or foreign file is told apart from a copy and never loaded.
#pragma once

#include "wave/BankDocumentU.h"
#include "wave/WaveHistoryU.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// No history longer than this is ever written, nor read.
constexpr std::size_t kMaxSteps = 100000;
constexpr std::size_t kMaxNameBytes = 4096;
// An open bank keeps its newest steps each way, no more: a full bank is
// 64 KiB a state, and the copy is written at every bank command.
constexpr std::size_t kMaxBankSteps = 16;
constexpr std::size_t kMaxBankStateBytes = 4 + TBankDocument::kMaxFrames * (1 + 256);
// The largest file a copy can be: anything longer is not one.
constexpr std::size_t kMaxFileBytes = 20 + 4 + kMaxNameBytes + 256 + 12 + 256 + (kMaxSteps + 1) * 256 + 4 + 4 +
                                      kMaxNameBytes + 12 + (2 + 2 * kMaxBankSteps) * kMaxBankStateBytes;

// The bank window's bank, while one is open.
struct TBankPart {
    std::string path;  // its file, UTF-8; empty for a bank never saved
    TBankDocument::TState now, clean;
    std::deque<TBankDocument::TState> undo, redo;  // as the document keeps them, oldest first
    int selected = 0;
    bool operator==(const TBankPart&) const = default;
};

struct TState {
    std::array<std::int16_t, 256> wave {};
    std::string saveName;  // UTF-8; empty: the save dialog starts without a name
    TWaveHistory history;
    std::optional<TBankPart> bank;  // none in a copy of the first format
};

// The file's bytes for `wave` (the history's current state), the name, the
// history and the bank, if one is open. A history longer than kMaxSteps
// keeps its newest steps, a bank's its newest kMaxBankSteps each way.
std::vector<std::uint8_t> Encode(const std::int16_t* wave, const std::string& saveName, const TWaveHistory& history,
                                 const TBankPart* bank = nullptr);

struct TDecoded {
    std::optional<TState> state;
    std::string why;  // when there is no state: the reason, for the user
};
TDecoded Decode(const std::uint8_t* data, std::size_t size);

}  // namespace recovery
