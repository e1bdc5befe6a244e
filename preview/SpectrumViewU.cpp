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

void Draw(TCanvas& canvas, TFFT& fft, const std::int32_t* sound, bool bars)
{
    canvas.Brush.Color = clWhite;
    canvas.FillRect({0, 0, 512, 255});
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clRed;
    if (!bars) return;
    Analyse(fft, sound);
    for (int i = 0; i < kBars; ++i) {
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = canvas.Pen.Color;
        const int h = BarHeight(fft.Power[i + 1]);
        canvas.FillRect({8 * i, 96, 8 * i + 7, 95 - h});
    }
}

}  // namespace spectrumview
