/*
 * Draws the harmonic strip. The sound is scaled and run through the FFT, each harmonic's power
 * becomes a bar height, and the bars are painted on a blanked strip. Draw works out the heights
 * itself, while DrawHeights paints heights it is given, through the same blanking and bar
 * painting, so both give the same pixels.
 */
#include "SpectrumViewU.h"

#include "dsp/BarHeightU.h"

namespace spectrumview {

int BarHeight(double p) { return bars::BarHeight(p); }

void Analyse(TFFT& fft, const std::int32_t* sound)
{
    for (int i = 0; i < TFFT::N; ++i) {
        fft.Re[i] = sound[i] / 512.0;
        fft.Im[i] = 0;
    }
    fft.Transform(false);
    fft.CalcPower();
}

namespace {
void Blank(TCanvas& canvas)
{
    canvas.Brush.Color = clWhite;
    canvas.FillRect({0, 0, 512, 255});
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clRed;
}

void Bars(TCanvas& canvas, const int* heights)
{
    for (int i = 0; i < kBars; ++i) {
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = canvas.Pen.Color;
        canvas.FillRect({8 * i, 96, 8 * i + 7, 95 - heights[i]});
    }
}
}  // namespace

void Draw(TCanvas& canvas, TFFT& fft, const std::int32_t* sound, bool bars)
{
    Blank(canvas);
    if (!bars) return;
    Analyse(fft, sound);
    int heights[kBars];
    // Power[0] is the constant part, so bar i reads harmonic i + 1.
    for (int i = 0; i < kBars; ++i) heights[i] = BarHeight(fft.Power[i + 1]);
    Bars(canvas, heights);
}

void DrawHeights(TCanvas& canvas, const int* heights)
{
    Blank(canvas);
    Bars(canvas, heights);
}

}  // namespace spectrumview
