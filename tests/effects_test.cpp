// The effects on small waveforms whose results can be worked out by hand:
// the halves, the limits, the wrap around the ends, and the cases that
// change nothing.
#include "wave/SampleTextU.h"
#include "wave/WaveEffectsU.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using effects::TEffect;
using TWave = std::array<std::int16_t, 256>;

// Fills all 256 samples from f(index); f must stay within the int16 range, since the cast only
// narrows.
TWave Make(const std::function<int(int)>& f)
{
    TWave w {};
    for (int i = 0; i < 256; ++i) w[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(f(i));
    return w;
}

// A waveform that is 0 except for the given samples.
TWave Sparse(std::initializer_list<std::pair<int, int>> samples)
{
    TWave w {};
    for (auto [i, v] : samples) w[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
    return w;
}

TEST(Effects, Table)
{
    // The ramp holds every value from -128 to 127 once, so Reverse yields 127 - i, and its single
    // rise from -1 to 0 sits between index 127 and 128.
    const auto ramp = Make([](int i) { return i - 128; });
    // Each row gives the wave before and after one effect, and whether Apply should report a
    // change; rows with a false flag expect the wave to come out identical.
    const struct {
        TEffect effect;
        TWave in, out;
        bool changed;
    } cases[] = {
        {TEffect::Invert, Sparse({{0, -128}, {1, 127}, {2, 5}}), Sparse({{0, 127}, {1, -127}, {2, -5}}), true},
        {TEffect::Invert, TWave {}, TWave {}, false},
        {TEffect::Reverse, ramp, Make([](int i) { return 127 - i; }), true},
        // m = 64: 1 -> 1.98 -> 2, 32 -> 63.5 -> 64, -32 -> -64 (halves away from zero).
        {TEffect::Normalize, Sparse({{0, 1}, {1, 32}, {2, -32}, {3, -64}}), Sparse({{0, 2}, {1, 64}, {2, -64}, {3, -127}}), true},
        {TEffect::Normalize, TWave {}, TWave {}, false},
        {TEffect::Normalize, Sparse({{5, 127}}), Sparse({{5, 127}}), false},
        // The mean 128 / 256 = 0.5 rounds to 1; -128 - 1 is limited.
        {TEffect::RemoveDc, Sparse({{0, 127}, {1, 1}}), Make([](int i) { return i == 0 ? 126 : i == 1 ? 0 : -1; }), true},
        {TEffect::RemoveDc, Make([](int i) { return i == 0 ? -128 : 2; }),
         Make([](int i) { return i == 0 ? -128 : 1; }), true},  // mean 382 / 256 rounds to 1
        {TEffect::RemoveDc, Make([](int i) { return i == 0 ? -128 : 1; }),
         Make([](int i) { return i == 0 ? -128 : 1; }), false},  // mean 127 / 256 rounds to 0
        // A spike at 0: its neighbours across the ends get a quarter; 2 / 4 = 0.5 rounds away.
        {TEffect::Smooth, Sparse({{0, 100}}), Sparse({{255, 25}, {0, 50}, {1, 25}}), true},
        {TEffect::Smooth, Sparse({{0, -2}}), Sparse({{255, -1}, {0, -1}, {1, -1}}), true},
        {TEffect::RotateToZero, Make([](int i) { return i < 10 ? -5 : 5; }), Make([](int i) { return i < 246 ? 5 : -5; }), true},
        {TEffect::RotateToZero, Make([](int) { return 3; }), Make([](int) { return 3; }), false},
        {TEffect::RotateToZero, ramp, Make([](int j) { return j < 128 ? j : j - 256; }), true},  // -1, 0 at 127, 128
        {TEffect::OctaveUp, ramp, Make([](int i) { return (2 * i) % 256 - 128; }), true},
    };
    // Each case works on its own copy, so a failed row cannot leak its output into the next.
    for (const auto& c : cases) {
        TWave w = c.in;
        // NameOf labels a failure with the effect under test, since several rows share an effect.
        EXPECT_EQ(effects::Apply(c.effect, w.data()), c.changed) << effects::NameOf(c.effect);
        EXPECT_EQ(w, c.out) << effects::NameOf(c.effect);
    }
}

// Every effect's name must map back to the same effect, so no two effects may share a name.
TEST(Effects, Names)
{
    for (TEffect e : effects::kAll) EXPECT_EQ(effects::EffectNamed(effects::NameOf(e)), e);
    // "Invert" is an enum spelling, not a name EffectNamed knows, so the lookup converts to false,
    // as it does for the empty string.
    EXPECT_FALSE(effects::EffectNamed("Invert"));
    EXPECT_FALSE(effects::EffectNamed(""));
}

}  // namespace

namespace {

TEST(SampleText, ParsesWhatTheDialogTakesAndNamesWhatItRefuses)
{
    std::array<std::int16_t, 256> wave {};
    wave[1] = -128;
    wave[255] = 127;
    // Format separates samples with spaces, so the first three (0, -128, 0) give "0 -128 0".
    const std::string text = sampletext::Format(wave.data());
    EXPECT_EQ(text.substr(0, 8), "0 -128 0");
    std::array<std::int16_t, 256> back {};
    // Parse returns an empty string on success and a message otherwise; the round trip must give
    // back the same wave.
    EXPECT_EQ(sampletext::Parse(text, back.data()), "");
    EXPECT_EQ(back, wave);

    // `first`, then 255 zeros.
    auto with = [](const std::string& first) {
        std::string text = first;
        // The ",\n" separators show that commas and line breaks both split values.
        for (int i = 0; i < 255; ++i) text += ",\n0";
        return text;
    };
    const struct {
        std::string text;
        std::string error;  // empty: taken
        int first;
    } cases[] = {
        {with("-0x80"), "", -128}, {with("+0x7F"), "", 127}, {with("0x0a"), "", 10}, {with("+5"), "", 5},
        {with("128"), "「128」は -128 から 127 までの整数ではありません", 0},
        {with("0x"), "「0x」は -128 から 127 までの整数ではありません", 0},
        {with("--5"), "「--5」は -128 から 127 までの整数ではありません", 0},
        {with("1e2"), "「1e2」は -128 から 127 までの整数ではありません", 0},
        {with("5;"), "", 5},
        {"1 2", "値が 2 個あります。256 個を指定してください", 0},
        {"", "値が 0 個あります。256 個を指定してください", 0},
    };
    // Rows that are refused expect w[0] to stay 0, so a bad value must never be written into the
    // wave. Hex with a sign is taken, and "5;" is read as 5.
    for (const auto& c : cases) {
        std::array<std::int16_t, 256> w {};
        EXPECT_EQ(sampletext::Parse(c.text, w.data()), c.error) << c.text.substr(0, 10);
        EXPECT_EQ(w[0], c.first) << c.text.substr(0, 10);
    }
}

}  // namespace

#include "wave/FileKindU.h"

namespace {

TEST(FileKind, ByTheEndingInAnyCase)
{
    // Only the last dot in the whole path counts, matched in any case: "/a.vrf/b" has it in a
    // folder name, and "vrf" and "x." have no ending at all.
    const std::pair<const char*, TFileKind> cases[] = {
        {"/a/b.vrf", TFileKind::Waveform}, {"B.VRF", TFileKind::Waveform}, {"x.Wav", TFileKind::Wave},
        {"/a.vrf/b", TFileKind::Other},    {"vrf", TFileKind::Other},      {"x.wav.txt", TFileKind::Other},
        {"", TFileKind::Other},            {"x.", TFileKind::Other},       {"/a/b.VRB", TFileKind::Bank},
    };
    for (auto [name, kind] : cases) EXPECT_EQ(KindOfFile(name), kind) << name;
}

}  // namespace
