/*
 * Builds a bank from a folder of waveforms and writes a bank out as numbered VRF files.
 * ImportFolder lists the regular files whose kind is a VRF or WAVE file. It refuses an empty list
 * or more than 256 before reading any file, then sorts the names with NaturalLess and loads each
 * into a frame in that order. SaveAsVrfFiles stages every frame's bytes in one TAtomicBatch and
 * returns the failures from staging and from the commit together.
 */
#include "BankFolderU.h"

#include "FileKindU.h"
#include "ReadWaveU.h"
#include "VrfFileU.h"

#include <algorithm>
#include <filesystem>

namespace bank {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 as a comes before, with or after b in natural order.
int NaturalCompare(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Without their leading zeros, the longer number is the larger.
            while (i + 1 < ie && a[i] == '0') ++i;
            while (j + 1 < je && b[j] == '0') ++j;
            // For "wave10" against "wave2", the runs "10" and "2" differ in length, so "wave2"
            // comes first.
            if (ie - i != je - j) return ie - i < je - j ? -1 : 1;
            // With equal lengths, comparing digits as text gives the numeric order.
            const int c = a.compare(i, ie - i, b, j, je - j);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Bytes compare as unsigned, so bytes of 128 and above sort after ASCII.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // A name that is a prefix of the other comes first: "a" before "a1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    const int c = NaturalCompare(a, b);
    // NaturalCompare finds "a01" and "a1" equal; the byte order then puts "a01" first, so distinct
    // names never tie.
    return c != 0 ? c < 0 : a < b;
}

TFrames ImportFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw EFOpenError(folder, ec.message());
    std::vector<std::string> names;
    // A failing step ends the loop with `ec` set, and that is thrown after the loop.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kindError;
        // An entry whose kind cannot be read is skipped rather than stopping the import.
        if (!it->is_regular_file(kindError)) continue;  // links followed
        const std::string name = it->path().filename().string();
        const TFileKind kind = KindOfFile(name);
        if (kind == TFileKind::Waveform || kind == TFileKind::Wave) names.push_back(name);
    }
    if (ec) throw EFOpenError(folder, ec.message());
    if (names.empty()) throw ERefused("フォルダ " + folder + " には VRF ファイルも WAVE ファイルもありません");
    if (names.size() > static_cast<std::size_t>(kMaxFrames))
        throw ERefused("フォルダ " + folder + " には波形のファイルが " + std::to_string(names.size()) +
                       " 個あります（256 個まで）");
    std::sort(names.begin(), names.end(), NaturalLess);
    TFrames frames;
    for (const std::string& name : names) {
        const std::string path = (fs::path(folder) / name).string();
        TFrame frame {};
        if (KindOfFile(name) == TFileKind::Waveform) {
            if (!vrf::Load(path, frame.data())) throw ERefused("ファイル " + path + " は不正なVRFファイルです");
        } else {
            std::string said;
            // The reader's last message becomes the reason in the refusal.
            TReadWave reader([&](const std::string& text) { said = text; });
            if (!reader.LoadFromFile(path)) throw ERefused("ファイル " + path + " は取り込めません（" + said + "）");
            std::int32_t values[kFrameSize];
            reader.GetWave(values);
            for (int i = 0; i < kFrameSize; ++i) frame[static_cast<std::size_t>(i)] = SampleFromResampled(values[i]);
        }
        frames.push_back(frame);
    }
    return frames;
}

std::string VrfFileName(const std::string& name, int frame)
{
    std::string number = std::to_string(frame + 1);
    // Padded to three digits: frame 0 gives "001" and frame 255 gives "256".
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    return name + "-" + number + ".vrf";
}

std::vector<TAtomicBatch::TFailure> SaveAsVrfFiles(const TFrames& frames, const std::string& folder,
                                                   const std::string& name)
{
    TAtomicBatch batch;
    std::vector<TAtomicBatch::TFailure> failures;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::string path = (std::filesystem::path(folder) / VrfFileName(name, static_cast<int>(k))).string();
        const auto bytes = vrf::Encode(frames[k].data());
        try {
            batch.Add(path, bytes.data(), bytes.size());
        } catch (const Exception& e) {
            const std::string what = e.what();
            // The reason is appended only when it is not empty and not already in the message.
            failures.push_back({path, e.Reason().empty() || what.find(e.Reason()) != std::string::npos
                                          ? what
                                          : what + ": " + e.Reason()});
        }
    }
    // Commit failures come after those found while staging.
    for (TAtomicBatch::TFailure& f : batch.Commit()) failures.push_back(std::move(f));
    return failures;
}

}  // namespace bank
