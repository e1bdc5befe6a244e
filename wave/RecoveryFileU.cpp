/*
 * Turns a window's samples, save name, undo history and optional bank into one byte buffer and
 * back. Encode lays down a 20-byte header, then the payload: name, current samples, step limit,
 * state count, current index, clean state, the states, and from version 2 a bank flag and the
 * bank. It then patches the payload's length and CRC-32 into the header. Decode checks magic,
 * version, length and CRC before it parses anything, then reads the payload through TReader and
 * bounds every count before using it.
 */
#include "RecoveryFileU.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace recovery {
namespace {
// "MORLIXRC", then the format's version, the payload's length and its CRC-32;
// every number little-endian. Version 2 adds the bank after the history;
// a copy of version 1 is still read.
constexpr char kMagic[8] = {'M', 'O', 'R', 'L', 'I', 'X', 'R', 'C'};
constexpr std::uint32_t kVersion = 2;
// 8 bytes of magic and three 32-bit numbers: the version at offset 8, the length at 12 and the CRC
// at 16.
constexpr std::size_t kHeader = 20;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutState(std::vector<std::uint8_t>& out, const TWaveHistory::TState& s)
{
    // One byte per value, written as its signed byte pattern.
    for (std::int8_t v : s) out.push_back(static_cast<std::uint8_t>(v));
}

void PutName(std::vector<std::uint8_t>& out, const std::string& name)
{
    Put32(out, static_cast<std::uint32_t>(name.size()));
    // Length-prefixed with no terminator, so Decode has to reject an embedded NUL itself.
    out.insert(out.end(), name.begin(), name.end());
}

// A bank's state: its frame count, a key byte per frame, then the frames.
void PutBankState(std::vector<std::uint8_t>& out, const TBankDocument::TState& s)
{
    // The reader takes exactly as many key bytes as this frame count, so keys and frames must be
    // the same size.
    Put32(out, static_cast<std::uint32_t>(s.frames.size()));
    for (bool key : s.keys) out.push_back(key ? 1 : 0);
    for (const auto& f : s.frames)
        for (std::int16_t v : f) out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n)
{
    // crc32_z(0, nullptr, 0) yields zlib's starting value for a fresh CRC-32.
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), p, n));
}

// Reads the payload front to back; any read past its end marks it short.
struct TReader {
    const std::uint8_t* p;
    std::size_t left;
    bool shortOf = false;
    const std::uint8_t* Take(std::size_t n)
    {
        // A short read consumes nothing and returns null, so callers can read several fields and
        // check shortOf once.
        if (n > left) {
            shortOf = true;
            return nullptr;
        }
        const std::uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    std::uint32_t U32()
    {
        const std::uint8_t* at = Take(4);
        return at ? Get32(at) : 0;
    }
    TWaveHistory::TState State()
    {
        TWaveHistory::TState s {};
        if (const std::uint8_t* at = Take(s.size())) std::memcpy(s.data(), at, s.size());
        return s;
    }
    // A name of at most kMaxNameBytes without NUL; false otherwise.
    bool Name(std::string& name)
    {
        const std::size_t n = U32();
        if (n > kMaxNameBytes) return false;
        const std::uint8_t* at = Take(n);
        if (!at || std::memchr(at, 0, n)) return false;
        name.assign(reinterpret_cast<const char*>(at), n);
        return true;
    }
    // False for anything no bank can hold.
    bool BankState(TBankDocument::TState& s)
    {
        const std::size_t n = U32();
        if (n < 1 || n > static_cast<std::size_t>(TBankDocument::kMaxFrames)) return false;
        const std::uint8_t* keys = Take(n);
        // All key bytes come before all frames, in the order PutBankState writes them; n is
        // bounded, so n * 256 cannot overflow.
        const std::uint8_t* frames = Take(n * 256);
        if (!keys || !frames) return false;
        s.keys.resize(n);
        s.frames.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Only 0 and 1 are accepted as key bytes.
            if (keys[k] > 1) return false;
            s.keys[k] = keys[k] == 1;
            for (std::size_t i = 0; i < 256; ++i) s.frames[k][i] = static_cast<std::int8_t>(frames[k * 256 + i]);
        }
        return true;
    }
};
}  // namespace

