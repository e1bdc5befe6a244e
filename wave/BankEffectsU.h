// The effects of Wave > Effects on a range of a bank's frames, each frame as
// the editor's waveform would be.
#pragma once

#include "BankFileU.h"
#include "WaveEffectsU.h"

#include <string>

namespace bank {

// Why frames first .. last cannot be a range of a bank of `count` frames
// ("" when they can).
std::string RangeProblem(int first, int last, int count);

// Applies `effect` to frames first .. last (both included). Returns the
// reason, changing nothing, when RangeProblem gives one; otherwise "", with
// `changed` telling whether any sample changed.
std::string ApplyToRange(TFrames& frames, int first, int last, effects::TEffect effect, bool* changed = nullptr);

}  // namespace bank
