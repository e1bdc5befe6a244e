// Drawing on the spectrum strip: the left button sets the harmonic under the
// pointer to the height of its row, the right removes it; a drag sets every
// bar it passes. The press first shows the bars of the waveform as it is.
#pragma once

#include "WaveAccessU.h"
#include "dsp/SplineU.h"
#include "dsp/fftU.h"
#include "platform/Image.h"

#include <memory>

class THarmonicStrip {
public:
    THarmonicStrip(TImage* strip, TWaveAccess access);

    void MouseDown(TMouseButton Button, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp() { FDrawing = false; }
    // The bars a preview of `wave` would draw, without taking it.
    void ShowHeightsOf(const std::int16_t* wave);

private:
    // Every bar from one to the other, to the row's height or removed.
    void Set(int FromBar, int ToBar, int Y);

    TImage* FStrip;
    TWaveAccess FAccess;
    TSpline FSpline;
    std::unique_ptr<TFFT> FFFT;
    bool FDrawing = false;
    bool FRemoving = false;
    int FBar = 0;               // the bar the pointer was last over
    bool FToldNoRoom = false;   // panel 2 has said this stroke that there was no room
};
