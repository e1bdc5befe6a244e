// morlix-cli formula: a waveform or a bank from an expression. The formula
// unit the window's dialog uses does the work; this file holds the arguments.
#include "CliCommon.h"

#include "wave/BankFileU.h"
#include "wave/FormulaU.h"

namespace cli {
namespace {

// The expression is parsed first, so a syntax error is a usage error before any file is touched.
// The presence of --frames then chooses between a bank and a single waveform.
int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"formula takes one EXPR (quote it)"};
    const std::string& expression = a.inputs[0];
    formula::TFormula f;
    // SetExpression returns an empty result on success. On failure its Text() gives the position
    // and the reason, which the message quotes together with the expression.
    if (const auto error = f.SetExpression(expression)) throw UsageError{"'" + expression + "': " + error->Text()};
    const bool isBank = a.options.count("--frames") > 0;
    // --from only feeds w, which exists for one waveform. A bank always evaluates with no source.
    if (isBank && a.options.count("--from")) throw UsageError{"--from goes with one waveform, not with --frames"};
    // -o is checked here so the message can name the expected extension, .vrb for a bank or .vrf
    // otherwise.
    if (!a.options.count("-o")) throw UsageError{isBank ? "-o OUT.vrb is needed" : "-o OUT.vrf is needed"};

    if (isBank) {
        // --frames defaults to 1 and is kept within 1..bank::kMaxFrames.
        const int count = Number(a, "--frames", 1, 1, bank::kMaxFrames);
        // A bank reads no file, so there are no inputs to hand to SingleOutput.
        const fs::path out = SingleOutput(a, {});
        bank::TFrames frames(static_cast<std::size_t>(count));
        // -1 means no not-a-number result has been seen. Only the first frame that has one is
        // kept, with that frame's first bad sample index.
        int nanFrame = -1, nanAt = -1;
        for (int k = 0; k < count; ++k) {
            // A null source leaves w at 0. FrameT gives t for frame k of count, so with 5 frames,
            // frame 2 gets t = 0.5, as the help states. The output goes straight into the frame's
            // storage.
            const auto result = f.Evaluate(nullptr, formula::FrameT(k, count), frames[static_cast<std::size_t>(k)].data());
            if (result.firstNaN >= 0 && nanFrame < 0) {
                nanFrame = k;
                nanAt = result.firstNaN;
            }
        }
        // Only a warning: the bank is still written, with 0 in place of each value that was not a
        // number.
        if (nanFrame >= 0) Warn(out.string() + ": " + formula::NotANumberText(nanAt, nanFrame));
        return Write(out, [&](const std::string& path) { bank::Save(path, frames); }) ? kOk : kRefused;
    }

    // Holds --from when it is given. It is passed to SingleOutput so the output is decided knowing
    // the input.
    std::vector<std::string> inputs;
    if (a.options.count("--from")) inputs.push_back(a.options.at("--from"));
    const fs::path out = SingleOutput(a, inputs);
    // Zero-filled, so w is 0 for every sample when there is no --from.
    std::vector<std::int16_t> wave(formula::kSamples, 0);
    if (!inputs.empty()) {
        const auto from = LoadVrf(inputs[0]);
        // LoadVrf returns nothing when it cannot load the file, and the command stops with the
        // refused status.
        if (!from) return kRefused;
        wave = *from;
    }
    // The same buffer is the source for w and the destination. t is 0 for a single waveform.
    const auto result = f.Evaluate(wave.data(), 0, wave.data());
    // The single-waveform form of the message, giving the sample index without a frame.
    if (result.firstNaN >= 0) Warn(out.string() + ": " + formula::NotANumberText(result.firstNaN));
    return SaveWave(out, wave.data());
}

}  // namespace

// The command entry for formula. It has no bare flags: --frames takes its count as a value.
extern const TCommand kFormula = {
    "formula",
    "formula   EXPR -o OUT.vrf | --frames N -o OUT.vrb  a waveform or a bank from an expression",
    "usage: morlix-cli formula EXPR -o OUT.vrf [--from IN.vrf]\n"
    "       morlix-cli formula EXPR --frames N -o OUT.vrb\n"
    "Writes sample i (0..255) as round(128 y), halves away from zero, limited to -128..127, y the value\n"
    "of EXPR in double precision with\n"
    "  x  2 pi i / 256\n"
    "  i  the index\n"
    "  w  sample i of IN.vrf / 128 (0 without --from)\n"
    "  t  k / (N - 1) in frame k of a bank of N frames (1 to 256, counted from 0); 0 in one frame\n"
    "     and in a waveform\n"
    "EXPR has the constants pi and e, muParser's functions (sin cos tan asin acos atan atan2 sinh\n"
    "cosh tanh asinh acosh atanh exp ln log (natural) log2 log10 sqrt abs sign rint min max sum avg)\n"
    "and operators (+ - * / ^, comparisons, && ||, c ? a : b), and these:\n"
    "  saw(x) square(x) square(x, duty) tri(x)  periodic in 2 pi, peaks +-1; p = x/2pi - floor(x/2pi):\n"
    "      saw    2p below 1/2, else 2p - 2\n"
    "      square 1 for p < duty (1/2 when not given), else -1\n"
    "      tri    4p below 1/4, 2 - 4p below 3/4, else 4p - 4\n"
    "  round(v)   halves away from zero\n"
    "  floor(v) ceil(v)\n"
    "  mod(a, b)  a - b floor(a / b), with the sign of b; not a number for b = 0\n"
    "A value that is not a number gives 0, and the first i (and frame) where that happened is told;\n"
    "the file is still written. An expression that does not parse is a usage error naming the\n"
    "character (counted from 1) and the reason. EXPR is one argument of at most 1000 characters:\n"
    "quote it; one that starts with - needs a space or a parenthesis first (' -w' or '(-w)').\n",
    {"-o", "--from", "--frames"},
    {},
    Run,
};

}  // namespace cli
