// A frame of 256 samples from its spectrum, in the extended type, for the
// bank's spectral morph and the wavetable import.
#pragma once

#include "BankFileU.h"
#include "dsp/ExtendedU.h"

#include <array>

namespace frame_spectrum {

constexpr int kN = bank::kFrameSize;
constexpr int kHarmonics = kN / 2 + 1;  // 0 .. 128

using TSpectrum = std::array<TExtended, kHarmonics>;
using TSamples = std::array<TExtended, kN>;

// cos(2 pi m / 256), m = 0 .. 64, from the extended type's own sine and
// cosine: 1 and 0 at the ends exactly.
const std::array<TExtended, kN / 4 + 1>& QuarterCosines();

// x[m] = sum over h = 0 .. 255 of X_h e^(2 pi i h m / 256), with X_h given
// for h = 0 .. 128 (re, im), X_(256-h) their conjugates, and X_0 and X_128
// taken by their real parts: the real frame of that spectrum, by a radix-2
// transform.
void Synthesize(const TSpectrum& re, const TSpectrum& im, TSamples& x);

// Each value rounded to nearest, halves away from zero, and limited to
// -128 .. 127.
bank::TFrame Rounded(const TSamples& x);

}  // namespace frame_spectrum