std::vector<std::uint8_t> Encode(const std::int16_t* wave, const std::string& saveName, const TWaveHistory& history,
                                 const TBankPart* bank)
{
    const auto& states = history.States();
    // Keeps the newest kMaxSteps + 1 states: with 100005 states, skip is 4.
    const std::size_t skip = states.size() > kMaxSteps + 1 ? states.size() - (kMaxSteps + 1) : 0;
    // A current index that falls among the dropped oldest states becomes 0, the oldest one kept.
    const std::size_t current = history.Current() >= skip ? history.Current() - skip : 0;
    const std::string name = saveName.substr(0, kMaxNameBytes);

    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    // The estimate assumes 256-byte states; the 12 covers the step limit, count and current index.
    out.reserve(kHeader + 4 + name.size() + 256 + 12 + 256 + (states.size() - skip) * 256);
    Put32(out, kVersion);
    Put32(out, 0);  // length and CRC, once the payload is there
    Put32(out, 0);
    PutName(out, name);
    PutState(out, TWaveHistory::StateOf(wave));
    // The limit is capped so that Decode's bound on the stored count accepts what is written here.
    Put32(out, static_cast<std::uint32_t>(std::min(history.MaxSteps(), kMaxSteps)));
    Put32(out, static_cast<std::uint32_t>(states.size() - skip));
    Put32(out, static_cast<std::uint32_t>(current));
    PutState(out, history.Clean());
    for (std::size_t i = skip; i < states.size(); ++i) PutState(out, states[i]);
    Put32(out, bank ? 1 : 0);
    if (bank) {
        // Undo and redo are oldest first, so the loops below write the last `undo` and `redo`
        // entries.
        const std::size_t undo = std::min(bank->undo.size(), kMaxBankSteps), redo = std::min(bank->redo.size(), kMaxBankSteps);
        PutName(out, bank->path.substr(0, kMaxNameBytes));
        Put32(out, static_cast<std::uint32_t>(bank->selected));
        Put32(out, static_cast<std::uint32_t>(undo));
        Put32(out, static_cast<std::uint32_t>(redo));
        PutBankState(out, bank->now);
        PutBankState(out, bank->clean);
        for (std::size_t i = bank->undo.size() - undo; i < bank->undo.size(); ++i) PutBankState(out, bank->undo[i]);
        for (std::size_t i = bank->redo.size() - redo; i < bank->redo.size(); ++i) PutBankState(out, bank->redo[i]);
    }

    const std::size_t payload = out.size() - kHeader;
    const std::uint32_t crc = Crc(out.data() + kHeader, payload);
    for (int i = 0; i < 4; ++i) {
        // Fills bytes 12–15 with the payload length and bytes 16–19 with the CRC.
        out[12 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
        out[16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return out;
}

TDecoded Decode(const std::uint8_t* data, std::size_t size)
{
    // The size is checked first, so the header reads below stay within the data.
    if (size < kHeader || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return {std::nullopt, "MORLIXの復元用ファイルではありません"};
    const std::uint32_t version = Get32(data + 8);
    if (version != 1 && version != kVersion) return {std::nullopt, "このバージョンのMORLIXが知らない形式です"};
    const std::size_t length = Get32(data + 12);
    // A claimed length longer than the data means the file was cut; a shorter one means bytes
    // trail it.
    if (length != size - kHeader)
        return {std::nullopt, length > size - kHeader ? "ファイルが途中で切れています" : "ファイルの後ろに余分なデータがあります"};
    if (Crc(data + kHeader, length) != Get32(data + 16))
        return {std::nullopt, "内容が壊れています（チェックサムが合いません）"};

    // The CRC guards against damage, not against a file made to look like a
    // copy: every count is still checked before it is used.
    const char* const contradiction = "内容に矛盾があります";
    TReader r {data + kHeader, length};
    const std::size_t nameBytes = r.U32();
    if (nameBytes > kMaxNameBytes) return {std::nullopt, contradiction};
    const std::uint8_t* name = r.Take(nameBytes);
    const TWaveHistory::TState samples = r.State();
    const std::size_t maxSteps = r.U32();
    const std::size_t count = r.U32();
    const std::size_t current = r.U32();
    const TWaveHistory::TState clean = r.State();
    // Bounding count by maxSteps + 1 mirrors Encode's trimming. `r.left >= count * 256` makes sure
    // every state is present before the loop, and a version-1 file must end right after its
    // states.
    if (r.shortOf || maxSteps < 1 || maxSteps > kMaxSteps || count < 1 || count > maxSteps + 1 || current >= count ||
        r.left < count * 256 || (version == 1 && r.left != count * 256))
        return {std::nullopt, contradiction};
    std::deque<TWaveHistory::TState> states;
    for (std::size_t i = 0; i < count; ++i) states.push_back(r.State());
    // The stored samples must equal the state the current index points at.
    if (states[current] != samples || std::memchr(name, 0, nameBytes)) return {std::nullopt, contradiction};
    std::optional<TBankPart> bank;
    if (version >= 2) {
        const std::uint32_t hasBank = r.U32();
        if (r.shortOf || hasBank > 1) return {std::nullopt, contradiction};
        if (hasBank) {
            TBankPart b;
            const bool named = r.Name(b.path);
            const std::size_t selected = r.U32(), undo = r.U32(), redo = r.U32();
            // `selected` is checked only after `b.now` has been read, because it must index one of
            // that state's frames.
            if (!named || r.shortOf || undo > kMaxBankSteps || redo > kMaxBankSteps || !r.BankState(b.now) ||
                !r.BankState(b.clean) || selected >= b.now.frames.size())
                return {std::nullopt, contradiction};
            for (std::size_t i = 0; i < undo + redo; ++i) {
                TBankDocument::TState s;
                if (!r.BankState(s)) return {std::nullopt, contradiction};
                (i < undo ? b.undo : b.redo).push_back(std::move(s));
            }
            b.selected = static_cast<int>(selected);
            bank = std::move(b);
        }
        // A version-2 payload must be used up exactly.
        if (r.left != 0) return {std::nullopt, contradiction};
    }

    TDecoded d {TState {{}, std::string(reinterpret_cast<const char*>(name), nameBytes),
                        TWaveHistory(std::move(states), current, clean, maxSteps), std::move(bank)},
                {}};
    TWaveHistory::Restore(samples, d.state->wave.data());
    return d;
}

}  // namespace recovery
