// Banks: the .vrb file and its refusals, the morphs against their
// definitions (the spectral one summed term by term in MPFR), effects on a
// range, a folder in and VRF files out.
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "wave/BankEffectsU.h"
#include "wave/BankFileU.h"
#include "wave/BankFolderU.h"
#include "wave/BankMorphU.h"
#include "wave/ReadWaveU.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using bank::TFrame;
using bank::TFrames;

// Builds a frame whose sample `i` is `f(i)`, for `i` from 0 to 255.
TFrame FrameOf(const std::function<int(int)>& f)
{
    TFrame x {};
    for (int i = 0; i < 256; ++i) x[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(f(i));
    return x;
}

// A seeded frame of uniform samples in [lo, hi], the same for the same seed.
TFrame Random(unsigned seed, int lo = -128, int hi = 127)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(lo, hi);
    return FrameOf([&](int) { return u(rng); });
}

// `n` bytes from the low eight bits of a seeded generator.
std::vector<std::uint8_t> Bytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

// ---- the file ----

TEST(BankFile, EveryByteIsASignedSampleBothWays)
{
    // `i * 7 + i / 256` differs between frames, so a decode that took samples from the wrong frame
    // would show. Each byte must read back as the signed byte with the same bits.
    std::vector<std::uint8_t> bytes(3 * 256);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const auto frames = bank::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[1][0], static_cast<std::int8_t>(bytes[256]));
    EXPECT_EQ((*frames)[2][255], static_cast<std::int8_t>(bytes[767]));
    EXPECT_EQ(bank::Encode(*frames), bytes);
    // Samples -128 to 127 in order: -128 must encode as 0x80 and 127 as 0x7F, two's complement in
    // one byte.
    const TFrame extremes = FrameOf([](int i) { return i - 128; });
    EXPECT_EQ(bank::Encode({extremes})[0], 0x80);
    EXPECT_EQ(bank::Encode({extremes})[255], 0x7F);
}

// Banks of 1, 2, 255 and 256 frames must load to that many frames and save back to the same bytes.
TEST(BankFile, LoadsWhatSaveWroteAndRefusesEverySizeNoBankHas)
{
    TTempDir dir("bank-file");
    for (const std::size_t frames : {1u, 2u, 255u, 256u}) {
        const auto bytes = Bytes(frames * 256, static_cast<unsigned>(frames));
        WriteFile(dir("ok.vrb"), bytes);
        const TFrames loaded = bank::Load(dir("ok.vrb"));
        ASSERT_EQ(loaded.size(), frames);
        bank::Save(dir("again.vrb"), loaded);
        EXPECT_EQ(ReadAll(dir("again.vrb")), bytes);
    }
    // 65792 bytes is 257 frames, one more than a bank may hold.
    const struct {
        std::size_t size;
        std::string reason;
    } refused[] = {
        {0, "空のファイルです"},
        {255, "大きさ 255 バイトが 256 バイトの倍数ではありません"},
        {257, "大きさ 257 バイトが 256 バイトの倍数ではありません"},
        {65535, "大きさ 65535 バイトが 256 バイトの倍数ではありません"},
        {65792, "大きさ 65792 バイトは 256 フレーム（65536 バイト）を超えています"},
    };
    // Each size is refused twice: by `Load`, whose message names the file, and by `Decode`, whose
    // reason comes back through `why`.
    for (const auto& r : refused) {
        WriteFile(dir("bad.vrb"), Bytes(r.size, 1));
        try {
            bank::Load(dir("bad.vrb"));
            ADD_FAILURE() << r.size << " bytes were taken";
        } catch (const bank::ERefused& e) {
            EXPECT_EQ(std::string(e.what()), "ファイル " + dir("bad.vrb") + " は不正なバンクファイルです（" + r.reason + "）");
        }
        std::string why;
        EXPECT_FALSE(bank::Decode(Bytes(r.size, 1).data(), r.size, &why));
        EXPECT_EQ(why, r.reason);
    }
    EXPECT_THROW(bank::Load(dir("missing.vrb")), EFOpenError);
    EXPECT_THROW(bank::Load(dir.path.string()), EFOpenError);  // a folder
}

