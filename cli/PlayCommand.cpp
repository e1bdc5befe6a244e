/*
 * Plays the preview image of one VRF file through the sound service at --volume (0..100, default
 * 80). It blocks until the queued bytes are gone and the device has had time to finish, then shuts
 * the service down.
 */
#include "CliCommon.h"

#include "platform/SoundService.h"

#include <chrono>
#include <thread>

namespace cli {
namespace {

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"play takes one IN.vrf"};
    const int volume = Number(a, "--volume", 80, 0, 100);
    const auto wave = LoadVrf(a.inputs[0]);
    if (!wave) return kRefused;
    const auto image = PreviewImage(*wave, volume);
    TSoundService& sound = SoundService();
    // A false return means no device took the image.
    if (!sound.PlayAsync(image.data(), image.size())) {
        Warn("no sound device could play the preview");
        return kRefused;
    }
    while (sound.QueuedBytes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the device's own buffer
    // The shutdown comes after the waits, because shutting down earlier could cut the last of the
    // sound.
    sound.Shutdown();
    return kOk;
}

}  // namespace

extern const TCommand kPlay = {
    "play",
    "play      IN.vrf [--volume N]               plays the preview second and waits for its end",
    "usage: morlix-cli play IN.vrf [--volume N]\n"
    "Plays the preview second through the sound service and waits until it has played.\n",
    {"--volume"},
    {},
    Run,
};

}  // namespace cli
