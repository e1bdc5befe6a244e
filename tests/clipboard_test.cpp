// The clipboard's forms: text, audio in formats libsndfile reads, VRF bytes;
// each taken as the import would take it, and refused with a reason.
#include "WaveFixtures.h"
#include "platform/Files.h"
#include "wave/ClipboardU.h"
#include "wave/ReadWaveU.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::int16_t> Ramp()
{
    std::vector<std::int16_t> w(256);
    for (int k = 0; k < 256; ++k) w[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k - 128);
    return w;
}

// What the WAVE import makes of these bytes as a file.
std::vector<std::int16_t> Imported(const std::vector<std::uint8_t>& bytes)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("morlix-clip-" + std::to_string(::getpid()) + ".wav")).string();
    WriteFile(path, bytes);
    TReadWave reader([](const std::string&) {});
    std::vector<std::int16_t> wave(256);
    std::int32_t values[256] = {};
    EXPECT_TRUE(reader.LoadFromFile(path));
    reader.GetWave(values);
    for (int i = 0; i < 256; ++i) wave[static_cast<std::size_t>(i)] = SampleFromResampled(values[i]);
    std::filesystem::remove(path);
    return wave;
}

// A file libsndfile writes in `format`, read back into memory; floating-point
// samples of full scale 1 when asked.
std::vector<std::uint8_t> Written(int format, int channels, const std::vector<short>& frames, bool asFloats = false)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("morlix-clip-w-" + std::to_string(::getpid()))).string();
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (asFloats) {  // each sample / 32768, as floating-point audio holds it
        std::vector<float> real(frames.begin(), frames.end());
        for (float& v : real) v /= 32768.0f;
        sf_writef_float(f, real.data(), static_cast<sf_count_t>(real.size()) / channels);
    } else {
        sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()) / channels);
    }
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

std::vector<std::int16_t> Wave(const clipboard::TPasted& p) { return {p.wave, p.wave + 256}; }

TEST(Clipboard, TextAndVrfBothWays)
{
    const auto ramp = Ramp();
    const std::string text = clipboard::Text(ramp.data());
    EXPECT_EQ(text.substr(0, 14), "-128 -127 -126");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 255);
    EXPECT_EQ(Wave(clipboard::FromText(text)), ramp);

    std::vector<std::uint8_t> vrf(256);
    for (int i = 0; i < 256; ++i) vrf[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ramp[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Wave(clipboard::FromVrf(vrf.data(), vrf.size())), ramp);
    EXPECT_FALSE(clipboard::FromVrf(vrf.data(), 255).why.empty());
}

// Another count of numbers is a chunk of that many samples, x 256, resampled
// as the import resamples one.
TEST(Clipboard, TextOfAnyCountIsResampledAsTheImportWould)
{
    std::vector<std::int16_t> samples = {-100, 20, 0x7f, -0x10, 5, 64, -128, 0, 33, 90, -7};
    std::string text = "-100, 20;0x7f\n-0x10 5\t64 -128 +0 33 90 -7";
    std::vector<std::int16_t> scaled;
    for (auto v : samples) scaled.push_back(static_cast<std::int16_t>(v * 256));
    EXPECT_EQ(Wave(clipboard::FromText(text)), Imported(MakeWave(scaled)));

    const struct {
        std::string text;
        std::string why;
    } refused[] = {
        {"1 2", "数値が 2 個しかありません（3 個以上が必要です）"},
        {"", "数値が 0 個しかありません（3 個以上が必要です）"},
        {"1 2 300", "「300」は -128 から 127 までの整数ではありません"},
        {"1 2 three", "「three」は -128 から 127 までの整数ではありません"},
    };
    for (const auto& r : refused) EXPECT_EQ(clipboard::FromText(r.text).why, r.why) << r.text;
}

TEST(Clipboard, AudioInAnyFormatLibsndfileReads)
{
    // The export file of a waveform: its 1024 samples, as the import takes them.
    std::vector<std::int16_t> tone(1024);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>((static_cast<int>(i) * 61) % 60000 - 30000);
    const auto wav = MakeWave(tone);
    EXPECT_EQ(Wave(clipboard::FromAudio(wav.data(), wav.size())), Imported(wav));

    // Stereo FLAC: the channels' mean, toward zero, then the same resampling.
    std::vector<short> stereo, mono;
    for (int i = 0; i < 500; ++i) {
        const short l = static_cast<short>(i * 50 - 12000), r = static_cast<short>(-i * 7 + 301);
        stereo.push_back(l);
        stereo.push_back(r);
        mono.push_back(static_cast<short>((l + r) / 2));
    }
    const auto flac = Written(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, stereo);
    EXPECT_EQ(Wave(clipboard::FromAudio(flac.data(), flac.size())), Imported(MakeWave({mono.begin(), mono.end()})));

    // 32-bit float audio, full scale 1: at the 16-bit scale, not the values
    // unscaled (which would be silence).
    const auto floats = Written(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, stereo, true);
    EXPECT_EQ(Wave(clipboard::FromAudio(floats.data(), floats.size())), Imported(MakeWave({mono.begin(), mono.end()})));

    const std::vector<std::uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(clipboard::FromAudio(junk.data(), junk.size()).why.empty());
    const auto two = MakeWave({5, 6});
    EXPECT_EQ(clipboard::FromAudio(two.data(), two.size()).why, "音声データが短すぎます（3 サンプル未満）");
}

}  // namespace
