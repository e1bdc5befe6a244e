/*
 * Imports each listed WAVE file through TReadWave and converts its 256 resampled values into
 * samples. Each is encoded as VRF and staged in one TAtomicBatch. CommitBatch then writes the
 * batch and returns the combined status. A failure on one input warns and marks the status
 * refused, but the remaining inputs are still processed.
 */
#include "CliCommon.h"

#include "platform/Exceptions.h"
#include "wave/ReadWaveU.h"
#include "wave/VrfFileU.h"

namespace cli {
namespace {

int Run(const Args& a)
{
    // Outputs gives one path per input, in the same order. The import loop indexes it with the
    // input's position.
    const auto outs = Outputs(a, ".vrf");
    Progress progress(a.inputs.size(), a.flags.count("--quiet"));
    TAtomicBatch batch;
    int status = kOk;
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        const std::string& in = a.inputs[i];
        progress.Step(i + 1, in);
        try {
            // The reader's messages are prefixed with the input's name.
            TReadWave reader([&](const std::string& text) { Warn(in + ": " + text); });
            if (!reader.LoadFromFile(in)) {
                status = kRefused;
                continue;
            }
            std::int32_t values[256];
            reader.GetWave(values);
            std::int16_t wave[256];
            // SampleFromResampled turns each 32-bit resampled value into a stored sample.
            for (int k = 0; k < 256; ++k) wave[k] = SampleFromResampled(values[k]);
            if (!Write(outs[i], [&](const std::string& path) {
                    const auto bytes = vrf::Encode(wave);
                    // Only staged: nothing is on disk until CommitBatch.
                    batch.Add(path, bytes.data(), bytes.size());
                }))
                status = kRefused;
        } catch (const std::bad_alloc&) {
            Warn(in + ": メモリが不足しています");
            status = kRefused;
        } catch (const Exception& e) {
            Warn(in + ": " + Describe(e));
            status = kRefused;
        }
    }
    // CommitBatch gets the status so that it can take the inputs' failures into account.
    return CommitBatch(batch, status);
}

}  // namespace

extern const TCommand kImport = {
    "import",
    "import    IN.wav... [-o OUT.vrf | -d DIR]   a WAVE file imported as the window does, saved as VRF",
    "usage: morlix-cli import IN.wav... [-o OUT.vrf | -d DIR] [--quiet]\n"
    "Imports mono 16-bit PCM WAVE files as the window's import does and saves each as a VRF file.\n"
    "A refused file is named with its message, gets no output, and makes the exit status 1.\n",
    {"-o", "-d"},
    {"--quiet"},
    Run,
};

}  // namespace cli
