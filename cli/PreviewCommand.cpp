/*
 * Writes the preview image that PreviewImage builds for one VRF file at --volume (0..100, default
 * 80) to a single output file. The write is atomic.
 */
#include "CliCommon.h"

#include "platform/Files.h"

namespace cli {
namespace {

int Run(const Args& a)
{
    if (a.inputs.size() != 1 || !a.options.count("-o")) throw UsageError{"preview takes one IN.vrf and -o OUT.wav"};
    // -d is rejected explicitly because the command writes exactly one file.
    if (a.options.count("-d")) throw UsageError{"preview writes one file: -o OUT.wav"};
    const int volume = Number(a, "--volume", 80, 0, 100);
    // Outputs with one input yields one path, used as outs[0].
    const auto outs = Outputs(a, ".wav");
    const auto wave = LoadVrf(a.inputs[0]);
    if (!wave) return kRefused;
    const auto image = PreviewImage(*wave, volume);
    // Write wraps the atomic write and reports success as a bool.
    return Write(outs[0], [&](const std::string& path) { WriteFileAtomically(path, image.data(), image.size()); })
               ? kOk
               : kRefused;
}

}  // namespace

extern const TCommand kPreview = {
    "preview",
    "preview   IN.vrf -o OUT.wav [--volume N]    the one-second image the preview plays (N 0..100, 80)",
    "usage: morlix-cli preview IN.vrf -o OUT.wav [--volume N]\n"
    "Writes the one-second 44100 Hz preview image exactly as it is played, at volume N (0..100, 80).\n",
    {"-o", "--volume"},
    {},
    Run,
};

}  // namespace cli
