/*
 * Implements the export command, which turns each VRF input into a WAVE file: the preview's own
 * file, or, when any of the other-synthesizer options is given, a file built by synth_export with
 * them. Work is spread by OnEveryCore, each worker loading an input and adding its image to the
 * shared batch, while messages are kept per input in said rather than printed. Afterwards the
 * messages are printed in input order, the progress line advances, and CommitBatch writes the
 * batch.
 */
#include "CliCommon.h"

#include "preview/PreviewU.h"
#include "wave/SynthExportU.h"

#include <string>
#include <vector>

namespace cli {
namespace {

// The options for other synthesizers, or nothing for VORN's own file.
std::optional<synth_export::TOptions> OtherFormat(const Args& a)
{
    // Any one of these options switches the whole run to the other-synthesizer format, with
    // defaults for the rest.
    const bool any = a.options.count("--length") || a.options.count("--bits") || a.options.count("--rate") ||
                     a.flags.count("--cycle-marker");
    if (!any) return std::nullopt;
    return SynthOptions(a);
}

int Run(const Args& a)
{
    // The format options are parsed once, before the workers start, so a usage error stops the run
    // before any work.
    const auto format = OtherFormat(a);
    const auto outs = Outputs(a, ".wav");
    Progress progress(a.inputs.size(), a.flags.count("--quiet"));
    TAtomicBatch batch;
    // Read, computed and written to its temporary file on every core; what
    // each says is told afterwards, in the order of the inputs.
    std::vector<std::string> said(a.inputs.size());
    OnEveryCore(a.inputs.size(), [&](std::size_t i, TSpline& spline) {
        const auto wave = LoadVrf(a.inputs[i], &said[i]);
        // A failed load has already put its message into said[i]; that input is skipped.
        if (!wave) return;
        try {
            const auto image = format ? synth_export::WaveFile(wave->data(), *format)
                                       : preview::ExportFile(spline, wave->data());
            batch.Add(outs[i].string(), image.data(), image.size());
        } catch (const std::exception& e) {
            said[i] = outs[i].string() + ": " + Describe(e);
        }
    });
    int status = kOk;
    // Progress and messages follow input order here, because the workers may have finished out of
    // order.
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        progress.Step(i + 1, a.inputs[i]);
        if (said[i].empty()) continue;
        Warn(said[i]);
        status = kRefused;
    }
    return CommitBatch(batch, status);
}

}  // namespace

extern const TCommand kExport = {
    "export",
    "export    IN.vrf... [-o OUT.wav | -d DIR]   the 1024-sample file a preview writes as InportThis.wav",
    "usage: morlix-cli export IN.vrf... [-o OUT.wav | -d DIR] [--quiet]\n"
    "                         [--length N] [--bits 8|16|24|32f] [--rate R] [--cycle-marker]\n"
    "Writes the 2092-byte WAVE file (1024 samples, 44100 Hz, 16 bits, mono) that a preview of the\n"
    "waveform writes as InportThis.wav. -o names the file for one input; -d writes DIR/NAME.wav for\n"
    "each; without either, NAME.wav goes beside each input.\n"
    "For other synthesizers, any of these options makes a mono WAVE file of N samples (2..65536,\n"
    "1024 when not given) from a periodic, band-limited resampling of the 256 samples (their\n"
    "trigonometric polynomial; below 256 points, harmonics at or above N/2 left out), as 8-bit\n"
    "unsigned (value + 128), 16-bit (x 256), 24-bit (x 65536) or 32-bit float (/ 128) samples,\n"
    "rounded to nearest and limited; --rate sets the header's rate (1..384000, 44100 when not given);\n"
    "--cycle-marker adds the clm chunk wavetable synthesizers read for the frame length.\n",
    {"-o", "-d", "--length", "--bits", "--rate"},
    {"--quiet", "--cycle-marker"},
    Run,
};

}  // namespace cli
