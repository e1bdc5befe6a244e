// Writes two recovery copies into the folder given, the recovery fuzzer's
// seeds: a short history with a clean state and a name, and the same with a
// small bank open.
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
    auto write = [&](const char* name, const recovery::TBankPart* bank) {
        const auto bytes = recovery::Encode(wave, "/home/user/wave.vrf", history, bank);
        std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("copy", nullptr);
    TBankDocument doc;
    doc.Insert();
    doc.Store(TBankDocument::TFrame {1, 2, 3});
    doc.ToggleKey();
    doc.Undo();
    const recovery::TBankPart bank {"/home/user/bank.vrb", doc.Now(), doc.Clean(), doc.UndoStates(), doc.RedoStates(), 1};
    write("bank-copy", &bank);
    return 0;
}
