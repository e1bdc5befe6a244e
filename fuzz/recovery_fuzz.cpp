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
    // A copy of the first format is written back in the second: only a
    // second-format copy must come back as the very bytes.
    if (data[8] == 2 && (again.size() != size || !std::equal(again.begin(), again.end(), data))) std::abort();
    return 0;
}
