// Files for other synthesizers, read back with libsndfile: the header, every
// sample against the resampling's definition, the clm chunk, and the same
// bytes for the same waveform.
#include "wave/SndfileMemoryU.h"
#include "wave/SynthExportU.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using synth_export::TBits;

// What libsndfile reports for an in-memory file: its header, every frame read twice (as ints and
// as floats), and the raw bytes of its clm chunk.
struct TReadBack {
    SF_INFO info {};
    std::vector<int> ints;      // full-scale 32-bit words, as libsndfile gives them
    std::vector<float> floats;
    std::string clm;            // the chunk's text, or empty
};

// Opens the bytes through libsndfile's virtual I/O over TSndfileMemory. It reads all frames as
// ints, seeks back to frame 0, reads them again as floats, then looks up the chunk whose four-byte
// id is "clm " with its trailing space.
TReadBack Read(const std::vector<std::uint8_t>& bytes)
{
    TSndfileMemory m = TSndfileMemory::Reading(bytes.data(), bytes.size());
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    TReadBack r;
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &r.info, &m);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // If libsndfile refuses the bytes, the expectation above fails and an empty record returns, so
    // the caller's frame-count assertion fails too.
    if (!f) return r;
    r.ints.resize(static_cast<std::size_t>(r.info.frames));
    sf_read_int(f, r.ints.data(), r.info.frames);
    sf_seek(f, 0, SEEK_SET);
    r.floats.resize(static_cast<std::size_t>(r.info.frames));
    sf_read_float(f, r.floats.data(), r.info.frames);
    SF_CHUNK_INFO want {};
    std::memcpy(want.id, "clm ", 4);
    want.id_size = 4;
    if (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(f, &want)) {
        SF_CHUNK_INFO got {};
        sf_get_chunk_size(it, &got);
        // The buffer takes datalen bytes as sf_get_chunk_size reports them, NUL padding included,
        // so the clm text is compared with its padding.
        std::vector<char> data(got.datalen);
        got.data = data.data();
        sf_get_chunk_data(it, &got);
        r.clm.assign(data.begin(), data.end());
    }
    sf_close(f);
    return r;
}

std::vector<std::int16_t> Ramp()
{
    std::vector<std::int16_t> w(256);
    for (int k = 0; k < 256; ++k) w[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k - 128);
    return w;
}

TEST(SynthExport, EverySampleIsTheResamplingScaled)
{
    const auto wave = Ramp();
    const struct {
        int length;
        TBits bits;
        int format, shift;
    } cases[] = {
        {256, TBits::S16, SF_FORMAT_PCM_16, 16}, {256, TBits::S24, SF_FORMAT_PCM_24, 8},
        {256, TBits::U8, SF_FORMAT_PCM_U8, 24},  {2048, TBits::S24, SF_FORMAT_PCM_24, 8},
        {2048, TBits::S16, SF_FORMAT_PCM_16, 16}, {32, TBits::U8, SF_FORMAT_PCM_U8, 24},
        {65536, TBits::S16, SF_FORMAT_PCM_16, 16},
    };
    for (const auto& c : cases) {
        synth_export::TOptions o;
        o.length = c.length;
        o.bits = c.bits;
        o.rate = 96000;
        // Shifting a full-scale 32-bit word right by 16, 8 or 24 recovers the stored 16-, 24- or
        // 8-bit integer. libsndfile centres unsigned 8-bit data, so IntegerSample's U8 value is
        // compared minus 128: 0 reads back as -128 << 24.
        const TReadBack r = Read(synth_export::WaveFile(wave.data(), o));
        ASSERT_EQ(r.info.frames, c.length);
        EXPECT_EQ(r.info.samplerate, 96000);
        EXPECT_EQ(r.info.channels, 1);
        EXPECT_EQ(r.info.format, SF_FORMAT_WAV | c.format);
        const auto values = synth_export::Resampled(wave.data(), c.length);
        for (int i = 0; i < c.length; ++i) {
            const std::int32_t expected = synth_export::IntegerSample(values[static_cast<std::size_t>(i)], c.bits) -
                                          (c.bits == TBits::U8 ? 128 : 0);
            ASSERT_EQ(r.ints[static_cast<std::size_t>(i)] >> c.shift, expected) << c.length << " at " << i;
        }
        // The 256 samples themselves wherever the points meet them.
        if (c.length % 256 == 0) {
            // When the length is a multiple of 256, point k * length / 256 falls on source sample
            // k, so the resampling must pass through the 256 samples. At 2048 points, sample 3
            // sits at point 24.
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(synth_export::IntegerSample(values[static_cast<std::size_t>(k * c.length / 256)], c.bits),
                          synth_export::IntegerSample(wave[static_cast<std::size_t>(k)], c.bits)) << k;
        }
    }
    // The byte scale maps -128 to 0 and 127 to 255 in U8, and multiplies by 65536 in S24. In S16
    // it multiplies by 256: 200 * 256 = 51200 is held to 32767.
    EXPECT_EQ(synth_export::IntegerSample(-128, TBits::U8), 0);
    EXPECT_EQ(synth_export::IntegerSample(127, TBits::U8), 255);
    EXPECT_EQ(synth_export::IntegerSample(127, TBits::S24), 127 * 65536);
    EXPECT_EQ(synth_export::IntegerSample(200, TBits::S16), 32767) << "limited";
}

