// libFuzzer target: any bytes as the clipboard's text and as its audio. Every
// result is a waveform within -128..127 or a reason; nothing crashes or hangs.
#include "wave/ClipboardU.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const clipboard::TPasted& p :
         {clipboard::FromText(std::string(reinterpret_cast<const char*>(data), size)), clipboard::FromAudio(data, size)}) {
        if (!p.why.empty()) continue;
        for (std::int16_t v : p.wave)
            if (v < -128 || v > 127) std::abort();
    }
    return 0;
}
