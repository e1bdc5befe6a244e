// Effects on a whole waveform of 256 samples (-128 .. 127), in integers:
// the window's Wave > Effects and `morlix-cli effect` run this same code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace effects {

enum class TEffect { Invert, Reverse, Normalize, RemoveDc, Smooth, RotateToZero, OctaveUp };

constexpr TEffect kAll[] = {TEffect::Invert, TEffect::Reverse, TEffect::Normalize, TEffect::RemoveDc,
                            TEffect::Smooth, TEffect::RotateToZero, TEffect::OctaveUp};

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
// round() takes halves away from zero.
bool Apply(TEffect effect, std::int16_t* wave);

// The pen's straight line: every sample i from a to b (either way round, both
// ends included) becomes va + round((vb - va) (i - a) / (b - a)); a = b sets vb.
void DrawLine(std::int16_t* wave, int a, int va, int b, int vb);

}  // namespace effects
