// Writes a recovery copy with a short history, a clean state and a name into
// the folder given: the recovery fuzzer's seed.
#include "wave/RecoveryFileU.h"

#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::int16_t wave[256] = {};
    TWaveHistory history(wave);
    for (int i = 1; i <= 4; ++i) {
        wave[i * 40] = static_cast<std::int16_t>(i * 30 - 70);
        history.Record(wave);
        if (i == 2) history.MarkClean(wave);
    }
    history.Undo(wave);
    const auto bytes = recovery::Encode(wave, "/home/user/wave.vrf", history);
    std::ofstream(std::string(argv[1]) + "/copy", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
}
