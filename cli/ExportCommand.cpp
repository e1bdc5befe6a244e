#include "CliCommon.h"

#include <string>
#include <vector>

namespace cli {
namespace {

int Run(const Args& a)
{
    const auto outs = Outputs(a, ".wav");
    Progress progress(a.inputs.size(), a.flags.count("--quiet"));
    TAtomicBatch batch;
    // Read, computed and written to its temporary file on every core; what
    // each says is told afterwards, in the order of the inputs.
    std::vector<std::string> said(a.inputs.size());
    OnEveryCore(a.inputs.size(), [&](std::size_t i, TSpline& spline) {
        const auto wave = LoadVrf(a.inputs[i], &said[i]);
        if (!wave) return;
        const auto image = ExportImageOf(*wave, spline);
        try {
            batch.Add(outs[i].string(), image.data(), image.size());
        } catch (const std::exception& e) {
            said[i] = outs[i].string() + ": " + Describe(e);
        }
    });
    int status = kOk;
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
    "Writes the 2092-byte WAVE file (1024 samples, 44100 Hz, 16 bits, mono) that a preview of the\n"
    "waveform writes as InportThis.wav. -o names the file for one input; -d writes DIR/NAME.wav for\n"
    "each; without either, NAME.wav goes beside each input.\n",
    {"-o", "-d"},
    {"--quiet"},
    Run,
};

}  // namespace cli