// `Save` refuses zero frames and more than 256, and a folder it cannot create in. None of these
// may touch the old file or leave a temporary file next to it.
TEST(BankFile, SaveRefusesNoFrameAndTooManyAndKeepsTheOldFile)
{
    TTempDir dir("bank-save");
    const auto old = Bytes(512, 3);
    WriteFile(dir("b.vrb"), old);
    EXPECT_THROW(bank::Save(dir("b.vrb"), {}), std::invalid_argument);
    EXPECT_THROW(bank::Save(dir("b.vrb"), TFrames(257)), std::invalid_argument);
    EXPECT_THROW(bank::Save(dir("no/such/b.vrb"), TFrames(1)), EFCreateError);
    EXPECT_EQ(ReadAll(dir("b.vrb")), old);
    EXPECT_EQ(dir.Entries(), 1);  // no temporary file left behind
}

// Only the last extension of the file name is replaced. A dot in a folder's name is no extension,
// so `dir.x/a` gets `.vrb` added.
TEST(BankFile, ForceExtension)
{
    EXPECT_EQ(bank::ForceExtension("a"), "a.vrb");
    EXPECT_EQ(bank::ForceExtension("a.vrf"), "a.vrb");
    EXPECT_EQ(bank::ForceExtension("dir.x/a"), "dir.x/a.vrb");
    EXPECT_EQ(bank::ForceExtension("dir/a.b.wav"), "dir/a.b.vrb");
}

// ---- the crossfade ----

// The nearest whole number to num / den (den > 0), halves away from zero,
// found by trying every sample value: the definition, not its arithmetic.
int Nearest(long long num, long long den)
{
    // Starts at -129, outside the sample range, so the first candidate always takes its place. A
    // tie goes to the larger magnitude. For num 1 and den 2, r = 0 and r = 1 both give twice = 2,
    // and 1 wins.
    int best = -129;
    for (int r = -128; r <= 127; ++r) {
        const long long twice = 2 * std::llabs(r * den - num), bestTwice = 2 * std::llabs(best * den - num);
        if (twice < bestTwice || (twice == bestTwice && std::abs(r) > std::abs(best))) best = r;
    }
    return best;
}

TEST(BankMorph, CrossfadeIsExactlyTheDefinitionRounded)
{
    const struct {
        TFrame a, b;
        int ia, ib;
    } cases[] = {
        {FrameOf([](int) { return -128; }), FrameOf([](int) { return 127; }), 0, 255},
        {FrameOf([](int) { return 0; }), FrameOf([](int) { return 1; }), 0, 2},  // exactly half: away from zero
        {FrameOf([](int) { return 0; }), FrameOf([](int) { return -1; }), 4, 6},
        {FrameOf([](int) { return -3; }), FrameOf([](int) { return 4; }), 10, 14},
        {Random(1), Random(2), 3, 40},
        {Random(3), Random(4), 0, 7},
    };
    // Every frame from key to key, both ends included, must round (ib - k) * a + (k - ia) * b over
    // ib - ia to the nearest sample.
    for (const auto& c : cases) {
        for (int k = c.ia; k <= c.ib; ++k) {
            const TFrame got = bank::Crossfade(c.a, c.b, c.ia, c.ib, k);
            for (std::size_t i = 0; i < 256; ++i)
                ASSERT_EQ(got[i], Nearest((c.ib - k) * c.a[i] + (k - c.ia) * c.b[i], c.ib - c.ia))
                    << "keys " << c.ia << ".." << c.ib << " frame " << k << " sample " << i;
        }
    }
    // 0 to 1 halfway is 0.5 and gives 1; 0 to -1 halfway is -0.5 and gives -1.
    EXPECT_EQ(bank::Crossfade(cases[1].a, cases[1].b, 0, 2, 1)[0], 1);
    EXPECT_EQ(bank::Crossfade(cases[2].a, cases[2].b, 4, 6, 5)[0], -1);
    // Equal keys leave no span to divide by, so the call throws.
    EXPECT_THROW(bank::Crossfade(cases[0].a, cases[0].b, 3, 3, 3), std::invalid_argument);
}

// ---- the spectral morph, against its definition in MPFR ----

constexpr mpfr_prec_t kBits = 192;

