/*
 * Plays the preview's loop period through the sound service and keeps a copy of the 256 samples
 * and the volume that period was made from. Follow compares the next request against that copy and
 * rebuilds the period only on a difference. Follow and Stop do nothing until Start has run.
 */
#include "LoopAuditionU.h"

#include "PreviewU.h"
#include "platform/SoundService.h"
#include "wave/writewaveU.h"

#include <algorithm>

void TLoopAudition::Remember(const std::int16_t* wave, std::int32_t volume)
{
    std::copy(wave, wave + 256, FWave);
    FVolume = volume;
}

void TLoopAudition::Start(TSpline& spline, const std::int16_t* wave, std::int32_t volume)
{
    std::int16_t period[kPreviewPeriod];
    preview::LoopPeriod(spline, wave, volume, period);
    Remember(wave, volume);
    FPlaying = true;
    SoundService().StartLoop(period, kPreviewPeriod);
}

void TLoopAudition::Stop()
{
    if (!FPlaying) return;
    FPlaying = false;
    SoundService().Stop();
}

void TLoopAudition::Follow(TSpline& spline, const std::int16_t* wave, std::int32_t volume)
{
    if (!FPlaying || (FVolume == volume && std::equal(wave, wave + 256, FWave))) return;
    std::int16_t period[kPreviewPeriod];
    preview::LoopPeriod(spline, wave, volume, period);
    Remember(wave, volume);
    SoundService().UpdateLoop(period, kPreviewPeriod);
}
