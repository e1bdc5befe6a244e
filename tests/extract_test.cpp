// One cycle out of recordings made here, in many formats, rates and channel
// counts: the frequency found, the purity of a sine and the harmonics of a
// sawtooth after the cycle is resampled to 256 points.
#include "TestFiles.h"
#include "platform/Files.h"
#include "wave/CycleExtractU.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using TSignal = std::function<double(double t)>;  // seconds -> -1..1

// A libsndfile major format ORed with its subtype, the rate and the channel count, with a name for
// failure messages.
struct TFormat {
    const char* name;
    int format;
    int rate;
    int channels;
};

// Writes `seconds` of the signal in the format; every channel the same.
void Record(const std::string& path, const TFormat& f, double seconds, const TSignal& signal)
{
    // sf_open in write mode takes the rate, channels and format from this structure, so the rest
    // of it is zeroed.
    SF_INFO info {};
    info.samplerate = f.rate;
    info.channels = f.channels;
    info.format = f.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no file handle, sf_strerror reports why the open failed.
    ASSERT_NE(file, nullptr) << f.name << ": " << sf_strerror(nullptr);
    // Frames are truncated: 1.5 seconds at 44100 Hz gives 66150.
    const auto frames = static_cast<std::size_t>(seconds * f.rate);
    // Samples are interleaved: frame i of channel c sits at i * channels + c.
    std::vector<float> samples(frames * static_cast<std::size_t>(f.channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < f.channels; ++c)
            samples[i * static_cast<std::size_t>(f.channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(signal(static_cast<double>(i) / f.rate));
    // sf_writef_float counts frames, not samples, so stereo writes twice as many floats.
    ASSERT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames)), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// |H_k| of the 256-point cycle, k = 0..8.
std::vector<double> Harmonics(const std::int16_t* wave)
{
    // A direct DFT of nine bins; the cycle spans exactly one period over 256 points, so bin 1 is
    // the fundamental and bin k its k-th harmonic. Only ratios are used, so the scale does not
    // matter.
    std::vector<double> h(9);
    for (int k = 0; k <= 8; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < 256; ++n) sum += static_cast<double>(wave[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 256);
        h[static_cast<std::size_t>(k)] = std::abs(sum);
    }
    return h;
}

// Amplitude ratio in decibels: 1/3 gives about -9.54.
double Db(double ratio) { return 20 * std::log10(ratio); }

// 8- to 32-bit PCM, float, lossless and lossy codecs, rates from 8 to 96 kHz, mono and stereo.
const TFormat kFormats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
    {"wav24-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
    {"wav-float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1},
    {"wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1},
    {"wavex32-stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 44100, 2},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 1},
    {"aiff-stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
    {"vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1},
    {"wav16-8k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
};

TEST(Extract, PureSinesFromThirtyHertzToFourKilohertz)
{
    TTempDir dir("extract-sine");
    const double frequencies[] = {30, 55.5, 123.45, 261.63, 440, 997, 2500, 4000};
    int tried = 0;
    for (const TFormat& f : kFormats) {
        for (double hz : frequencies) {
            // At 8 kHz this keeps 30 to 997 Hz; at 22050 Hz it drops only 4000 Hz.
            if (hz > f.rate / 8.0) continue;  // a few samples a period is no recording of a tone
            ++tried;
            const std::string path = dir(std::string(f.name) + "-" + std::to_string(hz));
            // The phase of 1 radian keeps the recording from starting on a zero crossing, so the
            // rising crossing must be found.
            Record(path, f, 1.5, [hz](double t) { return 0.8 * std::sin(2 * std::numbers::pi * hz * t + 1.0); });
            for (bool normalize : {false, true}) {
                extract::TOptions options;
                options.normalize = normalize;
                const extract::TCycle c = extract::ExtractCycle(path, options);
                const std::string what = std::string(f.name) + " " + std::to_string(hz) + " Hz" + (normalize ? " normalised" : "");
                EXPECT_NEAR(c.frequency, hz, hz * 0.001) << what;
                const auto h = Harmonics(c.wave);
                for (int k = 2; k <= 8; ++k)
                    EXPECT_LT(Db(h[static_cast<std::size_t>(k)] / h[1]), -35) << what << ", harmonic " << k;
                // From a rising zero crossing: near zero, then up to the crest a quarter on.
                EXPECT_LE(std::abs(c.wave[0]), 3) << what;
                // Sample 64 is a quarter of 256, the crest; normalising raises it toward the peak
                // of 127 checked below, hence the higher bound.
                EXPECT_GT(c.wave[64], normalize ? 120 : 95) << what;
                if (normalize) {
                    int peak = 0;
                    for (int v : c.wave) peak = std::max(peak, std::abs(v));
                    EXPECT_EQ(peak, 127) << what;
                }
            }
        }
    }
    // With the skip rule, nine formats take all eight tones, wav8 seven and 8 kHz six: 85 in all;
    // the bound fails if most were skipped.
    EXPECT_GT(tried, 60);
}

TEST(Extract, ASawtoothKeepsItsHarmonics)
{
    TTempDir dir("extract-saw");
    // Only the lossless formats, since a lossy codec would change the harmonic levels.
    for (const TFormat& f : {kFormats[0], kFormats[1], kFormats[2], kFormats[5]}) {
        for (double hz : {110.0, 331.7, 880.0}) {
            // Band-limited: harmonics up to 0.45 of the rate, each 1/k.
            const int top = static_cast<int>(0.45 * f.rate / hz);
            const std::string path = dir(std::string(f.name) + "-saw-" + std::to_string(hz));
            Record(path, f, 1.0, [=](double t) {
                double s = 0;
                for (int k = 1; k <= top; ++k) s += std::sin(2 * std::numbers::pi * k * hz * t) / k;
                // The 1/k sum peaks near 1.85 beside each jump, so 0.45 keeps the signal at about
                // 0.83, within -1..1.
                return 0.45 * s;
            });
            extract::TOptions options;
            options.normalize = true;
            const extract::TCycle c = extract::ExtractCycle(path, options);
            const std::string what = std::string(f.name) + " saw " + std::to_string(hz) + " Hz";
            EXPECT_NEAR(c.frequency, hz, hz * 0.001) << what;
            const auto h = Harmonics(c.wave);
            for (int k = 2; k <= 8; ++k)
                EXPECT_NEAR(Db(h[static_cast<std::size_t>(k)] / h[1]), Db(1.0 / k), 1.5) << what << ", harmonic " << k;
        }
    }
}

TEST(Extract, WhereItLooksAndWhatItIsTold)
{
    TTempDir dir("extract-where");
    const TFormat wav = kFormats[0];
    // Half a second of a quiet 220 Hz, then half a second of a loud 440 Hz.
    Record(dir("two.wav"), wav, 1.0, [](double t) {
        return t < 0.5 ? 0.2 * std::sin(2 * std::numbers::pi * 220 * t) : 0.7 * std::sin(2 * std::numbers::pi * 440 * t);
    });
    // Without options the loudest half-second is used; 0.44 Hz is 0.1 percent of 440.
    EXPECT_NEAR(extract::ExtractCycle(dir("two.wav"), {}).frequency, 440, 0.44) << "the loudest half-second";
    extract::TOptions early;
    early.at = 0.25;
    // At 0.25 seconds, inside the quiet first half.
    EXPECT_NEAR(extract::ExtractCycle(dir("two.wav"), early).frequency, 220, 0.22);
    extract::TOptions told;
    told.frequency = 441.5;
    // A frequency given is returned unchanged, so equality is exact.
    EXPECT_EQ(extract::ExtractCycle(dir("two.wav"), told).frequency, 441.5) << "no detection when told";

    // Each refusal names a file in the folder, what makes it (possibly nothing), the options and a
    // piece the message must hold.
    struct Refusal {
        std::string name;
        std::function<void()> make;
        extract::TOptions options;
        std::string why;
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-0.8, 0.8);
    extract::TOptions at9;
    at9.at = 9;
    extract::TOptions slow;
    slow.frequency = 30;
    // missing.wav is never made; two.wav is reused from above, one second long, so 9 is past its
    // end; the short file is 1.5 periods of 30 Hz and the frequency is given, so detection is not
    // the reason for refusing it.
    const Refusal refusals[] = {
        {"text.wav", [&] { WriteFileAtomically(dir("text.wav"), "not a recording", 15); }, {}, "cannot read it"},
        {"missing.wav", [] {}, {}, "cannot read it"},
        {"silence.wav", [&] { Record(dir("silence.wav"), wav, 1.0, [](double) { return 0.0; }); }, {}, "silent"},
        {"noise.wav", [&] { Record(dir("noise.wav"), wav, 1.0, [&](double) { return noise(rng); }); }, {}, "--frequency"},
        {"short.wav", [&] { Record(dir("short.wav"), wav, 0.05, [](double t) { return std::sin(2 * std::numbers::pi * 30 * t); }); }, slow, "shorter than two periods"},
        {"two.wav", [] {}, at9, "beyond its end"},
    };
    for (const Refusal& r : refusals) {
        r.make();
        try {
            extract::ExtractCycle(dir(r.name), r.options);
            // Reached only when no refusal was thrown.
            ADD_FAILURE() << r.name << " was taken";
        } catch (const extract::TRefused& e) {
            EXPECT_NE(std::string(e.what()).find(r.why), std::string::npos) << r.name << ": " << e.what();
        }
    }
}

}  // namespace

namespace {

TEST(Extract, TheDialogOffersWhatLibsndfileReads)
{
    const auto exts = extract::ReadableExtensions();
    for (const char* ext : {"wav", "flac", "aiff", "aif", "ogg"})
        EXPECT_NE(std::find(exts.begin(), exts.end(), ext), exts.end()) << ext;
    // A set of the same size means no extension is listed twice, even with aif and aiff both
    // present.
    EXPECT_EQ(std::set<std::string>(exts.begin(), exts.end()).size(), exts.size()) << "each once";
}

}  // namespace