// An MPFR number at 192 bits, set to +0 when made and cleared when it goes. Copying is deleted so
// that no value is cleared twice, and the conversion lets it be passed straight to `mpfr_`
// functions.
struct Mp {
    mpfr_t v;
    Mp()
    {
        mpfr_init2(v, kBits);
        mpfr_set_zero(v, 1);
    }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    operator mpfr_ptr() { return v; }
};

// The definition: the DFTs summed term by term; a value below 2^-150 (a
// zero that the rounding of 192 bits left behind) is zero; arg 0 is 0; d
// within 2^-150 of -pi is pi; every frame's sample summed over its harmonics.
struct TReference {
    // Holds pi and the cosine and sine of 2 pi m / 256 for every m, so each DFT term looks up its
    // angle instead of computing it.
    Mp pi, cosT[256], sinT[256];
    TReference()
    {
        mpfr_const_pi(pi, MPFR_RNDN);
        for (int m = 0; m < 256; ++m) {
            Mp x;
            mpfr_mul_ui(x, pi, 2 * static_cast<unsigned>(m), MPFR_RNDN);
            mpfr_div_ui(x, x, 256, MPFR_RNDN);
            mpfr_sin_cos(sinT[m], cosT[m], x, MPFR_RNDN);
        }
    }
    // MPFR's exponent `e` means |v| < 2^e, so an exponent at or below -150 puts the value under
    // 2^-150.
    static bool Tiny(mpfr_ptr v) { return mpfr_zero_p(v) || mpfr_get_exp(v) <= -150; }
    static void Snap(mpfr_ptr v)
    {
        if (Tiny(v)) mpfr_set_zero(v, 1);
    }
    // Harmonic `h` of frame `a`: re is the sum of a[n] cos(2 pi h n / 256), im is minus the sum of
    // a[n] sin(...). `(h * n) % 256` picks the same angle from the table, since the terms repeat
    // every 256. The snap to +0 before `atan2` makes a vanished part give angle 0, not a sign of
    // rounding noise.
    void Spectrum(const TFrame& a, int h, mpfr_ptr mag, mpfr_ptr arg)
    {
        Mp re, im, t;
        for (int n = 0; n < 256; ++n) {
            const int m = (h * n) % 256;
            mpfr_mul_si(t, cosT[m], a[static_cast<std::size_t>(n)], MPFR_RNDN);
            mpfr_add(re, re, t, MPFR_RNDN);
            mpfr_mul_si(t, sinT[m], a[static_cast<std::size_t>(n)], MPFR_RNDN);
            mpfr_sub(im, im, t, MPFR_RNDN);
        }
        Snap(re);
        Snap(im);
        mpfr_hypot(mag, re, im, MPFR_RNDN);
        mpfr_atan2(arg, im, re, MPFR_RNDN);
    }
    // Each sample's exact value for frame k.
    std::vector<double> Frame(const TFrame& a, const TFrame& b, int ia, int ib, int k, std::vector<Mp>& out)
    {
        // t runs from 0 at key `ia` to 1 at key `ib`.
        Mp t, one_t, twoPi, x, y, c, s;
        mpfr_set_si(t, k - ia, MPFR_RNDN);
        mpfr_div_si(t, t, ib - ia, MPFR_RNDN);
        mpfr_ui_sub(one_t, 1, t, MPFR_RNDN);
        mpfr_mul_ui(twoPi, pi, 2, MPFR_RNDN);
        for (auto& v : out) mpfr_set_zero(v, 1);
        // A real frame of 256 samples has distinct harmonics 0 to 128; the rest are their
        // conjugates.
        for (int h = 0; h <= 128; ++h) {
            Mp ma, aa, mb, ab, d, m, phase;
            Spectrum(a, h, ma, aa);
            Spectrum(b, h, mb, ab);
            // `atan2` gives angles in [-pi, pi], so d starts in [-2pi, 2pi]. The two corrections
            // bring it into (-pi, pi], with a value at or within 2^-150 of -pi taken as pi.
            mpfr_sub(d, ab, aa, MPFR_RNDN);
            if (mpfr_cmp(d, pi) > 0) mpfr_sub(d, d, twoPi, MPFR_RNDN);
            mpfr_add(x, d, pi, MPFR_RNDN);
            if (mpfr_cmp_ui(x, 0) <= 0 || Tiny(x)) mpfr_add(d, d, twoPi, MPFR_RNDN);
            // Magnitude goes in a straight line from a's to b's, and the phase turns from a's by t
            // * d.
            mpfr_mul(m, one_t, ma, MPFR_RNDN);
            mpfr_mul(y, t, mb, MPFR_RNDN);
            mpfr_add(m, m, y, MPFR_RNDN);
            mpfr_mul(phase, t, d, MPFR_RNDN);
            mpfr_add(phase, phase, aa, MPFR_RNDN);
            mpfr_sin_cos(s, c, phase, MPFR_RNDN);
            // Re(C_h e^(2 pi i h n / 256)), twice for the harmonics that
            // have a distinct conjugate.
            mpfr_mul_ui(m, m, h == 0 || h == 128 ? 1 : 2, MPFR_RNDN);
            // Adds m * cos(phase + 2 pi h n / 256) to sample n, expanded as cos phase cos - sin
            // phase sin, using the table.
            for (int n = 0; n < 256; ++n) {
                const int w = (h * n) % 256;
                mpfr_mul(x, c, cosT[w], MPFR_RNDN);
                mpfr_mul(y, s, sinT[w], MPFR_RNDN);
                mpfr_sub(x, x, y, MPFR_RNDN);
                mpfr_mul(x, x, m, MPFR_RNDN);
                mpfr_add(out[static_cast<std::size_t>(n)], out[static_cast<std::size_t>(n)], x, MPFR_RNDN);
            }
        }
        // Divides by 256 to finish the inverse DFT, and keeps each sample's exact value in `out`
        // as well as the double returned.
        std::vector<double> values;
        for (auto& v : out) {
            mpfr_div_ui(v, v, 256, MPFR_RNDN);
            values.push_back(mpfr_get_d(v, MPFR_RNDN));
        }
        return values;
    }
};

