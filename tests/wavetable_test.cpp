// Wavetables: the export's frames one after another, the import against the
// reverse resampling's definition summed term by term in MPFR, the round
// trips, and every refusal with its reason.
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "wave/SndfileMemoryU.h"
#include "wave/WavetableU.h"

#include <gtest/gtest.h>
#include <mpfr.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using bank::TFrame;
using bank::TFrames;
using synth_export::TBits;

// A sound file in memory: `words` interleaved full-scale 32-bit words (or
// floats), written by libsndfile, with a clm chunk when given one.
std::vector<std::uint8_t> SoundFile(int format, int channels, const std::vector<int>& words,
                                    const std::vector<float>& floats = {}, const std::string& clm = "")
{
    // The sample rate is fixed at 44100 for every file built here; only the channel count, the
    // format and the data vary between callers.
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    std::vector<std::uint8_t> bytes;
    // libsndfile's virtual I/O goes through memory, which is built over bytes; the vector is
    // returned only after sf_close, once the whole file has gone into it.
    TSndfileMemory memory = TSndfileMemory::Writing(bytes);
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // The EXPECT above has already recorded the failed open; the empty vector then reaches the
    // import as an empty file.
    if (!f) return bytes;
    // libsndfile adds a PEAK chunk to float files by default; turning it off keeps the file to the
    // header, the samples and any clm chunk given.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (!clm.empty()) {
        SF_CHUNK_INFO chunk {};
        // Chunk ids are four bytes, so the clm id carries its trailing space and no terminator.
        std::memcpy(chunk.id, "clm ", 4);
        chunk.id_size = 4;
        // A mutable copy, because chunk.data takes a non-const pointer; datalen counts the text
        // without a terminating NUL.
        std::string text = clm;
        chunk.datalen = static_cast<unsigned>(text.size());
        chunk.data = text.data();
        EXPECT_EQ(sf_set_chunk(f, &chunk), SF_ERR_NO_ERROR);
    }
    // Nonempty floats take precedence and words is then ignored; sf_write_int takes each int as a
    // full-scale 32-bit word and scales it to the file's sample format.
    if (!floats.empty())
        sf_write_float(f, floats.data(), static_cast<sf_count_t>(floats.size()));
    else
        sf_write_int(f, words.data(), static_cast<sf_count_t>(words.size()));
    // Closing completes the header with the final sizes, so bytes is a whole file only after this
    // call.
    sf_close(f);
    return bytes;
}

// What Read recovers from a file: its header fields, every sample as a full-scale int in
// interleaved order, and the text of each clm chunk.
struct TReadBack {
    SF_INFO info {};
    std::vector<int> words;
    std::vector<std::string> clm;  // every clm chunk's text
};

// Opens bytes with libsndfile, reads all frames as ints and gathers every clm chunk's text in file
// order; on a failed open the failure is recorded and an empty TReadBack is returned.
TReadBack Read(const std::vector<std::uint8_t>& bytes)
{
    TSndfileMemory m = TSndfileMemory::Reading(bytes.data(), bytes.size());
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    TReadBack r;
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &r.info, &m);
    EXPECT_NE(f, nullptr);
    if (!f) return r;
    // One int per channel per frame, interleaved: 2 channels of 100 frames give 200 words.
    r.words.resize(static_cast<std::size_t>(r.info.frames * r.info.channels));
    sf_readf_int(f, r.words.data(), r.info.frames);
    SF_CHUNK_INFO want {};
    std::memcpy(want.id, "clm ", 4);
    want.id_size = 4;
    // The iterator is null when the file has no clm chunk, so the loop runs zero times and clm
    // stays empty.
    for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(f, &want); it; it = sf_next_chunk_iterator(it)) {
        SF_CHUNK_INFO got {};
        sf_get_chunk_size(it, &got);
        std::vector<char> data(got.datalen);
        got.data = data.data();
        sf_get_chunk_data(it, &got);
        // The text stops at the first NUL, so a terminator or padding byte stored in the chunk is
        // left out; data with no NUL is kept whole.
        r.clm.emplace_back(data.begin(), std::find(data.begin(), data.end(), '\0'));
    }
    sf_close(f);
    return r;
}

