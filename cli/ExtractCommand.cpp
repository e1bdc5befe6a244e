/*
 * Runs the extract command. It checks that there is one recording and reads the --at, --frequency
 * and --normalize options. It passes them to extract::ExtractCycle, prints the frequency the cycle
 * used and saves the cycle through SaveWave. A refusal from the extractor or a failed allocation
 * becomes a warning and kRefused, not a usage error.
 */
#include "CliCommon.h"

#include "wave/CycleExtractU.h"

namespace cli {
namespace {

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"extract takes one recording"};
    extract::TOptions options;
    options.at = Real(a, "--at", 0, 1e9);
    options.frequency = Real(a, "--frequency", 1, 20000);
    options.normalize = a.flags.count("--normalize") > 0;
    // The output is worked out before the extraction. The input list is passed along with it.
    const fs::path out = SingleOutput(a, a.inputs);
    extract::TCycle cycle;
    // Only the extraction is guarded. A throw from SaveWave or from argument reading is left to
    // the caller.
    try {
        cycle = extract::ExtractCycle(a.inputs[0], options);
    } catch (const extract::TRefused& e) {
        Warn(a.inputs[0] + ": " + e.what());
        return kRefused;
    } catch (const std::bad_alloc&) {
        Warn(a.inputs[0] + ": メモリが不足しています");
        return kRefused;
    }
    // Printed to four decimals whether it was detected or given. For example, --frequency 440
    // prints "440.0000 Hz".
    std::printf("%.4f Hz\n", cycle.frequency);
    return SaveWave(out, cycle.wave);
}

}  // namespace

// A command entry: its name, its one-line summary, its full help, the options that take a value,
// the bare flags, and the function to run. It is extern so that the command table in main can
// refer to it from another file.
extern const TCommand kExtract = {
    "extract",
    "extract   IN -o OUT.vrf [--at S]            one cycle of a recording of any kind",
    "usage: morlix-cli extract IN -o OUT.vrf [--at SECONDS] [--frequency HZ] [--normalize]\n"
    "Takes one cycle out of a recording in any format libsndfile reads (WAV of any kind, FLAC, AIFF,\n"
    "Ogg Vorbis, Opus, MP3 where it can): channels mixed to mono, the fundamental found by aubio's\n"
    "pitch detector (YIN) over half a second around --at (the loudest\n"
    "half-second when not given), or given with --frequency. The cycle is exactly one period, from a\n"
    "rising zero crossing of the fundamental, resampled to 256 points with the editor's spline.\n"
    "16-bit full scale becomes 8-bit full scale as the import has it; --normalize makes the peak 127.\n"
    "Prints the frequency it used. A file it cannot read, silence, a file shorter than two periods\n"
    "or a pitch it cannot find is refused with exit status 1.\n",
    {"-o", "--at", "--frequency"},
    {"--normalize"},
    Run,
};

}  // namespace cli