TEST(BankMorph, SpectralIsTheDefinitionSummedTermByTerm)
{
    TReference ref;
    const double pi = std::acos(-1.0);
    // One cycle of a sine of amplitude 100, rounded to whole samples.
    const TFrame sine = FrameOf([&](int i) { return static_cast<int>(std::lround(100 * std::sin(2 * pi * i / 256))); });
    const TFrame saw = FrameOf([](int i) { return i - 128; });
    const TFrame square = FrameOf([](int i) { return i < 128 ? 90 : -90; });  // no even harmonic
    // `noise` stops at -127 so that its negation still fits in a sample. Each harmonic of
    // `inverse` then lies opposite noise's, which makes d equal pi.
    const TFrame noise = Random(5, -127, 127), noise2 = Random(6, -40, 40);
    const TFrame inverse = FrameOf([&](int i) { return -noise[static_cast<std::size_t>(i)]; });
    const TFrame zero {};
    const struct {
        const char* name;
        TFrame a, b;
        int ia, ib;
    } cases[] = {
        {"sine to saw", sine, saw, 0, 9},
        {"square to saw: harmonics one key lacks", square, saw, 2, 13},
        {"a wave to its inverse: d is pi", noise, inverse, 0, 6},
        {"a negative mean to a positive one", FrameOf([](int) { return -5; }), FrameOf([](int) { return 7; }), 0, 4},
        {"silence to noise", zero, noise2, 0, 5},
        {"noise to silence", noise2, zero, 0, 5},
        {"noise to noise", noise, noise2, 1, 255},
    };
    int margin = 0, compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frames between the keys start as zeros; only the two keys are set.
        bank::TFrames frames(static_cast<std::size_t>(c.ib + 1));
        frames[static_cast<std::size_t>(c.ia)] = c.a;
        frames[static_cast<std::size_t>(c.ib)] = c.b;
        // An empty string means the keys were accepted.
        ASSERT_EQ(bank::FillBetweenKeys(frames, {c.ia, c.ib}, bank::TMorph::Spectral), "");
        // Frames far apart: a few, not every one of 254.
        const int stride = c.ib - c.ia > 20 ? 23 : 1;
        std::vector<Mp> exact(256);
        // Only the frames strictly between the keys are made, so only those are compared.
        for (int k = c.ia + 1; k < c.ib; k += stride) {
            const auto values = ref.Frame(c.a, c.b, c.ia, c.ib, k, exact);
            const TFrame& got = frames[static_cast<std::size_t>(k)];
            // The frame the fill wrote must equal the one `bank::Spectral` gives for that frame
            // alone.
            EXPECT_EQ(got, bank::Spectral(c.a, c.b, c.ia, c.ib, k));
            for (std::size_t i = 0; i < 256; ++i) {
                const double v = values[i];
                // Within 1e-9 of a half, the rounding turns on bits no
                // computation of this kind can promise: such a sample is
                // counted and told, not compared.
                if (std::fabs(std::fabs(v - std::trunc(v)) - 0.5) < 1e-9) {
                    ++margin;
                    std::printf("near a half, not compared: %s, frame %d, sample %zu: %.15f (got %d)\n", c.name, k, i, v,
                                got[i]);
                    continue;
                }
                ++compared;
                // The exact value may overshoot the sample range, so it is clamped before it is
                // compared.
                const long want = std::clamp(std::lround(v), -128L, 127L);
                ASSERT_EQ(got[i], want) << "frame " << k << " sample " << i << " exact " << v;
            }
        }
    }
    // Both counts go into the test report, so the number of skipped samples can be seen from run
    // to run.
    RecordProperty("compared", compared);
    RecordProperty("near_a_half", margin);
    EXPECT_GT(compared, 11000);  // 45 frames of 256
}

