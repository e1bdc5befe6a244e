/*
 * Prints, for each of spectrumview::kBars harmonics of the previewed sound, its number, its FFT
 * power and its bar height. The output is tab-separated, or CSV with a header when --csv is given.
 */
#include "CliCommon.h"

#include "preview/SpectrumViewU.h"
#include "dsp/fftU.h"

#include <charconv>

namespace cli {
namespace {

// to_chars without a format gives the shortest text that reads back to the same double. For
// example, 0.1 prints as "0.1", not 0.1000000000000000055.
std::string Shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"spectrum takes one IN.vrf"};
    const auto wave = LoadVrf(a.inputs[0]);
    if (!wave) return kRefused;
    const auto p = Preview(*wave);
    auto fft = std::make_unique<TFFT>();
    // Analyse fills fft->Power, which the loop below reads.
    spectrumview::Analyse(*fft, p->sound);
    const bool csv = a.flags.count("--csv");
    if (csv) std::puts("harmonic,power,height");
    for (int i = 0; i < spectrumview::kBars; ++i) {
        // Bin i + 1 is harmonic i + 1, so bin 0 is not printed.
        const double power = fft->Power[i + 1];
        std::printf(csv ? "%d,%s,%d\n" : "%d\t%s\t%d\n", i + 1, Shortest(power).c_str(), spectrumview::BarHeight(power));
    }
    return kOk;
}

}  // namespace

extern const TCommand kSpectrum = {
    "spectrum",
    "spectrum  IN.vrf [--csv]                    harmonic, power and bar height of harmonics 1..64",
    "usage: morlix-cli spectrum IN.vrf [--csv]\n"
    "Prints harmonic number, power and bar height for harmonics 1..64 of the previewed sound.\n",
    {},
    {"--csv"},
    Run,
};

}  // namespace cli
