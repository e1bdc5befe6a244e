/*
 * Builds a waveform from harmonics in one of two ways. Without --from, shapes::ParseHarmonics
 * turns "K:A[@P]" text into a list that FromHarmonics renders into 256 samples. With --from,
 * HeightsAsked reads "K:hH" targets, and harmonic_draw::Set changes a loaded VRF so that the
 * spectrum strip would show those bar heights. Both paths end in SaveWave.
 */
#include "CliCommon.h"

#include "preview/HarmonicDrawU.h"
#include "wave/WaveShapesU.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace cli {
namespace {

// "K:hH ...": bar heights for harmonics 1 .. 64, as the strip draws them.
std::map<int, std::optional<int>> HeightsAsked(const std::string& list)
{
    // Keyed by harmonic, so a repeated K keeps its last height, and the targets reach Set in
    // ascending K.
    std::map<int, std::optional<int>> asked;
    std::istringstream in(list);
    for (std::string part; in >> part;) {
        int k = 0, h = 0;
        char colon = 0, letter = 0, rest = 0;
        std::istringstream p(part);
        // "3:h40" reads as k 3, ':', 'h', h 40. "3:h40x" leaves a character for rest and is
        // rejected. "3:h-1" fails the h >= 0 check. The limits are harmonic_draw::kBars and kTop.
        if (!(p >> k >> colon >> letter >> h) || colon != ':' || letter != 'h' || (p >> rest) || k < 1 ||
            k > harmonic_draw::kBars || h < 0 || h > harmonic_draw::kTop)
            throw UsageError{"\"" + part + "\": with --from write K:hH, K from 1 to 64 and H from 0 to 94"};
        asked[k] = h;
    }
    // Reached when the list is empty or all whitespace.
    if (asked.empty()) throw UsageError{"no harmonic given"};
    return asked;
}

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"harmonics takes one list, for example \"1:1 3:0.333 5:0.2@90\""};
    if (a.options.count("--from")) {
        // The list is parsed before the file is loaded, so a bad list is a usage error even when
        // the file is missing.
        const auto asked = HeightsAsked(a.inputs[0]);
        const auto in = LoadVrf(a.options.at("--from"));
        if (!in) return kRefused;
        std::int16_t wave[256];
        // Copied into a plain array because Set works on the 256 samples in place.
        std::copy(in->begin(), in->end(), wave);
        TSpline spline;
        auto fft = std::make_unique<TFFT>();
        // A "limited" result means a requested height did not fit in 8 bits. The wave is still
        // saved, with a warning.
        if (harmonic_draw::Set(spline, *fft, wave, asked).limited) Warn(harmonic_draw::kNoRoomText);
        // The output is resolved knowing the --from path.
        return SaveWave(SingleOutput(a, {a.options.at("--from")}), wave);
    }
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
    "       morlix-cli harmonics --from IN.vrf \"K:hH ...\" -o OUT.vrf\n"
    "Builds a waveform from harmonics: K from 1 to 128, amplitude A (0 or more), phase P in degrees\n"
    "(0 when not given). s_i is the sum of A sin(2 pi K i / 256 + P), in the order given, and\n"
    "sample i is 127 s_i / max |s| rounded to the nearest whole number, halves away from zero.\n"
    "Example: \"1:1 3:0.333 5:0.2@90\".\n"
    "With --from, each K:hH sets harmonic K (1 to 64) of IN.vrf to bar height H (0 to 94) as the\n"
    "window's spectrum strip draws it, every other harmonic and the phase of every harmonic the\n"
    "strip shows kept as far as 8 bits allow; one too weak to show takes the phase that fits with\n"
    "the smallest peak. A height too loud for 8 bits goes as far as the samples fit, and standard\n"
    "error says so.\n",
    {"-o", "--from"},
    {},
    Run,
};

}  // namespace cli
