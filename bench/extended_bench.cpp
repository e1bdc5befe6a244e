// The same work on both extended paths in one run: the x87's long double and
// the portable type. Goals: the portable preview (spline and FFT) within 10
// times the x87's, the portable import of a 10-minute file within 4 times,
// and the exact decision of the bar heights a few microseconds at most on
// either path.
#include "BarHeightsBench.h"
#include "dsp/SoftExtendedU.h"
#include "dsp/SplineU.h"
#include "dsp/fftDetail.h"
#include "dsp/fftU.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

template <typename Ext>
void Preview_SplineAndFFT(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::vector<double> knots(256), y(256), z(257), w(257);
    for (double& k : knots) k = static_cast<double>(static_cast<int>(rng() % 256) - 128) * 256;
    TFFT table;
    std::vector<double> re(TFFT::N + 1), im(TFFT::N + 1), power(TFFT::N / 2 + 1);
    for (auto _ : state) {
        spline_detail::Build<Ext>(knots.data(), 256, y.data(), z.data(), w.data());
        for (int i = 0; i < 1024; ++i) {
            re[static_cast<std::size_t>(i)] =
                static_cast<double>(static_cast<int>(spline_detail::Evaluate<Ext>(y.data(), z.data(), 256, i / 4.0))) / 512;
            im[static_cast<std::size_t>(i)] = 0;
        }
        fft_detail::Transform<Ext>(re.data(), im.data(), table.SinTable(), table.BitRev(), false);
        fft_detail::CalcPower<Ext>(re.data(), im.data(), power.data());
        benchmark::DoNotOptimize(power.data());
    }
}
BENCHMARK(Preview_SplineAndFFT<long double>)->Unit(benchmark::kMicrosecond);
BENCHMARK(Preview_SplineAndFFT<TSoftExtended>)->Unit(benchmark::kMicrosecond);

// The import's numeric work for ten minutes at 44.1 kHz: the spline through
// 26.46 million samples and its 256 points.
template <typename Ext>
void Import_TenMinutes(benchmark::State& state)
{
    const std::size_t n = 26460000;
    std::vector<double> samples(n), y(n), z(n + 1), w(n + 1);
    std::mt19937 rng(2);
    for (double& s : samples) s = static_cast<double>(static_cast<int>(rng() % 65536) - 32768);
    for (auto _ : state) {
        spline_detail::Build<Ext>(samples.data(), static_cast<std::int32_t>(n), y.data(), z.data(), w.data());
        double sum = 0;
        for (int i = 0; i < 256; ++i)
            sum += spline_detail::Evaluate<Ext>(y.data(), z.data(), static_cast<std::int32_t>(n),
                                                static_cast<double>((Ext(static_cast<double>(n)) / Ext(256)) * Ext(i)));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Import_TenMinutes<long double>)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Import_TenMinutes<TSoftExtended>)->Unit(benchmark::kMillisecond)->Iterations(2);

// Each path decided, against its fast path alone as the heights were taken before.
BENCHMARK(bench_bars::BarHeights_64<bench_bars::X87FastOnly>)->Name("BarHeights_64/x87_fast_path_only");
BENCHMARK(bench_bars::BarHeights_64<bars::BarHeight>)->Name("BarHeights_64/x87_decided");
BENCHMARK(bench_bars::BarHeights_64<bench_bars::PortableFastOnly>)->Name("BarHeights_64/portable_fast_path_only");
BENCHMARK(bench_bars::BarHeights_64<bars::PortableBarHeight>)->Name("BarHeights_64/portable_decided");

}  // namespace

BENCHMARK_MAIN();
