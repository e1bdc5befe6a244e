/*
 * Turns the 256 samples into text and back. Format writes every sample in decimal. Parse runs
 * ParseValues, which splits the text at separators and checks each token with SampleValue. Only
 * when exactly 256 values came does it copy them into the waveform, so a rejected text never
 * touches it.
 */
#include "SampleTextU.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace sampletext {

std::string Format(const std::int16_t* wave)
{
    std::string text;
    // A newline follows samples 15, 31, ..., 255 and a space follows every other one, so the text
    // ends with a newline.
    for (int i = 0; i < 256; ++i) {
        text += std::to_string(wave[i]);
        text += i % 16 == 15 ? "\n" : " ";
    }
    return text;
}

namespace {

bool IsSeparator(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';'; }

// A whole number within -128 .. 127, or nothing.
bool SampleValue(const std::string& token, int& value)
{
    std::size_t at = 0;
    bool negative = false;
    // Only one sign is taken here; the check below refuses a second sign, or a sign after "0x",
    // which from_chars would otherwise read as part of the number.
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) negative = token[at++] == '-';
    int base = 10;
    // "0x" alone is not taken as a prefix: at least one digit must follow, and "0x" then fails as
    // a decimal number.
    if (token.size() - at > 2 && token[at] == '0' && (token[at + 1] == 'x' || token[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at == token.size() || token[at] == '-' || token[at] == '+') return false;
    long magnitude = 0;
    const char* end = token.data() + token.size();
    const auto r = std::from_chars(token.data() + at, end, magnitude, base);
    // Trailing characters and magnitudes beyond long both fail here, as in "12a" or "0x1g".
    if (r.ec != std::errc() || r.ptr != end) return false;
    const long v = negative ? -magnitude : magnitude;
    // The sign is applied before the range check, so "-0x80" gives -128 while "128" is refused.
    if (v < -128 || v > 127) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string ParseValues(const std::string& text, std::vector<std::int16_t>& values)
{
    values.clear();
    for (std::size_t i = 0; i < text.size();) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        // Only the message is cut to 40 characters; the whole token is what gets checked.
        const std::string token = text.substr(i, std::min<std::size_t>(end - i, 40));
        int v = 0;
        if (!SampleValue(text.substr(i, end - i), v)) return "「" + token + "」は -128 から 127 までの整数ではありません";
        values.push_back(static_cast<std::int16_t>(v));
        i = end;
    }
    return {};
}

std::string Parse(const std::string& text, std::int16_t* wave)
{
    std::vector<std::int16_t> values;
    if (std::string why = ParseValues(text, values); !why.empty()) return why;
    if (values.size() != 256)
        return "値が " + std::to_string(values.size()) + " 個あります。256 個を指定してください";
    std::copy(values.begin(), values.end(), wave);
    return {};
}

}  // namespace sampletext
