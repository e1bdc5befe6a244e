// libFuzzer target: any bytes as a wavetable, opened by name as the bank
// window's import opens it (the file lives in memory, memfd): with the
// length its clm marker gives, and with a length taken from the first two
// bytes. A table read holds 1 to 256 frames within -128..127; anything else
// is refused with the file named and a reason. Nothing crashes or hangs.
#include "wave/WavetableU.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("morlix-fuzz.wav", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    std::optional<int> lengths[] = {std::nullopt, std::nullopt};
    if (size >= 2) lengths[1] = 2 + (data[0] | data[1] << 8) % 4095;
    for (const std::optional<int>& length : lengths) {
        try {
            const bank::TFrames frames = wavetable::Import(name, length);
            if (frames.empty() || frames.size() > 256) std::abort();
            for (const bank::TFrame& f : frames)
                for (std::int16_t v : f)
                    if (v < -128 || v > 127) std::abort();
        } catch (const bank::ERefused& e) {
            if (std::string(e.what()).rfind("ファイル " + name + " はウェーブテーブルとして読めません（", 0) != 0) std::abort();
        }
    }
    ::close(fd);
    return 0;
}
