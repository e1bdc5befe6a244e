// libFuzzer target: any bytes as a bank file, opened by name as the bank
// window opens it (the file lives in memory, memfd). A bank read holds 1 to
// 256 frames within -128..127 that give the very bytes back; the morphs and
// the effects on it stay within the range; anything else is refused with a
// reason. Nothing crashes or hangs.
#include "wave/BankEffectsU.h"
#include "wave/BankFileU.h"
#include "wave/BankMorphU.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void CheckRange(const bank::TFrames& frames)
{
    for (const bank::TFrame& f : frames)
        for (std::int16_t v : f)
            if (v < -128 || v > 127) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("morlix-fuzz.vrb", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    bank::TFrames frames;
    try {
        frames = bank::Load("/proc/self/fd/" + std::to_string(fd));
    } catch (const bank::ERefused& e) {
        if (std::string(e.what()).find("不正なバンクファイルです（") == std::string::npos) std::abort();
        ::close(fd);
        return 0;
    }
    ::close(fd);
    if (frames.empty() || frames.size() > 256 || bank::Encode(frames) != std::vector<std::uint8_t>(data, data + size))
        std::abort();
    // Keys at the ends of the first frames (at most 16: a morph is not cheap
    // under the sanitizers), by both morphs; an effect on all of them.
    const int n = static_cast<int>(std::min<std::size_t>(frames.size(), 16));
    for (const bank::TMorph how : {bank::TMorph::Crossfade, bank::TMorph::Spectral}) {
        bank::TFrames f(frames.begin(), frames.begin() + n);
        const std::string why = bank::FillBetweenKeys(f, {0, n - 1}, how);
        if (n < 2 ? why.empty() : !why.empty()) std::abort();
        CheckRange(f);
    }
    const auto effect = effects::kAll[data[0] % std::size(effects::kAll)];
    if (!bank::ApplyToRange(frames, 0, static_cast<int>(frames.size()) - 1, effect).empty()) std::abort();
    CheckRange(frames);
    return 0;
}
