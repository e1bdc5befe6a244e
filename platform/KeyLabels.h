// Keys by where they lie on the keyboard, and what the user's layout labels
// them, from the X server. Where the window has no X server (the offscreen
// platform, other window systems) there are neither: callers go by Qt's key.
#pragma once

#include <string>

class QKeyEvent;

// The X11 key code of the key an event comes from, or 0 where the events do
// not come from an X server.
unsigned X11Keycode(const QKeyEvent& event);

// What the user's layout, in its current group, gives on the key at an X11
// key code with no modifier, upper-cased as on the key: "W" for the key that
// is Z on QWERTY when the layout is AZERTY. Empty where there is no X server
// or the key gives no character.
std::string KeyLabel(unsigned x11Keycode);