// Every value of n frames is drawn uniformly from -128 .. 127 with a fixed seed, so each run
// exports and compares the same bank.
TFrames RandomFrames(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(-128, 127);
    TFrames frames(n);
    for (TFrame& f : frames)
        for (auto& v : f) v = static_cast<std::int16_t>(u(rng));
    return frames;
}

// Frames of a few harmonics below 128, rounded to whole numbers, whose
// trigonometric polynomial stays well inside -128 .. 127, so that no
// exported sample is limited; one has a strong Nyquist term as well.
TFrames SmoothFrames(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> harmonic(1, 127);
    std::uniform_real_distribution<double> phase(0, 6.283185307179586), share(0, 1);
    TFrames frames(n);
    // Each frame gets four harmonics from 1 .. 127 with random phases, and amplitude shares
    // divided by their total so that they add up to one.
    for (std::size_t k = 0; k < n; ++k) {
        double h[4], a[4], p[4], total = 0;
        for (int j = 0; j < 4; ++j) {
            h[j] = harmonic(rng);
            a[j] = share(rng);
            p[j] = phase(rng);
            total += a[j];
        }
        for (int i = 0; i < 256; ++i) {
            // Frame 0 carries an alternating ±50 Nyquist term plus 40 spread over its harmonics,
            // so |v| ≤ 50 + 40 = 90; every other frame peaks at 100 at most, inside -128 .. 127
            // either way.
            double v = k == 0 ? 50.0 * (i % 2 ? -1 : 1) : 0.0;
            for (int j = 0; j < 4; ++j) v += (k == 0 ? 40 : 100) * a[j] / total * std::cos(6.283185307179586 * h[j] * i / 256 + p[j]);
            // lround rounds halves away from zero, so each value lands on a whole number before it
            // is stored.
            frames[k][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(v));
        }
    }
    return frames;
}

// At 256 points each export sample is one frame value, so every depth from unsigned 8 bits to
// float must give the bank back exactly.
TEST(Wavetable, RoundTripAt256PointsGivesTheBankBackByteForByte)
{
    const TFrames frames = RandomFrames(256, 1);
    for (const TBits bits : {TBits::U8, TBits::S16, TBits::S24, TBits::F32}) {
        for (const bool marker : {false, true}) {
            synth_export::TOptions o;
            o.length = 256;
            o.bits = bits;
            o.cycleMarker = marker;
            const auto file = wavetable::Export(frames, o);
            // Without the marker the length 256 is passed explicitly; with it, nullopt leaves the
            // clm chunk to set the length.
            const TFrames back =
                wavetable::ImportBytes(file.data(), file.size(), marker ? std::nullopt : std::optional<int>(256), "t.wav");
            // Comparing the encoded banks fails on any difference in any frame, and the message
            // carries the depth and whether the marker was written.
            EXPECT_EQ(bank::Encode(back), bank::Encode(frames)) << static_cast<int>(bits) << (marker ? " marked" : "");
        }
    }
}

// At 2048 points each frame is resampled up on export and back down on import, so only frames
// whose harmonics all lie below 128 are expected back exactly; the 24-bit case runs a full 256
// frames, the others 32.
TEST(Wavetable, RoundTripAt2048PointsForFramesOfHarmonicsBelow128)
{
    const struct {
        TBits bits;
        std::size_t frames;
    } cases[] = {{TBits::S24, 256}, {TBits::S16, 32}, {TBits::F32, 32}};
    for (const auto& c : cases) {
        const TFrames frames = SmoothFrames(c.frames, 2);
        synth_export::TOptions o;
        o.length = 2048;
        o.bits = c.bits;
        o.cycleMarker = true;
        const auto file = wavetable::Export(frames, o);
        // Each frame takes 2048 samples in the file, so 32 frames give 65536.
        ASSERT_EQ(Read(file).info.frames, static_cast<sf_count_t>(2048 * c.frames));
        const TFrames back = wavetable::ImportBytes(file.data(), file.size(), std::nullopt, "t.wav");
        EXPECT_EQ(bank::Encode(back), bank::Encode(frames)) << static_cast<int>(c.bits);
    }
}

