// The 64 bar heights of a preview, from the powers of real spectra, for the
// benchmarks that compare ways of taking them.
#pragma once

#include "dsp/BarHeightU.h"
#include "dsp/SplineU.h"
#include "dsp/fftU.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace bench_bars {

inline std::vector<double> PreviewPowers()
{
    std::mt19937 rng(3);
    std::vector<double> powers;
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    for (int n = 0; n < 16; ++n) {
        double knots[256];
        for (double& k : knots) k = static_cast<double>(static_cast<int>(rng() % 256) - 128) * 256;
        spline.SetPoints(knots, 255);
        for (int i = 0; i < 1024; ++i) {
            fft->Re[i] = static_cast<double>(static_cast<int>(spline.Interpolate(i / 4.0))) / 512;
            fft->Im[i] = 0;
        }
        fft->Transform(false);
        fft->CalcPower();
        powers.insert(powers.end(), fft->Power + 1, fft->Power + 65);
    }
    return powers;
}

template <int (*Height)(double)>
void BarHeights_64(benchmark::State& state)
{
    const auto powers = PreviewPowers();
    std::size_t at = 0;
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < 64; ++i) sum += Height(powers[at + static_cast<std::size_t>(i)]);
        at = (at + 64) % powers.size();
        benchmark::DoNotOptimize(sum);
    }
}

// The heights as they were taken before: the fast path alone.
inline int PortableFastOnly(double p) { return p > 0 ? bars::TruncatedToInt(bars::PortableHeightValue(p)) : 0; }
#ifdef MORLIX_EXTENDED_IS_SOFT
inline int FastOnly(double p) { return PortableFastOnly(p); }
#else
inline int X87FastOnly(double p) { return p > 0 ? bars::TruncatedToInt(bars::X87HeightValue(p)) : 0; }
inline int FastOnly(double p) { return X87FastOnly(p); }
#endif

}  // namespace bench_bars