TEST(SynthExport, SamplesRoundHalvesAwayFromZeroAndNothingElse)
{
    const double below = std::nextafter(0.5, 0.0);
    const struct {
        double value;
        TBits bits;
        std::int32_t want;
    } cases[] = {
        {0.5 / 256, TBits::S16, 1},     {-0.5 / 256, TBits::S16, -1},   {below / 256, TBits::S16, 0},
        {-below / 256, TBits::S16, 0},  {2.5 / 65536, TBits::S24, 3},   {-2.5 / 65536, TBits::S24, -3},
        {-127.5, TBits::U8, 1},         {-128.5, TBits::U8, 0},         {0.5, TBits::U8, 129},
        {1e300, TBits::S24, 8388607},   {-1e300, TBits::S16, -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(synth_export::IntegerSample(c.value, c.bits), c.want) << c.value;
}

TEST(SynthExport, FloatSamplesAndTheCycleMarker)
{
    const auto wave = Ramp();
    synth_export::TOptions o;
    o.length = 256;
    o.bits = TBits::F32;
    o.cycleMarker = true;
    const auto bytes = synth_export::WaveFile(wave.data(), o);
    // The file must not vary between two builds from the same options.
    EXPECT_EQ(bytes, synth_export::WaveFile(wave.data(), o)) << "the same bytes every time";
    const TReadBack r = Read(bytes);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Float samples are the bytes over 128, exactly: -128 reads back as -1.0f.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(r.floats[static_cast<std::size_t>(k)], wave[static_cast<std::size_t>(k)] / 128.0f);
    // The 34 characters of text are padded with NULs to 36 bytes; the 35 characters at 2048 points
    // get one NUL.
    EXPECT_EQ(r.clm, std::string("<!>256 01000000 wavetable (MORLIX)\0\0", 36));
    o.cycleMarker = false;
    EXPECT_EQ(Read(synth_export::WaveFile(wave.data(), o)).clm, "");
    o.length = 2048;
    o.cycleMarker = true;
    EXPECT_EQ(Read(synth_export::WaveFile(wave.data(), o)).clm, std::string("<!>2048 01000000 wavetable (MORLIX)\0", 36));
}

// Against the definition summed term by term: the mean, harmonics 1 .. 127
// (below 256 points only those under N / 2), half the Nyquist term each side.
double Polynomial(const std::vector<std::int16_t>& w, int length, int j)
{
    // Maps output point j onto the 256-sample period: with 512 points, j = 3 is t = 1.5.
    const double t = 256.0 * j / length;
    double sum = 0;
    for (int k = 0; k <= 128; ++k) {
        // Below 256 points, only harmonics with 2k < length remain: 3 points keep k = 0 and 1.
        if (length < 256 && 2 * k >= length) break;
        std::complex<double> X;
        for (int n = 0; n < 256; ++n) X += static_cast<double>(w[static_cast<std::size_t>(n)]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 256);
        const double term = std::real(X * std::polar(1.0, 2 * std::numbers::pi * k * t / 256));
        // Harmonics 1 to 127 count twice for their conjugate pairs. The mean and the Nyquist term
        // k = 128 count once.
        sum += (k == 0 ? 1.0 : k == 128 ? 1.0 : 2.0) * term / 256;
    }
    return sum;
}

TEST(SynthExport, TheResamplingIsTheTrigonometricPolynomial)
{
    std::vector<std::int16_t> mixed(256);
    // 7919 is odd, so k * 7919 mod 256 takes each byte value once.
    for (int k = 0; k < 256; ++k) mixed[static_cast<std::size_t>(k)] = static_cast<std::int16_t>((k * 7919) % 256 - 128);
    // The lengths fall below, just around and above 256. Each is sampled at about 50 points, with
    // a step of at least 1.
    for (int length : {2, 3, 64, 255, 257, 512, 1000})
        for (int j = 0; j < length; j += std::max(1, length / 50))
            ASSERT_NEAR(synth_export::Resampled(mixed.data(), length)[static_cast<std::size_t>(j)], Polynomial(mixed, length, j), 1e-9)
                << length << " at " << j;
    // A pure tone at or above N / 2 is left out whole.
    std::vector<std::int16_t> nyquist(256);
    // Alternating signs are the k = 128 term alone. At 64 points only k < 32 is kept, so every
    // output is 0.
    for (int k = 0; k < 256; ++k) nyquist[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2 ? -50 : 50);
    for (double v : synth_export::Resampled(nyquist.data(), 64)) EXPECT_NEAR(v, 0, 1e-9);
}

}  // namespace
