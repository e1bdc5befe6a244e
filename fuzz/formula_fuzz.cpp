// libFuzzer target: any bytes as the formula dialog's line, read by the one
// formula object the dialog keeps (as on each keystroke). Each input gives an
// error with a place inside the expression (or just after it) and a reason, or
// a waveform within -128..127 whose first value that was not a number is 0.
// Nothing crashes or hangs: expressions longer than formula::kMaxLength
// characters are refused before muParser reads them.
#include "wave/FormulaU.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static formula::TFormula f;
    const std::string expression(reinterpret_cast<const char*>(data), size);
    int characters = 0;
    for (char c : expression)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (const auto error = f.SetExpression(expression)) {
        if (f.Ready() || error->reason.empty() || error->column < 1 || error->column > characters + 1) std::abort();
        return 0;
    }
    if (!f.Ready() || characters > formula::kMaxLength) std::abort();
    std::int16_t wave[formula::kSamples];
    for (int i = 0; i < formula::kSamples; ++i) wave[i] = static_cast<std::int16_t>((i * 37) % 256 - 128);
    for (double t : {0.0, 1.0}) {
        std::int16_t out[formula::kSamples];
        const formula::TEvaluation r = f.Evaluate(wave, t, out);
        for (std::int16_t v : out)
            if (v < -128 || v > 127) std::abort();
        if (r.firstNaN < -1 || r.firstNaN >= formula::kSamples || (r.firstNaN >= 0 && out[r.firstNaN] != 0)) std::abort();
    }
    return 0;
}
