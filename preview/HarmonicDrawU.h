// Shaping the waveform by its harmonics, as the spectrum strip shows them:
// the heights a preview would draw, and a waveform whose preview shows the
// heights asked for, with every other harmonic's magnitude and every phase
// kept as far as 256 samples of 8 bits allow.
#pragma once

#include "dsp/SplineU.h"
#include "dsp/fftU.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace harmonic_draw {

constexpr int kBars = 64;
constexpr int kTop = 94;  // the highest bar a sound can have
using THeights = std::array<int, kBars>;

// What the strip's status panel and the command line say when a bar asked to
// grow stopped short because the samples had no room left.
constexpr const char* kNoRoomText = "これ以上大きくできません（振幅に余裕がありません）";

// The 64 bar heights of `wave`'s preview: spline, FFT and heights as the
// preview computes them, without sound or export file.
THeights Heights(TSpline& spline, TFFT& fft, const std::int16_t* wave);

// Sets harmonic k (1 .. 64) to height h (0 .. 94), or removes it (no
// height), for every entry of `asked`, and rounds the new period to the 256
// samples that keep the asked heights closest. A harmonic the strip shows
// keeps its phase; one below the bottom row or within the rounding's reach
// takes the phase that fits with the smallest peak. Where the samples would
// leave -128 .. 127, the change goes only as far as they fit (`limited` when
// a bar asked to grow falls short for it): clipping would move every other
// harmonic. No bar asked to grow ends lower than it was. Returns the heights
// it gives.
struct TResult {
    THeights heights {};
    bool limited = false;
};
TResult Set(TSpline& spline, TFFT& fft, std::int16_t* wave, const std::map<int, std::optional<int>>& asked);

}  // namespace harmonic_draw