// With equal keys every frame between them must be the key exactly. The cases cover random
// samples, a wave alternating between the extremes, and silence, whose every harmonic has no
// magnitude.
TEST(BankMorph, SpectralBetweenEqualKeysGivesTheKeyBack)
{
    for (const TFrame& key : {Random(8), FrameOf([](int i) { return i % 2 ? 127 : -128; }), TFrame {}}) {
        const bank::TSpectralPair pair(key, key);
        for (int k = 1; k < 7; ++k) EXPECT_EQ(pair.At(0, 7, k), key) << "frame " << k;
    }
}

// Keys 3 and 4 have nothing between them. Frames 0 to 2 lie before the first key and 32 to 39
// after the last, so they too must stay as they were.
TEST(BankMorph, FillTouchesOnlyTheFramesBetweenKeysAndRefusesBadKeys)
{
    TFrames frames;
    for (unsigned k = 0; k < 40; ++k) frames.push_back(Random(100 + k));
    const TFrames before = frames;
    for (const bank::TMorph how : {bank::TMorph::Crossfade, bank::TMorph::Spectral}) {
        TFrames f = before;
        ASSERT_EQ(bank::FillBetweenKeys(f, {3, 4, 15, 31}, how), "");
        for (int k = 0; k < 40; ++k) {
            const auto u = static_cast<std::size_t>(k);
            if (k <= 3 || k == 4 || k == 15 || k >= 31)
                EXPECT_EQ(f[u], before[u]) << "frame " << k;
            else {
                // The keys on either side of frame `k`: 4 and 15 below 15, otherwise 15 and 31.
                const int ia = k < 15 ? 4 : 15, ib = k < 15 ? 15 : 31;
                const TFrame want = how == bank::TMorph::Crossfade
                                        ? bank::Crossfade(before[static_cast<std::size_t>(ia)], before[static_cast<std::size_t>(ib)], ia, ib, k)
                                        : bank::Spectral(before[static_cast<std::size_t>(ia)], before[static_cast<std::size_t>(ib)], ia, ib, k);
                EXPECT_EQ(f[u], want) << "frame " << k;
            }
        }
        // The maker that a caller asking frame by frame uses gives the same.
        const bank::TMaker make = bank::Maker(how);
        EXPECT_EQ(make(before[4], before[15], 4, 15, 9), f[9]);
        EXPECT_EQ(make(before[15], before[31], 15, 31, 20), f[20]);
        EXPECT_EQ(make(before[4], before[15], 4, 15, 5), f[5]);
    }
    // A refused fill returns its reason and must leave every frame untouched.
    const struct {
        std::vector<int> keys;
        std::string why;
    } refused[] = {
        {{}, "キーのフレームが 2 つ以上必要です"},
        {{5}, "キーのフレームが 2 つ以上必要です"},
        {{0, 40}, "キーのフレーム 40 はバンクにありません（フレームは 0〜39）"},
        {{-1, 3}, "キーのフレーム -1 はバンクにありません（フレームは 0〜39）"},
        {{3, 3}, "キーのフレームが小さい順に並んでいません"},
        {{9, 2}, "キーのフレームが小さい順に並んでいません"},
    };
    for (const auto& r : refused) {
        TFrames f = before;
        EXPECT_EQ(bank::FillBetweenKeys(f, r.keys, bank::TMorph::Spectral), r.why);
        EXPECT_EQ(f, before);
    }
}