// ---- the import against its definition ----

struct Mp {
    mpfr_t v;
    // Each value gets 160 bits of precision and starts at +0, the starting value the sums in
    // Reference rely on.
    Mp()
    {
        mpfr_init2(v, 160);
        mpfr_set_zero(v, 1);
    }
    ~Mp() { mpfr_clear(v); }
    // An mpfr_t owns its limbs, so a copy would clear them twice; std::vector<Mp>(n) builds each
    // element in place and needs no copy.
    Mp(const Mp&) = delete;
    // Lets an Mp be passed straight to the mpfr functions that take an mpfr_ptr.
    operator mpfr_ptr() { return v; }
};

// x[m] = (1/L) sum_h w_h Re(F_h e^(2 pi i h m / 256)), F the L-point DFT of
// the mixed values: w_0 = 1; above 256 points w_h = 2 for h = 1 .. 128 (the
// two halves of the 128th, at +128 and -128, back in one); below, w_h = 2
// for h < L/2 and 1 for h = L/2.
std::vector<double> Reference(const std::vector<double>& v)
{
    // L is the frame length of the mixed values; the result always has 256 points, whatever L is.
    const int L = static_cast<int>(v.size());
    Mp pi, x, re, im, t, y;
    mpfr_const_pi(pi, MPFR_RNDN);
    // cos and sin of 2 pi j / L and of 2 pi j / 256.
    auto circle = [&](int n, std::vector<Mp>& c, std::vector<Mp>& s) {
        for (int j = 0; j < n; ++j) {
            // The angle 2 pi j / n, whose sine and cosine fill entry j of the tables.
            mpfr_mul_ui(x, pi, 2 * static_cast<unsigned long>(j), MPFR_RNDN);
            mpfr_div_ui(x, x, static_cast<unsigned long>(n), MPFR_RNDN);
            mpfr_sin_cos(s[static_cast<std::size_t>(j)], c[static_cast<std::size_t>(j)], x, MPFR_RNDN);
        }
    };
    // sum holds one accumulator per output point, each starting at zero from Mp's constructor.
    std::vector<Mp> cL(static_cast<std::size_t>(L)), sL(static_cast<std::size_t>(L)), c256(256), s256(256), sum(256);
    circle(L, cL, sL);
    circle(256, c256, s256);
    // The highest harmonic summed: 128 above 256 points, otherwise L / 2 rounded down, so L = 100
    // stops at 50 and L = 3 at 1.
    const int top = L > 256 ? 128 : L / 2;
    for (int h = 0; h <= top; ++h) {
        mpfr_set_zero(re, 1);
        mpfr_set_zero(im, 1);
        for (int n = 0; n < L; ++n) {
            // h n is reduced modulo L to index the tables, so every angle is one of the L exact
            // entries; re += v cos and im -= v sin build F_h with the DFT's e^(-i theta).
            const auto j = static_cast<std::size_t>((static_cast<long long>(h) * n) % L);
            mpfr_mul_d(t, cL[j], v[static_cast<std::size_t>(n)], MPFR_RNDN);
            mpfr_add(re, re, t, MPFR_RNDN);
            mpfr_mul_d(t, sL[j], v[static_cast<std::size_t>(n)], MPFR_RNDN);
            mpfr_sub(im, im, t, MPFR_RNDN);
        }
        // Weight 1 for the DC term, and for an exact Nyquist term when L is even and below 256 (L
        // = 100 at h = 50); L = 3 has no such term, so its h = 1 gets weight 2.
        const unsigned w = h == 0 || (L < 256 && 2 * h == L) ? 1 : 2;
        for (int m = 0; m < 256; ++m) {
            // Re(F_h e^(i phi)) = re cos phi - im sin phi, with phi = 2 pi h m / 256 taken from
            // the 256-entry tables in the same way.
            const auto j = static_cast<std::size_t>((h * m) % 256);
            mpfr_mul(t, re, c256[j], MPFR_RNDN);
            mpfr_mul(y, im, s256[j], MPFR_RNDN);
            mpfr_sub(t, t, y, MPFR_RNDN);
            mpfr_mul_ui(t, t, w, MPFR_RNDN);
            mpfr_add(sum[static_cast<std::size_t>(m)], sum[static_cast<std::size_t>(m)], t, MPFR_RNDN);
        }
    }
    std::vector<double> out(256);
    for (std::size_t m = 0; m < 256; ++m) {
        // The 1/L factor is applied once, at the end, before each point is rounded to the nearest
        // double.
        mpfr_div_ui(sum[m], sum[m], static_cast<unsigned long>(L), MPFR_RNDN);
        out[m] = mpfr_get_d(sum[m], MPFR_RNDN);
    }
    return out;
}

