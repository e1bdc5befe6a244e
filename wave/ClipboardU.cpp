/*
 * Converts between a 256-value waveform and the clipboard's forms. Text writes the values out as
 * one line, while FromVrf, FromAudio and FromText each read one form back into a TPasted, setting
 * `why` instead of the wave when they refuse it. Audio, and text of any count other than 256, go
 * through Resampled, so both are brought to 256 points the same way from samples on the 16-bit
 * scale.
 */
#include "ClipboardU.h"

#include "ReadWaveU.h"
#include "SampleTextU.h"
#include "SndfileMemoryU.h"

#include <sndfile.h>

#include <cmath>

#include <algorithm>
#include <limits>

namespace clipboard {

std::string Text(const std::int16_t* wave)
{
    std::string text;
    // The first value gets no leading space, so 256 values give 255 separators and no trailing
    // one.
    for (int i = 0; i < 256; ++i) text += (i ? " " : "") + std::to_string(wave[i]);
    return text;
}

namespace {

constexpr const char* kTooLarge = "クリップボードのデータが大きすぎます";

TPasted Resampled(const std::vector<double>& samples)
{
    TPasted p;
    std::int32_t values[256];
    ResampleChunk(samples.data(), static_cast<std::uint32_t>(samples.size()), values);
    // ResampleChunk spreads the whole sequence, however long, over the 256 points, and each point
    // then goes through SampleFromResampled into the wave.
    for (int i = 0; i < 256; ++i) p.wave[i] = SampleFromResampled(values[i]);
    return p;
}

}  // namespace

TPasted FromVrf(const std::uint8_t* bytes, std::size_t size)
{
    TPasted p;
    if (size != 256) {
        p.why = "MORLIX波形データが 256 バイトではありません";
        return p;
    }
    // Each byte is read as a signed 8-bit value, so 0xFF becomes -1 and 0x80 becomes -128.
    for (int i = 0; i < 256; ++i) p.wave[i] = static_cast<std::int8_t>(bytes[i]);
    return p;
}

TPasted FromAudio(const std::uint8_t* bytes, std::size_t size)
{
    TPasted failed;
    if (size > kMaxBytes) {
        failed.why = kTooLarge;
        return failed;
    }
    TSndfileMemory m = TSndfileMemory::Reading(bytes, size);
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    SF_INFO info {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &m);
    if (!file) {
        failed.why = std::string("音声データを読めません: ") + sf_strerror(nullptr);
        return failed;
    }
    std::vector<double> mono;
    const auto frames = info.frames;
    // A header may claim anything: what is read decides, within the limit.
    if (info.channels < 1 || frames < 0 || frames > static_cast<sf_count_t>(kMaxBytes) ||
        static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(info.channels) > kMaxBytes) {
        sf_close(file);
        failed.why = kTooLarge;
        return failed;
    }
    // Floating-point audio comes as doubles of full scale 1, taken to the
    // 16-bit scale as a 16-bit file's samples are (libsndfile's shorts from
    // floats would be the values unscaled, that is silence).
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool floating = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    // One block holds 4096 frames of interleaved channels; float files are read into `real` first
    // and converted into the same block, so the mixing below is shared by both kinds.
    std::vector<short> block(4096 * static_cast<std::size_t>(info.channels));
    std::vector<double> real(floating ? block.size() : 0);
    for (;;) {
        const sf_count_t got = floating ? sf_readf_double(file, real.data(), 4096) : sf_readf_short(file, block.data(), 4096);
        if (got <= 0) break;
        // Full scale 1.0 becomes 32768 and is clamped to 32767, 0.5 becomes 16384, and truncation
        // takes -0.00001 to 0.
        if (floating)
            for (std::size_t i = 0; i < static_cast<std::size_t>(got * info.channels); ++i)
                block[i] = static_cast<short>(std::clamp(std::trunc(real[i] * 32768.0), -32768.0, 32767.0));
        for (sf_count_t f = 0; f < got; ++f) {
            long sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += block[static_cast<std::size_t>(f * info.channels + c)];
            // Integer division rounds toward zero: a stereo frame of 3 and -6 sums to -3 and gives
            // -1.
            mono.push_back(static_cast<double>(sum / info.channels));
        }
        // Reading stops once the mono samples pass kMaxBytes, whatever the header claimed, so at
        // most one block more than the limit is kept.
        if (mono.size() > kMaxBytes) break;
    }
    sf_close(file);
    if (mono.size() < 3) {
        failed.why = "音声データが短すぎます（3 サンプル未満）";
        return failed;
    }
    return Resampled(mono);
}

TPasted FromText(const std::string& text)
{
    TPasted p;
    if (text.size() > kMaxBytes) {
        p.why = kTooLarge;
        return p;
    }
    std::vector<std::int16_t> values;
    p.why = sampletext::ParseValues(text, values);
    if (!p.why.empty()) return p;
    if (values.size() < 3) {
        p.why = "数値が " + std::to_string(values.size()) + " 個しかありません（3 個以上が必要です）";
        return p;
    }
    if (values.size() == 256) {
        std::copy(values.begin(), values.end(), p.wave);
        return p;
    }
    std::vector<double> samples(values.size());
    // The text values are on the 8-bit scale; times 256 puts them on the 16-bit scale the
    // resampler takes, so 127 becomes 32512.
    for (std::size_t i = 0; i < values.size(); ++i) samples[i] = values[i] * 256.0;
    return Resampled(samples);
}

}  // namespace clipboard
