// The one way a capability beyond the designed window reaches the waveform:
// it reads the samples, replaces them (the view redrawn, the loop and the
// instrument following; the command or stroke doing it is one undo step) and
// writes the status bar's right-hand panel. Questions and messages go through
// the application's dialogs, as the window's own do.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct TWaveAccess {
    std::function<const std::int16_t*()> Samples;         // the 256 samples as they are
    std::function<void(const std::int16_t* wave)> Replace;  // unsaved from now on
    std::function<void(const QString& text)> Say;           // panel 2
    std::function<QString()> Said;                          // what panel 2 shows
};