TEST(Wavetable, ImportIsTheReverseResamplingSummedTermByTerm)
{
    const struct {
        // length is the frame length in samples that the import is told; channels are summed into
        // one value before the comparison.
        int length, channels, format, bits;  // bits 32: float
    } cases[] = {
        {2, 1, SF_FORMAT_PCM_16, 16},  {3, 2, SF_FORMAT_PCM_16, 16},  {100, 1, SF_FORMAT_PCM_24, 24},
        {255, 1, SF_FORMAT_FLOAT, 32}, {257, 2, SF_FORMAT_PCM_16, 16}, {300, 3, SF_FORMAT_PCM_24, 24},
        {1000, 1, SF_FORMAT_PCM_U8, 8}, {2048, 2, SF_FORMAT_FLOAT, 32},
    };
    std::mt19937 rng(9);
    int margin = 0, compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.bits) + " bits");
        // Two frames per case; n counts every interleaved word, e.g. 3 × 2 × 2 = 12 for the
        // 3-sample stereo case.
        const int frames = 2, n = c.length * frames * c.channels;
        // Samples within each format's range, as full-scale words (floats:
        // 24-bit fractions, which the float and the words hold exactly).
        std::uniform_int_distribution<int> u(-(1 << (std::min(c.bits, 24) - 1)), (1 << (std::min(c.bits, 24) - 1)) - 1);
        std::vector<int> words(static_cast<std::size_t>(n));
        std::vector<float> floats;
        // Each draw moves to the top of the 32-bit word: a 16-bit value is multiplied by 65536,
        // and a 24-bit or float value by 256, so the file's format holds it exactly.
        for (int& w : words) w = u(rng) * (1 << (32 - std::min(c.bits, 24)));
        if (c.bits == 32)
            for (int w : words) floats.push_back(static_cast<float>(w / 2147483648.0));
        const auto file = SoundFile(SF_FORMAT_WAV | c.format, c.channels, words, floats);
        // These files carry no clm chunk, so the length is given.
        const TFrames got = wavetable::ImportBytes(file.data(), file.size(), c.length, "t.wav");
        ASSERT_EQ(got.size(), static_cast<std::size_t>(frames));
        for (int k = 0; k < frames; ++k) {
            // The mix: the words' sum / channels toward zero; full scale 128.
            std::vector<double> v(static_cast<std::size_t>(c.length));
            for (int i = 0; i < c.length; ++i) {
                long long sum = 0;
                for (int ch = 0; ch < c.channels; ++ch)
                    sum += words[static_cast<std::size_t>((k * c.length + i) * c.channels + ch)];
                // Integer division truncates toward zero, then dividing by 2^24 puts full scale
                // 2^31 at 128: a word of 1 << 24 becomes 1.0, and stereo words 3 and -8 mix to -5
                // / 2 = -2 before scaling.
                v[static_cast<std::size_t>(i)] = static_cast<double>(sum / c.channels) / 16777216.0;
            }
            const auto want = Reference(v);
            for (std::size_t m = 0; m < 256; ++m) {
                // Points within 1e-9 of a half are skipped and counted, because there the rounded
                // result would hinge on errors too small to settle.
                if (std::fabs(std::fabs(want[m] - std::trunc(want[m])) - 0.5) < 1e-9) {
                    ++margin;
                    std::printf("near a half, not compared: frame %d, sample %zu: %.15f\n", k, m, want[m]);
                    continue;
                }
                ++compared;
                // The import's value must be the exact one rounded to nearest, halves away from
                // zero, and limited to -128 .. 127.
                ASSERT_EQ(got[static_cast<std::size_t>(k)][m], std::clamp(std::lround(want[m]), -128L, 127L))
                    << "frame " << k << " point " << m << " exact " << want[m];
            }
        }
    }
    // The number of skipped points is stored with the test's recorded properties, such as gtest's
    // XML report.
    RecordProperty("near_a_half", margin);
    // 8 cases × 2 frames × 256 points = 4096, so at most 95 points may be skipped.
    EXPECT_GT(compared, 4000);
}

