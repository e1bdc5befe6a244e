#include "CliCommon.h"

#include "wave/WaveShapesU.h"

#include <stdexcept>

namespace cli {
namespace {

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"harmonics takes one list, for example \"1:1 3:0.333 5:0.2@90\""};
    std::int16_t wave[256];
    try {
        shapes::FromHarmonics(shapes::ParseHarmonics(a.inputs[0]), wave);
    } catch (const std::invalid_argument& e) {
        throw UsageError{e.what()};
    }
    return SaveWave(SingleOutput(a, {}), wave);
}

}  // namespace

extern const TCommand kHarmonics = {
    "harmonics",
    "harmonics \"K:A[@P] ...\" -o OUT.vrf        a waveform built from harmonics",
    "usage: morlix-cli harmonics \"K:A[@P] K:A[@P] ...\" -o OUT.vrf\n"
    "Builds a waveform from harmonics: K from 1 to 128, amplitude A (0 or more), phase P in degrees\n"
    "(0 when not given). s_i is the sum of A sin(2 pi K i / 256 + P), in the order given, and\n"
    "sample i is 127 s_i / max |s| rounded to the nearest whole number, halves away from zero.\n"
    "Example: \"1:1 3:0.333 5:0.2@90\".\n",
    {"-o"},
    {},
    Run,
};

}  // namespace cli
