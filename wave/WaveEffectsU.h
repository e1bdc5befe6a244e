// Effects on a whole waveform of 256 samples (-128 .. 127), in integers:
// the window's Wave > Effects and `morlix-cli effect` run this same code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace effects {

enum class TEffect {
    Invert, Reverse, Normalize, RemoveDc, Smooth, RotateToZero, OctaveUp, Quantize4, Quantize5, Quantize6
};

constexpr TEffect kAll[] = {TEffect::Invert,    TEffect::Reverse,      TEffect::Normalize, TEffect::RemoveDc,
                            TEffect::Smooth,    TEffect::RotateToZero, TEffect::OctaveUp,  TEffect::Quantize4,
                            TEffect::Quantize5, TEffect::Quantize6};

// The command line's name ("invert", "remove-dc", ...), and back.
const char* NameOf(TEffect effect);
std::optional<TEffect> EffectNamed(const std::string& name);

// Replaces `wave` by the effect's result; returns whether any sample changed.
//   invert          -v, limited to -128 .. 127 (-128 becomes 127)
//   reverse         v[255 - i]
//   normalize       round(v * 127 / m), m the largest |v|; nothing when m = 0
//   remove-dc       v - round(mean), limited
//   smooth          round((v[i-1] + 2 v[i] + v[i+1]) / 4), around the ends
//   rotate-to-zero  starts at the first rising zero crossing (v[i-1] < 0 <= v[i]); none: nothing
//   octave-up       v[2i mod 256]
//   quantize4/5/6   SnapToLevel(v, 4 / 5 / 6)
// round() takes halves away from zero.
bool Apply(TEffect effect, std::int16_t* wave);

// The step between the levels of a wave of `bits` bits (1..8) in our range,
// 256 / 2^bits: the levels are -128 + k step, k = 0 .. 2^bits - 1 (4 bits:
// -128, -112, ..., 112), the grid's value lines with snapping on.
int LevelStep(int bits);
// The level a value takes, for the pen with snapping on and for quantize:
// the nearest, the lower one on a tie; a value above the top level takes the
// top level. `value` is first limited to -128 .. 127; `bits` 8 leaves every
// value as it is; any `bits` outside 1..8 means snapping off (only the limit).
int SnapToLevel(int value, int bits);

// The pen's straight line: every sample i from a to b (either way round, both
// ends included) becomes va + round((vb - va) (i - a) / (b - a)); a = b sets vb.
void DrawLine(std::int16_t* wave, int a, int va, int b, int vb);

}  // namespace effects
