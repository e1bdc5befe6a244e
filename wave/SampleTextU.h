// The 256 samples as text: 16 decimal numbers to a line for the window's
// "Sample values…" dialog, and the numbers a user types back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sampletext {

// "-128 0 127 ..." in 16 lines of 16 numbers.
std::string Format(const std::int16_t* wave);

// Decimal or hexadecimal (0x, with an optional sign) whole numbers separated
// by white space, commas or semicolons. Exactly 256 of them within
// -128 .. 127 go into `wave` and the result is empty; otherwise `wave` is
// left alone and the result says, in Japanese, the first bad token or the
// count.
std::string Parse(const std::string& text, std::int16_t* wave);

// The numbers alone, any count: empty result and `values` filled, or the
// first bad token named.
std::string ParseValues(const std::string& text, std::vector<std::int16_t>& values);

}  // namespace sampletext
