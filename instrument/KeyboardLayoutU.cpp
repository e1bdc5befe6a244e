/*
 * Turns a key into semitones above Z by its place in kRows, and an X11 key code into the same
 * place through kKeycodes, which runs parallel to it, so Offset, OffsetOfKeycode and KeycodeOf
 * agree index by index; NoteName names any MIDI number.
 */
#include "KeyboardLayoutU.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace keyboard_layout {

namespace {
constexpr char kRows[] = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
// Where each key of kRows lies, as the X server numbers the keys.
constexpr unsigned char kKeycodes[] = {52, 39, 53, 40, 54, 55, 42, 56, 43, 57, 44, 58, 24, 11, 25,
                                       12, 26, 27, 14, 28, 15, 29, 16, 30, 31, 18, 32, 19, 33};
static_assert(std::size(kKeycodes) == std::size(kRows) - 1);
}  // namespace

std::optional<int> Offset(char key)
{
    // strchr also matches the terminating zero, which would give offset 29, one past the last key
    // code.
    if (key == 0) return std::nullopt;
    const char* at = std::strchr(kRows, key);
    if (!at) return std::nullopt;
    return static_cast<int>(at - kRows);
}

std::optional<int> OffsetOfKeycode(unsigned keycode)
{
    const auto* at = std::find(std::begin(kKeycodes), std::end(kKeycodes), keycode);
    if (at == std::end(kKeycodes)) return std::nullopt;
    return static_cast<int>(at - kKeycodes);
}

std::optional<unsigned> KeycodeOf(char key)
{
    const auto offset = Offset(key);
    if (!offset) return std::nullopt;
    return kKeycodes[*offset];
}

std::string NoteName(int note)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The double modulo keeps negative notes in 0 .. 11. For example, 61 gives C#, and 61 / 12 - 1
    // = 4, so the result is C#4.
    return std::string(kNames[((note % 12) + 12) % 12]) + std::to_string(note / 12 - 1);
}

}  // namespace keyboard_layout