// ---- refusals ----

std::string Refusal(const std::vector<std::uint8_t>& file, std::optional<int> length)
{
    // Returns the refusal's message, or "taken" when the import succeeds; any exception other than
    // bank::ERefused passes through to the test.
    try {
        wavetable::ImportBytes(file.data(), file.size(), length, "t.wav");
    } catch (const bank::ERefused& e) {
        return e.what();
    }
    return "taken";
}

TEST(Wavetable, EveryRefusalNamesTheFileAndTheReason)
{
    // 514 samples at length 2 make 257 frames, one over the limit; the 2048 nonzero samples serve
    // every case that needs a readable file.
    const std::vector<int> samples2048(2048, 1 << 20), samples514(514, 0);
    const std::vector<std::uint8_t> garbage(300, 'x');
    // The garbage is opened directly, so the expected reason is whatever libsndfile itself reports
    // for data it does not recognise.
    TSndfileMemory m = TSndfileMemory::Reading(garbage.data(), garbage.size());
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    SF_INFO info {};
    ASSERT_EQ(sf_open_virtual(&io, SFM_READ, &info, &m), nullptr);
    const std::string notSound = sf_strerror(nullptr);
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Each case pairs a file and a given length (nullopt to rely on the marker) with the reason
    // its refusal must state.
    const struct {
        std::vector<std::uint8_t> file;
        std::optional<int> length;
        std::string reason;
    } cases[] = {
        {garbage, 2048, notSound},
        {SoundFile(wav16, 1, {}), 2048, "音が入っていません"},
        {SoundFile(wav16, 1, samples2048, {}, "<!>1 01000000"), std::nullopt, "clm チャンクのフレームの長さ 1 は 2 より短いです"},
        {SoundFile(wav16, 1, samples2048, {}, "<!>70000 01000000"), std::nullopt,
         "clm チャンクのフレームの長さ 70000 は 65536 より長いです"},
        {SoundFile(wav16, 1, samples2048, {}, "<!>256 01000000"), 2048, "clm チャンクのフレームの長さ 256 と指定の長さ 2048 が違います"},
        {SoundFile(wav16, 1, samples2048), std::nullopt, "フレームの長さがわかりません（clm チャンクがありません）"},
        {SoundFile(wav16, 1, samples2048, {}, "other words"), std::nullopt, "フレームの長さがわかりません（clm チャンクがありません）"},
        {SoundFile(wav16, 1, samples2048), 1, "フレームの長さ 1 は 2 より短いです"},
        {SoundFile(wav16, 1, samples2048), 65537, "フレームの長さ 65537 は 65536 より長いです"},
        {SoundFile(wav16, 1, samples2048), 1000, "2048 サンプルはフレームの長さ 1000 で割り切れません"},
        {SoundFile(wav16, 1, samples514), 2, "フレームが 257 個あります（256 個まで）"},
        {SoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, std::vector<int>(256 * 65536 + 1)), 2,
         "長すぎます（16777217 サンプル、256 × 65536 サンプルまで）"},
    };
    // Every refusal wraps its reason in one message that names the file as passed, here t.wav.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.file, c.length), "ファイル t.wav はウェーブテーブルとして読めません（" + c.reason + "）");
    // The marker decides; a given length that agrees with it is fine.
    EXPECT_EQ(wavetable::ImportBytes(cases[4].file.data(), cases[4].file.size(), 256, "t.wav").size(), 8u);
}