// ---- effects on a range ----

TEST(BankEffects, EachFrameOfTheRangeAsTheEditorsEffectAndNoOther)
{
    // Every effect on frames 1 to 3 must equal the editor's effect applied to each of those frames
    // alone. Frames 0, 4 and 5 must stay as they were, and random frames must be reported as
    // changed.
    TFrames before;
    for (unsigned k = 0; k < 6; ++k) before.push_back(Random(200 + k));
    for (const effects::TEffect e : effects::kAll) {
        TFrames f = before;
        bool changed = false;
        ASSERT_EQ(bank::ApplyToRange(f, 1, 3, e, &changed), "");
        EXPECT_TRUE(changed) << effects::NameOf(e);
        for (std::size_t k = 0; k < f.size(); ++k) {
            TFrame want = before[k];
            if (k >= 1 && k <= 3) effects::Apply(e, want.data());
            EXPECT_EQ(f[k], want) << effects::NameOf(e) << " frame " << k;
        }
    }
    // Normalizing silence changes nothing. `changed` starts true, so the call must be seen to
    // clear it.
    TFrames silent(3);
    bool changed = true;
    EXPECT_EQ(bank::ApplyToRange(silent, 0, 2, effects::TEffect::Normalize, &changed), "");
    EXPECT_FALSE(changed);
    // A reversed range, one past the last frame, and a negative start are all refused, leaving the
    // frames untouched.
    const struct {
        int first, last;
        std::string why;
    } refused[] = {
        {4, 2, "フレームの範囲 4-2 が逆です"},
        {0, 6, "フレームの範囲 0-6 はバンクにありません（フレームは 0〜5）"},
        {-1, 0, "フレームの範囲 -1-0 はバンクにありません（フレームは 0〜5）"},
    };
    for (const auto& r : refused) {
        TFrames f = before;
        EXPECT_EQ(bank::ApplyToRange(f, r.first, r.last, effects::TEffect::Invert), r.why);
        EXPECT_EQ(f, before);
    }
}

// ---- a folder in, VRF files out ----

TEST(BankFolder, NaturalOrder)
{
    // Digit runs compare by value, so w2 sorts before w10. At equal value and identical text after
    // the number, the run with leading zeros comes first, so w02 sorts before w2.
    std::vector<std::string> names = {"w10.vrf", "w2.vrf", "w1.wav", "w02.vrf", "a.vrf", "w1b.vrf", "w001.vrf", "b"};
    std::sort(names.begin(), names.end(), bank::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string> {"a.vrf", "b", "w001.vrf", "w1.wav", "w1b.vrf", "w02.vrf", "w2.vrf", "w10.vrf"}));
}

TEST(BankFolder, VrfFilesAsTheyAreWaveFilesAsTheImportTakesThemInNaturalOrder)
{
    // The folder mixes an upper-case `.VRF`, a WAVE file of 600 samples, a text file, a bank and a
    // folder named like a VRF file. Only the two VRF files and the WAVE file count, in the order
    // wave1, wave2, wave10.
    TTempDir dir("bank-folder");
    const TFrame one = Random(1), ten = Random(10);
    WriteFile(dir("wave10.vrf"), bank::Encode({ten}));
    WriteFile(dir("wave1.VRF"), bank::Encode({one}));
    std::vector<std::int16_t> samples(600);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(20000 * std::sin(i / 40.0));
    WriteFile(dir("wave2.wav"), MakeWave(samples));
    WriteFile(dir("notes.txt"), {1, 2, 3});
    WriteFile(dir("another.vrb"), bank::Encode({one, ten}));  // a bank is no waveform
    fs::create_directory(dir("folder.vrf"));
    const TFrames frames = bank::ImportFolder(dir.path.string());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], one);
    EXPECT_EQ(frames[2], ten);
    // The WAVE file's frame must equal what `TReadWave` makes of it, each value converted by
    // `SampleFromResampled`. Its message callback does nothing.
    TReadWave reader([](const std::string&) {});
    ASSERT_TRUE(reader.LoadFromFile(dir("wave2.wav")));
    std::int32_t values[256];
    reader.GetWave(values);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(frames[1][i], SampleFromResampled(values[i])) << i;
}

