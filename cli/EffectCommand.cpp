/*
 * Implements the effect command. The first input names an effect and the rest are VRF files, each
 * loaded, changed in place by effects::Apply and encoded into one TAtomicBatch. All outputs are
 * chosen and checked before any file is read. A refused input is reported and skipped while the
 * others go on, and CommitBatch writes the batch at the end and folds its failures into the exit
 * status.
 */
#include "CliCommon.h"

#include "wave/VrfFileU.h"
#include "wave/WaveEffectsU.h"

namespace cli {
namespace {

// Every effect's name, joined with ", ", for the usage messages.
std::string Names()
{
    std::string names;
    for (effects::TEffect e : effects::kAll) names += (names.empty() ? "" : ", ") + std::string(effects::NameOf(e));
    return names;
}

int Run(const Args& a)
{
    if (a.inputs.empty()) throw UsageError{"effect takes a NAME (" + Names() + ") and IN.vrf..."};
    const auto effect = effects::EffectNamed(a.inputs[0]);
    if (!effect) throw UsageError{"unknown effect " + a.inputs[0] + ": " + Names()};
    // The effect's name is removed so that Outputs sees only the VRF files as inputs.
    Args files = a;
    files.inputs.erase(files.inputs.begin());
    // Beside the input would be the input itself.
    if (!files.options.count("-o") && !files.options.count("-d"))
        throw UsageError{"effect writes new files: give -o OUT.vrf or -d DIR"};
    // Outputs are checked for clashes with each other and with the inputs before any effect runs.
    const auto outs = Outputs(files, ".vrf");
    Progress progress(files.inputs.size(), a.flags.count("--quiet"));
    TAtomicBatch batch;
    int status = kOk;
    for (std::size_t i = 0; i < files.inputs.size(); ++i) {
        progress.Step(i + 1, files.inputs[i]);
        auto wave = LoadVrf(files.inputs[i]);
        if (!wave) {
            status = kRefused;
            continue;
        }
        effects::Apply(*effect, wave->data());
        // Encoding and adding to the batch run inside Write, so a failure there is reported
        // against that output path.
        if (!Write(outs[i], [&](const std::string& path) {
                const auto bytes = vrf::Encode(wave->data());
                batch.Add(path, bytes.data(), bytes.size());
            }))
            status = kRefused;
    }
    return CommitBatch(batch, status);
}

}  // namespace

extern const TCommand kEffect = {
    "effect",
    "effect    NAME IN.vrf... -o OUT.vrf | -d DIR   an effect of the window's Wave menu",
    "usage: morlix-cli effect NAME IN.vrf... (-o OUT.vrf | -d DIR) [--quiet]\n"
    "Applies an effect to each waveform, in whole numbers, as the window's Wave > Effects does\n"
    "(v the samples, i = 0..255; round() takes halves away from zero; results limited to -128..127):\n"
    "  invert          -v[i]\n"
    "  reverse         v[255 - i]\n"
    "  normalize       round(v[i] * 127 / m), m the largest |v|; unchanged when all are 0\n"
    "  remove-dc       v[i] - round(sum / 256)\n"
    "  smooth          round((v[i-1] + 2 v[i] + v[i+1]) / 4), indices around the ends\n"
    "  rotate-to-zero  starts at the first i with v[i-1] < 0 <= v[i]; unchanged when none\n"
    "  octave-up       v[2i mod 256]\n"
    "  quantize4, quantize5, quantize6\n"
    "                  the nearest level -128 + k * 256 / 2^b of a wave of b = 4, 5 or 6 bits, the\n"
    "                  lower one on a tie; above the top level (112, 120 or 124), the top level\n"
    "-o names the file for one input; -d writes DIR/NAME.vrf for each.\n",
    {"-o", "-d"},
    {"--quiet"},
    Run,
};

}  // namespace cli
