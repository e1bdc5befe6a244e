// Waves from a formula: an expression in x, i, w and t, read by muParser and
// evaluated for each sample i = 0..255. Wave > Formula…, the bank window's
// formula and `morlix-cli formula` all go through this unit, so the same
// expression gives the same bytes everywhere.
//
// The expression's language:
//   x = 2π·i/256 (in doubles: (2·π)·i, then / 256), i the index, w = the
//   waveform's sample i / 128, t = the frame's place in a bank range (0 to 1;
//   0 for one waveform); the constants pi and e; muParser's built-in
//   functions and operators (not its assignment "=", not its "," outside a
//   function's arguments); and our own:
//     saw(x), square(x), square(x, duty), tri(x): periodic in 2π, peaks ±1,
//       with p = x/2π − ⌊x/2π⌋: saw = 2p below 1/2, else 2p − 2; square = 1
//       for p < duty (1/2 when not given), else −1; tri = 4p below 1/4,
//       2 − 4p below 3/4, else 4p − 4
//     round(v) halves away from zero; floor(v); ceil(v)
//     mod(a, b) = a − b·⌊a/b⌋, the remainder with the sign of b (fmod,
//       exact, then + b when the signs differ); mod(a, 0) is not a number
// Sample i = round(128·y), halves away from zero, limited to −128..127, y the
// expression's value in double precision; a value that is not a number gives
// 0 (and is reported), ±∞ is limited like any other value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace formula {

constexpr int kSamples = 256;
// Longer expressions are refused before muParser sees them: more than any sum
// of harmonics typed by hand, and a bound on the work of one keystroke.
constexpr int kMaxLength = 1000;  // characters

// Why an expression does not parse, and where.
struct TError {
    // 1-based, counted in characters (Unicode code points) of the expression;
    // its length + 1 when the fault is at the end.
    int column = 1;
    std::string reason;  // Japanese, e.g. "閉じ括弧「)」が足りません"
    // "7 文字目: 閉じ括弧「)」が足りません": the dialog's and the CLI's message.
    std::string Text() const;
};

struct TEvaluation {
    // The first i whose value was not a number (its sample became 0); -1 when none.
    int firstNaN = -1;
};

// One expression, parsed once and evaluated as often as wanted (each frame of
// a bank range, each redraw). Move-only; one thread at a time.
class TFormula {
public:
    TFormula();
    ~TFormula();
    TFormula(TFormula&&) noexcept;
    TFormula& operator=(TFormula&&) noexcept;

    // Takes a new expression (the previous one is dropped either way); the
    // error when it does not parse. Never throws for what the expression
    // holds: any bytes give an error or a formula that evaluates.
    std::optional<TError> SetExpression(const std::string& expression);
    // Whether the last SetExpression parsed.
    bool Ready() const;

    // out[i] for i = 0..255 with w = wave[i] / 128 (w = 0 when `wave` is
    // null) and the given t; `wave` and `out` may be the same array. Throws
    // std::logic_error when no expression is ready.
    TEvaluation Evaluate(const std::int16_t* wave, double t, std::int16_t* out);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// t for frame k of a range of `count` frames: k / (count − 1), 0 for one frame.
double FrameT(int k, int count);

// What the dialog and the CLI say when values were not numbers:
// "値が数にならなかった標本を 0 にしました（最初は i = 10）", with the frame
// (counted from 0) when given.
std::string NotANumberText(int i, int frame = -1);

}  // namespace formula
