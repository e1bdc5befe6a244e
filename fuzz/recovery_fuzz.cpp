// libFuzzer target: any bytes as a recovery copy. A copy is either refused
// with a reason or taken whole, and a copy taken (with its bank) is written
// back to the very same bytes; nothing crashes, hangs or takes more memory than the file.
#include "wave/RecoveryFileU.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const recovery::TDecoded d = recovery::Decode(data, size);
    if (!d.state) {
        if (d.why.empty()) std::abort();
        return 0;
    }
    const auto again = recovery::Encode(d.state->wave.data(), d.state->saveName, d.state->history,
                                        d.state->bank ? &*d.state->bank : nullptr);
    // A copy of the second format comes back as the very bytes; one of the
    // first comes back in the second, holding the same, without a bank.
    if (data[8] == 2) {
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } else {
        const recovery::TDecoded back = recovery::Decode(again.data(), again.size());
        if (!back.state || back.state->bank || back.state->wave != d.state->wave || back.state->saveName != d.state->saveName ||
            back.state->history.States() != d.state->history.States() ||
            back.state->history.Current() != d.state->history.Current() ||
            back.state->history.Clean() != d.state->history.Clean())
            std::abort();
    }
    return 0;
}