TEST(Wavetable, FilesProbedAndImportedByName)
{
    TTempDir dir("wavetable-files");
    const TFrames frames = RandomFrames(3, 4);
    synth_export::TOptions o;
    o.length = 600;
    o.bits = TBits::S24;
    o.cycleMarker = true;
    // Three frames of 600 samples at 24 bits with the marker, so Probe must report 1800 samples,
    // one channel and a marked length of 600.
    wavetable::Save(dir("t.wav"), frames, o);
    const auto info = wavetable::Probe(dir("t.wav"));
    EXPECT_EQ(info.samples, 1800);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.markedLength, 600);
    // Import by path must give the same bank as ImportBytes on the file's bytes with no length
    // given.
    EXPECT_EQ(wavetable::Import(dir("t.wav")), wavetable::ImportBytes(ReadAll(dir("t.wav")).data(), ReadAll(dir("t.wav")).size(), std::nullopt, "t"));
    EXPECT_THROW(wavetable::Import(dir("missing.wav")), EFOpenError);
    // The directory itself cannot be opened as a sound file, which raises the same EFOpenError as
    // a missing file.
    EXPECT_THROW(wavetable::Probe(dir.path.string()), EFOpenError);
    WriteFile(dir("text.wav"), std::vector<std::uint8_t>(100, 'x'));
    // A file that opens but holds no sound is a refusal, not an open error.
    EXPECT_THROW(wavetable::Probe(dir("text.wav")), bank::ERefused);
    // The directory no does not exist, so the file cannot be created.
    EXPECT_THROW(wavetable::Save(dir("no/t.wav"), frames, o), EFCreateError);
}

// Each length divides the sample count, lies in 2 .. 65536 and leaves at most 256 frames: for
// 4096, 8 would give 512 frames, so 16 comes first; 1 has no such length.
TEST(Wavetable, FrameLengthsThatDivideIntoAtMost256Frames)
{
    EXPECT_EQ(wavetable::FrameLengths(4096), (std::vector<int> {16, 32, 64, 128, 256, 512, 1024, 2048, 4096}));
    EXPECT_EQ(wavetable::FrameLengths(6), (std::vector<int> {2, 3, 6}));
    EXPECT_EQ(wavetable::FrameLengths(1), std::vector<int> {});
    EXPECT_EQ(wavetable::FrameLengths(256 * 65536).front(), 65536);
    EXPECT_TRUE(wavetable::FrameLengths(256 * 65536 + 1).empty());
}

// ---- the export ----

TEST(Wavetable, ExportIsEachFramesExportOneAfterAnotherWithOneMarker)
{
    const TFrames frames = RandomFrames(3, 5);
    for (const bool marker : {false, true}) {
        synth_export::TOptions o;
        o.length = 600;
        o.bits = TBits::S24;
        o.rate = 48000;
        o.cycleMarker = marker;
        // The rate of 48000 set in the options must appear in the header.
        const TReadBack table = Read(wavetable::Export(frames, o));
        EXPECT_EQ(table.info.samplerate, 48000);
        EXPECT_EQ(table.info.channels, 1);
        EXPECT_EQ(table.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        ASSERT_EQ(table.words.size(), 1800u);
        // The marker's text is compared whole; without the option the file has no clm chunk at
        // all.
        EXPECT_EQ(table.clm, marker ? std::vector<std::string> {"<!>600 01000000 wavetable (MORLIX)"} : std::vector<std::string> {});
        for (std::size_t k = 0; k < 3; ++k) {
            // Each frame exported alone must match its 600-sample slice of the table, so the table
            // puts nothing between frames.
            const TReadBack one = Read(synth_export::WaveFile(frames[k].data(), o));
            EXPECT_TRUE(std::equal(one.words.begin(), one.words.end(), table.words.begin() + static_cast<std::ptrdiff_t>(600 * k)))
                << "frame " << k;
        }
        // A table of one frame must be the same file as that frame's single export, byte for byte.
        EXPECT_EQ(synth_export::TableFile({frames[1].data()}, o), synth_export::WaveFile(frames[1].data(), o));
    }
}

}  // namespace
