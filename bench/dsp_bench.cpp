// The preview's numeric work, with FFTW and GSL on the same work as anchors.
#include "BarHeightsBench.h"
#include "dsp/SplineU.h"
#include "dsp/fftU.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <gsl/gsl_spline.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The 256 knots come from a fixed seed, so every run and both spline benchmarks see the same data;
// each value is an integer from -128 to 127 times 256, so the knots span -32768 to 32512.
std::vector<double> PreviewKnots()
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> s(-128, 127);
    std::vector<double> y(256);
    for (double& v : y) v = s(rng) * 256.0;
    return y;
}

// Deterministic input: a slow sine of amplitude 20000 plus a step of 0 to 600 from (i % 7) * 100,
// so no value exceeds 20600 in size.
std::vector<double> LongSignal(int n)
{
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = 20000 * std::sin(i * 0.01) + (i % 7) * 100;
    return y;
}

void Spline_Preview256x1024(benchmark::State& state)
{
    const auto y = PreviewKnots();
    TSpline s;
    for (auto _ : state) {
        // Rebuilt in every iteration, so the time covers the set-up as well as the 1024
        // evaluations.
        s.SetPoints(y.data(), 255);
        double acc = 0;
        // Steps of a quarter give four points per knot interval, from 0 to 255.75; summing into
        // acc and passing it to DoNotOptimize keeps the evaluations from being dropped.
        for (int i = 0; i < 1024; ++i) acc += s.Interpolate(i / 4.0);
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(Spline_Preview256x1024);

void GSL_NaturalSpline256x1024(benchmark::State& state)
{
    const auto y = PreviewKnots();
    std::vector<double> x(256);
    // The abscissae are the knot indices 0 to 255, so GSL interpolates over the same positions as
    // TSpline.
    for (int k = 0; k < 256; ++k) x[static_cast<std::size_t>(k)] = k;
    // Allocation happens once, outside the timed loop, so only init and evaluation are measured.
    gsl_interp* interp = gsl_interp_alloc(gsl_interp_cspline, 256);
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    for (auto _ : state) {
        // Recomputing the coefficients each iteration matches TSpline's SetPoints inside its loop.
        gsl_interp_init(interp, x.data(), y.data(), 256);
        double sum = 0;
        // GSL does not extrapolate: the last three points stop at the end.
        for (int i = 0; i < 1024; ++i) sum += gsl_interp_eval(interp, x.data(), y.data(), std::min(i / 4.0, 255.0), acc);
        benchmark::DoNotOptimize(sum);
    }
    gsl_interp_accel_free(acc);
    gsl_interp_free(interp);
}
BENCHMARK(GSL_NaturalSpline256x1024);

void Spline_SetPoints(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto y = LongSignal(n);
    TSpline s;
    for (auto _ : state) {
        s.SetPoints(y.data(), n - 1);
        benchmark::DoNotOptimize(s.SecondDerivs()[n / 2]);
    }
    // With the three arguments 10000, 100000 and 1000000, this lets the library fit the O(n)
    // curve.
    state.SetComplexityN(n);
}
BENCHMARK(Spline_SetPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN);

void GSL_SplineInit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto y = LongSignal(n);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) x[static_cast<std::size_t>(k)] = k;
    gsl_interp* interp = gsl_interp_alloc(gsl_interp_cspline, static_cast<std::size_t>(n));
    for (auto _ : state) {
        gsl_interp_init(interp, x.data(), y.data(), static_cast<std::size_t>(n));
        // Keeps the coefficients written by gsl_interp_init from being treated as unused.
        benchmark::ClobberMemory();
    }
    gsl_interp_free(interp);
}
// A single size, the largest of Spline_SetPoints, for comparison at that size.
BENCHMARK(GSL_SplineInit)->Arg(1000000);

void FFT_ForwardAndPower(benchmark::State& state)
{
    auto fft = std::make_unique<TFFT>();
    const auto y = PreviewKnots();
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            // Each knot is repeated for four samples, and dividing by 512 brings the input into
            // -64 to 63.5 (for example -32768 / 512 = -64).
            fft->Re[i] = y[static_cast<std::size_t>(i / 4)] / 512;
            // Re and Im are refilled each iteration, so every transform starts from the same
            // input.
            fft->Im[i] = 0;
        }
        fft->Transform(false);
        fft->CalcPower();
        benchmark::DoNotOptimize(fft->Power[1]);
    }
}
BENCHMARK(FFT_ForwardAndPower);

void FFTW_Forward1024(benchmark::State& state)
{
    fftw_complex* in = fftw_alloc_complex(1024);
    fftw_complex* out = fftw_alloc_complex(1024);
    // FFTW_MEASURE may overwrite in and out while planning, so the input is written only after the
    // plan exists.
    fftw_plan plan = fftw_plan_dft_1d(1024, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const auto y = PreviewKnots();
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            // The same input as FFT_ForwardAndPower, but no power spectrum follows.
            in[i][0] = y[static_cast<std::size_t>(i / 4)] / 512;
            in[i][1] = 0;
        }
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(FFTW_Forward1024);

// The preview's 64 heights in this build, against the fast path alone as
// they were taken before.
BENCHMARK(bench_bars::BarHeights_64<bench_bars::FastOnly>)->Name("BarHeights_64/fast_path_only");
BENCHMARK(bench_bars::BarHeights_64<bars::BarHeight>)->Name("BarHeights_64/decided");

}  // namespace