TEST(BankFolder, RefusesNamingTheFolderOrTheFile)
{
    TTempDir dir("bank-folder-refused");
    // Returns the refusal's message, or "taken" if the folder was accepted.
    const auto refusal = [](const std::string& folder) {
        try {
            bank::ImportFolder(folder);
        } catch (const bank::ERefused& e) {
            return std::string(e.what());
        }
        return std::string("taken");
    };
    // The folder is not empty, yet it holds no waveform file.
    fs::create_directory(dir("empty"));
    WriteFile(dir("empty/readme.txt"), {1});
    EXPECT_EQ(refusal(dir("empty")), "フォルダ " + dir("empty") + " には VRF ファイルも WAVE ファイルもありません");
    fs::create_directory(dir("many"));
    // 257 waveform files are one too many; removing one leaves 256, which is accepted.
    for (int i = 0; i < 257; ++i) WriteFile(dir("many/" + std::to_string(i) + ".vrf"), std::vector<std::uint8_t>(256));
    EXPECT_EQ(refusal(dir("many")), "フォルダ " + dir("many") + " には波形のファイルが 257 個あります（256 個まで）");
    fs::remove(dir("many/0.vrf"));
    EXPECT_EQ(bank::ImportFolder(dir("many")).size(), 256u);
    fs::create_directory(dir("short"));
    WriteFile(dir("short/a.vrf"), std::vector<std::uint8_t>(256));
    // A 100-byte VRF file is refused, and the message gives its full path.
    WriteFile(dir("short/b.vrf"), std::vector<std::uint8_t>(100));
    EXPECT_EQ(refusal(dir("short")), "ファイル " + (fs::path(dir("short")) / "b.vrf").string() + " は不正なVRFファイルです");
    fs::create_directory(dir("wave"));
    // Four bytes that only begin like a WAVE file are refused with the reader's reason in
    // brackets.
    WriteFile(dir("wave/a.wav"), {'R', 'I', 'F', 'F'});
    EXPECT_EQ(refusal(dir("wave")), "ファイル " + (fs::path(dir("wave")) / "a.wav").string() + " は取り込めません（異常なデータです.）");
    EXPECT_THROW(bank::ImportFolder(dir("missing")), EFOpenError);
}

// Saving goes on past a file it cannot write and reports it in the returned list instead of
// throwing. Names count from one, so frame 4 is `pad-005.vrf`, the folder in the way, while the
// old `pad-003.vrf` is replaced.
TEST(BankFolder, VrfFilesWrittenAsOneBatchNamedFromOne)
{
    TTempDir dir("bank-vrf-files");
    TFrames frames;
    for (unsigned k = 0; k < 12; ++k) frames.push_back(Random(300 + k));
    WriteFile(dir("pad-003.vrf"), std::vector<std::uint8_t>(256, 9));  // replaced
    fs::create_directory(dir("pad-005.vrf"));                          // cannot be
    const auto failures = bank::SaveAsVrfFiles(frames, dir.path.string(), "pad");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fileName, dir("pad-005.vrf"));
    EXPECT_EQ(failures[0].message, "ファイル " + dir("pad-005.vrf") + " を作成できません: Is a directory");
    for (int k = 0; k < 12; ++k) {
        if (k == 4) continue;
        EXPECT_EQ(ReadAll(dir(bank::VrfFileName("pad", k))), bank::Encode({frames[static_cast<std::size_t>(k)]})) << k;
    }
    EXPECT_EQ(bank::VrfFileName("pad", 0), "pad-001.vrf");
    EXPECT_EQ(bank::VrfFileName("pad", 255), "pad-256.vrf");
    // 11 files written plus the `pad-005.vrf` folder make 12, so no temporary file may remain.
    EXPECT_EQ(dir.Entries(), 12);  // nothing temporary left
}

}  // namespace
