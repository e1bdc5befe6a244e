// The loop audition: the preview's tone without end, following every change
// of the waveform and the volume from the next period on. No UI: the window
// says what it wants and shows the state.
#pragma once

#include "dsp/SplineU.h"

#include <cstdint>

class TLoopAudition {
public:
    bool Playing() const { return FPlaying; }
    // Starts the tone of `wave` at `volume`; without a usable device it is
    // silent and everything else goes on.
    void Start(TSpline& spline, const std::int16_t* wave, std::int32_t volume);
    void Stop();
    // While playing, hands the sound a new period when the waveform or the
    // volume differs from what the last period was made of.
    void Follow(TSpline& spline, const std::int16_t* wave, std::int32_t volume);

private:
    void Remember(const std::int16_t* wave, std::int32_t volume);

    bool FPlaying = false;
    std::int16_t FWave[256] = {};  // what the period was made of
    std::int32_t FVolume = -1;
};
