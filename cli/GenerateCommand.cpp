/*
 * Runs the generate command. It resolves the shape name through shapes::ShapeNamed and rejects
 * --duty unless the shape is square and --seed unless it is noise. It reads the amplitude, duty
 * and seed with their defaults, fills 256 samples through shapes::Generate and saves them with
 * SaveWave.
 */
#include "CliCommon.h"

#include "wave/WaveShapesU.h"

namespace cli {
namespace {

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"generate takes one SHAPE: sine, triangle, saw, square or noise"};
    const auto shape = shapes::ShapeNamed(a.inputs[0]);
    if (!shape) throw UsageError{"unknown shape " + a.inputs[0] + ": sine, triangle, saw, square or noise"};
    // The shape-specific options are checked before any value is read, so a stray option is a
    // usage error even if its value is in range.
    if (a.options.count("--duty") && *shape != shapes::TShape::Square) throw UsageError{"--duty goes with square"};
    if (a.options.count("--seed") && *shape != shapes::TShape::Noise) throw UsageError{"--seed goes with noise"};
    // Defaults to 127 and is kept within 0..127.
    const int amplitude = Number(a, "--amplitude", 127, 0, 127);
    // The trailing true makes Real return an optional, so a missing --duty becomes 0.5. The value
    // is passed for every shape.
    const double duty = Real(a, "--duty", 0, 1, true).value_or(0.5);
    // Capped at 2147483647 so it fits in int, which Number returns, and converts unchanged to the
    // 32-bit seed. The default is 1.
    const auto seed = static_cast<std::uint32_t>(Number(a, "--seed", 1, 0, 2147483647));
    const fs::path out = SingleOutput(a, {});
    // A fixed array of 256 samples, which Generate fills completely.
    std::int16_t wave[256];
    shapes::Generate(*shape, amplitude, duty, seed, wave);
    return SaveWave(out, wave);
}

}  // namespace

extern const TCommand kGenerate = {
    "generate",
    "generate  SHAPE -o OUT.vrf [--amplitude A]  a sine, triangle, saw, square or noise waveform",
    "usage: morlix-cli generate SHAPE -o OUT.vrf [--amplitude A] [--duty D] [--seed N]\n"
    "Writes a classic shape as a waveform: sample i is A * f(i / 256) rounded to the nearest whole\n"
    "number (halves away from zero), A from 0 to 127 (127 when not given). SHAPE is\n"
    "  sine      sin(2 pi t)\n"
    "  triangle  4t up to 1/4, 2 - 4t up to 3/4, 4t - 4 after\n"
    "  saw       2t below 1/2, 2t - 2 from 1/2 on\n"
    "  square    1 below D, -1 from D on (--duty D, 0 < D < 1, 0.5 when not given)\n"
    "  noise     whole numbers from -A to A, uniform: the 32-bit Mersenne Twister (std::mt19937)\n"
    "            seeded with N (--seed N, 1 when not given), each draw u giving u mod (2A + 1) - A,\n"
    "            draws at or above the largest multiple of 2A + 1 below 2^32 skipped; the same\n"
    "            waveform for the same seed on every machine.\n",
    {"-o", "--amplitude", "--duty", "--seed"},
    {},
    Run,
};

}  // namespace cli
