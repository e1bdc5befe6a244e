#include "KeyboardLayoutU.h"

#include <cstring>

namespace keyboard_layout {

std::optional<int> Offset(char key)
{
    static const char* const kRows = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
    if (key == 0) return std::nullopt;
    const char* at = std::strchr(kRows, key);
    if (!at) return std::nullopt;
    return static_cast<int>(at - kRows);
}

std::string NoteName(int note)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[((note % 12) + 12) % 12]) + std::to_string(note / 12 - 1);
}

}  // namespace keyboard_layout
