// Formulas. One keystroke's share of the formula unit: the line read again by
// muParser and evaluated for 256 samples, for a sum of harmonics typed by hand
// (the dialog's whole budget, redrawn view and strip included, is 2 ms). And
// the bank window's fill of 256 frames with one expression read once.
#include "wave/FormulaU.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kTyped = "sin(x) + sin(2*x)/2 + sin(3*x)/3 + sin(4*x)/4 + 0.3*tri(5*x + t) * w";

void Formula_Keystroke(benchmark::State& state)
{
    formula::TFormula f;
    std::int16_t wave[formula::kSamples] = {}, out[formula::kSamples];
    for (int i = 0; i < formula::kSamples; ++i) wave[i] = static_cast<std::int16_t>(i - 128);
    for (auto _ : state) {
        if (f.SetExpression(kTyped)) state.SkipWithError("does not parse");
        f.Evaluate(wave, 0, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(Formula_Keystroke)->Unit(benchmark::kMicrosecond);

void Formula_Bank256(benchmark::State& state)
{
    formula::TFormula f;
    if (f.SetExpression(kTyped)) state.SkipWithError("does not parse");
    std::int16_t frames[256][formula::kSamples] = {};
    for (auto _ : state) {
        for (int k = 0; k < 256; ++k) f.Evaluate(frames[k], formula::FrameT(k, 256), frames[k]);
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(Formula_Bank256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
