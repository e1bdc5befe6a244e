// The computer keyboard as two rows of a piano, as trackers lay them out:
// Z S X D C V G B H N J M from C, Q 2 W 3 E R 5 T 6 Y 7 U an octave up, and
// I 9 O 0 P the C to E above. Z starts as C4 (MIDI 60) and moves by octaves
// from C0 to C8.
#pragma once

#include <optional>
#include <string>

namespace keyboard_layout {

constexpr int kFirstZ = 12, kLastZ = 108, kStartZ = 60;

// Semitones above the note of Z for a key (an upper-case letter or a
// digit), or nothing for a key that plays no note.
std::optional<int> Offset(char key);

// The same rows by where the keys lie, whatever the user's layout labels
// them: X11 key codes (the kernel's key number + 8), the letters above being
// the labels a QWERTY keyboard puts on those keys.
std::optional<int> OffsetOfKeycode(unsigned keycode);
// The X11 key code of the row key a QWERTY keyboard labels `key`.
std::optional<unsigned> KeycodeOf(char key);

// "C4", "F#3": the note's name, octaves numbered so that MIDI 60 is C4.
std::string NoteName(int note);

}  // namespace keyboard_layout
