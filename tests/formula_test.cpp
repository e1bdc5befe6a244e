// Waves from a formula: exact samples worked out from the definitions (the
// sine against MPFR), the errors with their places, and the history file.
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "platform/Exceptions.h"
#include "wave/FormulaHistoryU.h"
#include "wave/FormulaU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mpfr.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

using TWave = std::array<std::int16_t, 256>;

// Builds a full 256-sample wave from f(i), clamping each value to -128..127 so that expected
// samples can be written without limits. For example, "x / pi" expects i, which Make turns into
// 127 for every i from 128 up.
TWave Make(const std::function<int(int)>& f)
{
    TWave w {};
    for (int i = 0; i < 256; ++i) w[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(f(i), -128, 127));
    return w;
}

// n / d rounded to nearest, halves away from zero, in whole numbers; d != 0.
int RoundedDiv(int n, int d)
{
    // Moves the sign of d onto n so the rounding below only ever divides by a positive 2d. For
    // example, n = 3 and d = 2 gives (6 + 2) / 4 = 2, and n = -3 gives -((6 + 2) / 4) = -2: halves
    // go away from zero.
    if (d < 0) n = -n, d = -d;
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ. For example, -7 / 3 is -2 with remainder -1, so the floor is -3.
int FloorDiv(int n, int d) { return n / d - (n % d != 0 && (n < 0) != (d < 0)); }

// Parses and evaluates one expression. A parse error is recorded as a test failure and gives an
// all-zero wave, so the caller's comparison still runs.
TWave Evaluated(const std::string& expression, const TWave* wave = nullptr, double t = 0, int* firstNaN = nullptr)
{
    formula::TFormula f;
    const auto error = f.SetExpression(expression);
    // gtest streams the message only when the check fails, so error->Text() is reached only when
    // error holds a value.
    EXPECT_FALSE(error) << expression << ": " << error->Text();
    TWave out {};
    if (error) return out;
    // With no waveform a null pointer is passed, and the "w" case expects w to read as 0.
    const formula::TEvaluation r = f.Evaluate(wave ? wave->data() : nullptr, t, out.data());
    if (firstNaN) *firstNaN = r.firstNaN;
    return out;
}

TEST(Formula, ExactSamplesFromTheDefinitions)
{
    const TWave ramp = Make([](int i) { return i - 128; });
    // Each sample is 128 times the formula's value, rounded and limited. For example, "i / 128 -
    // 1" gives 128 (i / 128 - 1) = i - 128.
    const struct {
        const char* expression;
        std::function<int(int)> sample;  // limited to -128..127 by Make
        // -1 means no sample was not a number. Otherwise it is the index of the first such sample,
        // and those samples come out 0: "sqrt(10 - i) * 0 + i / 128" fails first at i = 11.
        int firstNaN = -1;
        // The frame time: t = 0.5 gives 128 * 0.5 = 64, and t = 1 gives 128, limited to 127.
        double t = 0;
        const TWave* wave = nullptr;
    } cases[] = {
        {"0", [](int) { return 0; }},
        {"i / 128 - 1", [](int i) { return i - 128; }},
        {"x / pi", [](int i) { return i; }},  // x = 2 pi i / 256
        // 128 y = i / 2: every odd i an exact half, away from zero; the limits at both ends.
        {"i / 256", [](int i) { return RoundedDiv(i, 2); }},
        {"-i / 256", [](int i) { return RoundedDiv(-i, 2); }},
        {"(i - 128) / 64", [](int i) { return 2 * (i - 128); }},
        {"1e308 * 10", [](int) { return 127; }},  // infinite, limited
        {"-1e308 * 10", [](int) { return -128; }},
        // A division by zero at i = 128 is infinite; 0/0 is not a number.
        {"1 / (i - 128)", [](int i) { return i == 128 ? 127 : RoundedDiv(128, i - 128); }},
        {"0 / 0", [](int) { return 0; }, 0},
        {"i < 10 ? i / 128 : 0 / 0", [](int i) { return i < 10 ? i : 0; }, 10},
        {"sqrt(10 - i) * 0 + i / 128", [](int i) { return i <= 10 ? i : 0; }, 11},
        // The shapes, at their corners too (x = pi and pi/2 are exact).
        {"saw(x)", [](int i) { return i < 128 ? i : i - 256; }},
        {"saw(-x)", [](int i) { return i == 0 ? 0 : i < 128 ? -i : i == 128 ? -128 : 256 - i; }},
        {"square(x)", [](int i) { return i < 128 ? 127 : -128; }},
        {"square(x, 0.25)", [](int i) { return i < 64 ? 127 : -128; }},
        {"square(x, 0)", [](int) { return -128; }},
        {"tri(x)", [](int i) { return i < 64 ? 2 * i : i < 192 ? 256 - 2 * i : 2 * i - 512; }},
        // Ours, not muParser's rint (which takes halves up: rint(-0.5) is 0).
        {"round((i - 128) / 2) / 128", [](int i) { return RoundedDiv(i - 128, 2); }},
        {"floor((i - 128) / 3) / 128", [](int i) { return FloorDiv(i - 128, 3); }},
        {"ceil((i - 128) / 3) / 128", [](int i) { return -FloorDiv(128 - i, 3); }},
        {"mod(i - 128, 10) / 128", [](int i) { return ((i - 128) % 10 + 10) % 10; }},
        {"mod(i, -7) / 128", [](int i) { return i % 7 == 0 ? 0 : i % 7 - 7; }},
        {"mod(i, 0)", [](int) { return 0; }, 0},
        // 16 pi = 50.27, 16 e = 43.49.
        {"pi / 8", [](int) { return 50; }},
        {"e / 8", [](int) { return 43; }},
        {"t", [](int) { return 64; }, -1, 0.5},
        {"t", [](int) { return 127; }, -1, 1.0},
        {"w * 2", [](int i) { return 2 * (i - 128); }, -1, 0, &ramp},
        {"-w", [](int i) { return 128 - i; }, -1, 0, &ramp},
        {"w", [](int) { return 0; }},  // no waveform: w = 0
    };
    for (const auto& c : cases) {
        // Starts at -2, which no result uses, so a case whose parse failed, leaving it unwritten,
        // also fails this check instead of matching -1.
        int firstNaN = -2;
        EXPECT_EQ(Evaluated(c.expression, c.wave, c.t, &firstNaN), Make(c.sample)) << c.expression;
        EXPECT_EQ(firstNaN, c.firstNaN) << c.expression;
    }
}

// The sine from its definition: 128 sin(2 pi i / 256) in MPFR, far enough from
// every half that the last bit of this machine's sin() cannot matter.
TEST(Formula, SineAgainstMpfr)
{
    mpfr_t x, s;
    // 256 bits of precision. The variadic list ends in a null that is cast to mpfr_ptr so that it
    // has the type the function reads.
    mpfr_inits2(256, x, s, static_cast<mpfr_ptr>(nullptr));
    TWave want {};
    for (int i = 0; i < 256; ++i) {
        // Pi is reloaded on every pass because x is overwritten by the steps that follow.
        mpfr_const_pi(x, MPFR_RNDN);
        // Multiplies before dividing, so x = 2 pi i / 256. Dividing by 256, a power of two, adds
        // no rounding of its own.
        mpfr_mul_ui(x, x, 2 * static_cast<unsigned>(i), MPFR_RNDN);
        mpfr_div_ui(x, x, 256, MPFR_RNDN);
        mpfr_sin(s, x, MPFR_RNDN);
        mpfr_mul_ui(s, s, 128, MPFR_RNDN);
        const double v = mpfr_get_d(s, MPFR_RNDN);
        // The distance of v's fraction from one half. A sample near a half could round either way
        // depending on the last bit of the double sin(), so the test insists on a margin.
        const double fromHalf = std::abs(v - std::floor(v) - 0.5);
        ASSERT_GT(fromHalf, 1e-6) << "i = " << i;
        // lround takes halves away from zero and the clamp matches Make. At i = 64 the value is
        // 128, which becomes 127.
        want[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(std::lround(v), -128L, 127L));
    }
    mpfr_clears(x, s, static_cast<mpfr_ptr>(nullptr));
    // i = 64 is x = pi/2, where 128 sin x = 128 is over the top of the range. At i = 192 the value
    // is -128, which fits exactly.
    EXPECT_EQ(want[64], 127);  // sin = 1 is limited
    EXPECT_EQ(want[192], -128);
    EXPECT_EQ(Evaluated("sin(x)"), want);
}

TEST(Formula, TheIdentityGivesEveryValueBack)
{
    // The ramp takes each of the 256 sample values once, so the identity is checked on all of
    // them.
    TWave every = Make([](int i) { return i - 128; });  // -128 .. 127, each once
    EXPECT_EQ(Evaluated("w", &every), every);
    // In place, as the dialog evaluates a frame over itself; the formula read once, used for several frames.
    formula::TFormula f;
    // One parse, then two evaluations whose output buffer is also their input.
    ASSERT_FALSE(f.SetExpression("w + t / 128"));
    TWave inPlace = every;
    f.Evaluate(inPlace.data(), 0, inPlace.data());
    EXPECT_EQ(inPlace, every);
    // t = 1 adds 1/128, one step to each sample. The top sample becomes 128 and is limited to 127,
    // as is i - 127 in Make.
    f.Evaluate(inPlace.data(), 1, inPlace.data());
    EXPECT_EQ(inPlace, Make([](int i) { return i - 127; }));
}

TEST(Formula, FrameT)
{
    // The expected values fit index / (count - 1), with a single frame at 0. For example, frame 1
    // of 3 is 0.5 and frame 255 of 256 is 1.
    EXPECT_EQ(formula::FrameT(0, 1), 0.0);
    EXPECT_EQ(formula::FrameT(0, 3), 0.0);
    EXPECT_EQ(formula::FrameT(1, 3), 0.5);
    EXPECT_EQ(formula::FrameT(2, 3), 1.0);
    EXPECT_EQ(formula::FrameT(255, 256), 1.0);
}

TEST(Formula, ErrorsNameThePlaceAndTheReasonInJapanese)
{
    // "0" and 499 copies of "+0" make 1 + 998 = 999 characters. Adding "+0" gives 1001, which is
    // rejected at column 1001, and adding " " gives 1000, which is accepted.
    std::string sum = "0";
    while (sum.size() < 999) sum += "+0";  // 999 characters
    std::string kana;
    // Each "あ" is one character of three UTF-8 bytes. The column of 1001 shows that the limit
    // counts characters.
    for (int k = 0; k < 1001; ++k) kana += "あ";
    const struct {
        std::string expression;
        int column;
        std::string reason;
    } cases[] = {
        {"", 1, "式がありません"},
        {"   ", 4, "式がありません"},
        {"sin(x", 6, "閉じ括弧「)」が足りません"},
        {"sin(x))", 7, "ここに括弧「)」は置けません"},
        {"x(2)", 2, "ここに括弧「(」は置けません"},
        {"1 +* 2", 4, "ここに演算子「*」は置けません"},
        {"--x", 2, "ここに演算子「-」は置けません"},
        {"x +", 4, "式が途中で終わっています"},
        {"y + 1", 1, "「y」という変数や関数はありません"},
        {"x + _pi", 5, "「_pi」という変数や関数はありません"},  // muParser's own constants are not ours
        {"x + sin", 5, "関数「sin」の後には「(」が要ります"},
        {"2e", 1, "数「2e」を読めません"},
        {"3 % 2", 3, "「%」は式に使えません"},
        {"x 2", 3, "ここに数「2」は置けません"},
        {"2 x", 3, "ここに変数「x」は置けません"},
        {"2 sin(x)", 3, "ここに関数「sin」は置けません"},
        {"sin(1, 2)", 9, "関数「sin」の引数が多すぎます"},
        {"atan2(1)", 8, "関数「atan2」の引数が足りません"},
        {"square(x, 1, 2)", 15, "関数「square」の引数は 1 つか 2 つです"},
        {"square(x, square(x, 1, 2))", 25, "関数「square」の引数は 1 つか 2 つです"},
        {"x = 1", 3, "代入の「=」は使えません（等しいかどうかは「==」）"},
        {"(x = 1) + x", 4, "代入の「=」は使えません（等しいかどうかは「==」）"},
        {"1, 2", 2, "コンマで区切れるのは関数の引数だけです"},
        {"(1, 2) + x", 3, "コンマで区切れるのは関数の引数だけです"},
        {"sum(1, (2, 3))", 10, "コンマで区切れるのは関数の引数だけです"},
        {"1 ? 2 , 3 : 4", 7, "ここにコンマは置けません"},
        {"1 ? 2", 6, "「?」の後の「:」がありません"},
        {"1:2", 2, "ここに「:」は置けません"},
        {"?1", 1, "ここに「?」は置けません"},
        {":", 1, "ここに「:」は置けません"},
        {"1 + :2", 5, "ここに「:」は置けません"},
        {"x?:1", 3, "ここに「:」は置けません"},
        {"x?(1:2)", 5, "ここに「:」は置けません"},
        {"min(x?1:2, 3:4)", 13, "ここに「:」は置けません"},
        {"\"a\" + 1", 4, "文字列は使えません"},
        {"（x）", 1, "全角の「（」は使えません。半角で書いてください"},
        {"x\u3000+ 1", 2, "全角の空白は使えません。半角で書いてください"},
        {"x + π", 5, "「π」は式に使えない文字です"},
        {"x \u202e", 3, "U+202E は式に使えない文字です"},
        {"x\x01", 2, "式に制御文字は使えません"},
        {std::string("x\0", 2), 2, "式に制御文字は使えません"},
        {"x + \xff", 5, "式に読めない文字があります（UTF-8 ではありません）"},
        {sum + "+0", 1001, "式が長すぎます（1000 文字まで）"},
        {kana, 1001, "式が長すぎます（1000 文字まで）"},  // characters, not bytes
        {std::string(200, 'a'), 1, "「" + std::string(200, 'a') + "」という変数や関数はありません"},
    };
    // One object takes every bad expression in turn, and each failure must leave it not Ready.
    formula::TFormula f;
    for (const auto& c : cases) {
        const auto error = f.SetExpression(c.expression);
        ASSERT_TRUE(error) << c.expression;
        EXPECT_EQ(error->column, c.column) << c.expression;
        EXPECT_EQ(error->reason, c.reason) << c.expression;
        EXPECT_FALSE(f.Ready());
    }
    // Text() puts the column before the reason.
    EXPECT_EQ(f.SetExpression("sin(x").value().Text(), "6 文字目: 閉じ括弧「)」が足りません");
    TWave out {};
    // The last SetExpression failed, so evaluating must throw rather than use an old or missing
    // expression.
    EXPECT_THROW(f.Evaluate(nullptr, 0, out.data()), std::logic_error);
    // The longest expression there may be, and the same object taking a good one after the errors.
    EXPECT_FALSE(f.SetExpression(sum + " "));
    EXPECT_FALSE(f.SetExpression("x + square(x, 0.5) + (1 < 2 && 2 >= 1 ? 1 : 0) == 1"));
    EXPECT_TRUE(f.Ready());
}

TEST(Formula, NotANumberText)
{
    EXPECT_EQ(formula::NotANumberText(10), "値が数にならなかった標本を 0 にしました（最初は i = 10）");
    // The second argument names the frame in the message.
    EXPECT_EQ(formula::NotANumberText(0, 2), "値が数にならなかった標本を 0 にしました（最初はフレーム 2 の i = 0）");
}

// ---- the history ----

TEST(FormulaHistory, TheFileByTheBasedirRules)
{
    // When both variables are unset, the expected folder comes from the effective user's password
    // entry.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    // An absolute XDG value is used, with any trailing slash dropped. A relative or empty value
    // falls back to home/.config.
    const struct {
        const char* xdg;
        const char* home;
        std::string file;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/morlix/formulas"},
        {"/x/config/", "/home/u", "/x/config/morlix/formulas"},
        {"relative", "/home/u", "/home/u/.config/morlix/formulas"},
        {"", "/home/u/", "/home/u/.config/morlix/formulas"},
        {nullptr, nullptr, std::string(pw->pw_dir) + "/.config/morlix/formulas"},
    };
    // A null char pointer cannot be streamed, so it is shown as "(unset)".
    for (const auto& c : cases) EXPECT_EQ(formula::HistoryFile(c.xdg, c.home), c.file) << (c.xdg ? c.xdg : "(unset)");
}

TEST(FormulaHistory, NewestFirstNoRepeatsTwentyAtMost)
{
    TTempDir temp("formula-history");
    const std::string file = temp("config/morlix/formulas");
    // A missing file reads as an empty history.
    EXPECT_TRUE(formula::LoadHistory(file).empty());
    formula::Remember(file, "sin(x)");
    // Remember creates the missing folders, and the last one gets owner-only permissions.
    EXPECT_EQ(std::filesystem::status(temp("config/morlix")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    formula::Remember(file, "saw(x)");
    // Remembering an entry again moves it to the front instead of repeating it. The returned list
    // is the new history.
    EXPECT_EQ(formula::Remember(file, "sin(x)"), (std::vector<std::string> {"sin(x)", "saw(x)"}));
    const auto bytes = ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "sin(x)\nsaw(x)\n");
    // Nothing a line cannot hold: the file stays as it was.
    for (const std::string& bad : std::initializer_list<std::string> {"", "a\nb", "x\r", std::string(1001, 'x')})
        EXPECT_EQ(formula::Remember(file, bad), (std::vector<std::string> {"sin(x)", "saw(x)"}));
    EXPECT_EQ(ReadAll(file), bytes);
    std::vector<std::string> want;
    // 25 entries, newest first, of which only the first kHistorySize are kept.
    for (int k = 0; k < 25; ++k) {
        const std::string e = "x * " + std::to_string(k);
        formula::Remember(file, e);
        want.insert(want.begin(), e);
    }
    want.resize(formula::kHistorySize);
    EXPECT_EQ(formula::LoadHistory(file), want);
    // Exactly one entry must be left, so any temporary file used while writing is gone afterwards.
    int entries = 0;  // no temporary file left beside the history
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp("config/morlix"))) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FormulaHistory, ADamagedFileGivesWhatCanBeUsed)
{
    TTempDir temp("formula-damaged");
    const std::string file = temp("formulas");
    // Damage of every kind: a CRLF line, an empty line, bytes that are not UTF-8, a repeat of
    // sin(x), a control character, an overlong line, a NUL and a final line with no newline. Only
    // the first sin(x), saw(x) and tri(x) survive.
    std::string text = "sin(x)\r\n\n\xff\xfe bad\nsaw(x)\nsin(x)\nx\x01y\n" + std::string(1001, 'x') + "\n" +
                       std::string("a\0b\n", 4) + "tri(x)";  // cut short: no last newline
    WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(formula::LoadHistory(file), (std::vector<std::string> {"sin(x)", "saw(x)", "tri(x)"}));
    // Remembering rewrites it clean.
    formula::Remember(file, "w");
    const auto bytes = ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "w\nsin(x)\nsaw(x)\ntri(x)\n");
    // A folder where the file should be, and a file of pure noise.
    EXPECT_TRUE(formula::LoadHistory(temp.path.string()).empty());
    std::vector<std::uint8_t> noise(300000);
    // Deterministic noise bytes. Whatever it parses to, loading keeps at most kHistorySize
    // entries.
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<std::uint8_t>(k * 7919 % 251);
    WriteFile(file, noise);
    EXPECT_LE(formula::LoadHistory(file).size(), formula::kHistorySize);
}

TEST(FormulaHistory, AFailedWriteKeepsTheOldFile)
{
    TTempDir temp("formula-full");
    const std::string file = temp("formulas");
    formula::Remember(file, "sin(x)");
    const auto before = ReadAll(file);
    // The new list cannot be written under this limit, so Remember throws. The old file must
    // remain as it was, with no temporary file beside it.
    WithFileSizeLimit(4, [&] { EXPECT_THROW(formula::Remember(file, "saw(x) + tri(x)"), EInOutError); });
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(temp.Entries(), 1);
    // An empty path cannot be created, which is reported as EFCreateError.
    EXPECT_THROW(formula::Remember("", "sin(x)"), EFCreateError);
}

}  // namespace
