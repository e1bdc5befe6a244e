// The piano rows by key position: X11 key codes are the kernel's key numbers
// + 8, so the QWERTY keys' own numbers say where each row key must lie.
#include "instrument/KeyboardLayoutU.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

constexpr unsigned kX11 = 8;  // X11 key code = kernel key number + 8

TEST(KeyboardLayout, RowsByKeyPosition)
{
    const std::pair<char, unsigned> rows[] = {
        {'Z', KEY_Z}, {'S', KEY_S}, {'X', KEY_X}, {'D', KEY_D}, {'C', KEY_C}, {'V', KEY_V}, {'G', KEY_G},
        {'B', KEY_B}, {'H', KEY_H}, {'N', KEY_N}, {'J', KEY_J}, {'M', KEY_M}, {'Q', KEY_Q}, {'2', KEY_2},
        {'W', KEY_W}, {'3', KEY_3}, {'E', KEY_E}, {'R', KEY_R}, {'5', KEY_5}, {'T', KEY_T}, {'6', KEY_6},
        {'Y', KEY_Y}, {'7', KEY_7}, {'U', KEY_U}, {'I', KEY_I}, {'9', KEY_9}, {'O', KEY_O}, {'0', KEY_0},
        {'P', KEY_P}};
    for (auto [letter, key] : rows) {
        SCOPED_TRACE(letter);
        const auto offset = keyboard_layout::Offset(letter);
        ASSERT_TRUE(offset.has_value());
        EXPECT_EQ(keyboard_layout::OffsetOfKeycode(key + kX11), offset);
        EXPECT_EQ(keyboard_layout::KeycodeOf(letter), key + kX11);
    }
    EXPECT_EQ(keyboard_layout::OffsetOfKeycode(KEY_Z + kX11), 0);
    EXPECT_EQ(keyboard_layout::OffsetOfKeycode(KEY_Q + kX11), 12);
    EXPECT_EQ(keyboard_layout::OffsetOfKeycode(KEY_P + kX11), 28);

    // Keys beside the rows, the keypad, and codes no key has play nothing.
    for (unsigned code : {KEY_A + kX11, KEY_L + kX11, KEY_1 + kX11, KEY_SPACE + kX11, KEY_KP2 + kX11, 0u, 7u, 255u,
                          256u + KEY_Z + kX11})
        EXPECT_EQ(keyboard_layout::OffsetOfKeycode(code), std::nullopt) << code;
    for (char key : {'A', 'L', '1', 'z', ' ', '\0'}) EXPECT_EQ(keyboard_layout::KeycodeOf(key), std::nullopt) << key;
}

}  // namespace
