// The window's recovery copy: while the waveform differs from its clean
// state, or an open bank from its own, a file in the user's state folder
// holds the samples, the name the next Save would use, the undo history and
// the bank, so that a crash, a kill or a power cut loses at most the stroke
// in progress.
//
// The window tells the copy each change of its history, which costs it a
// queue entry; a writer thread of the copy's own keeps a mirror of the
// history, replaces the file atomically (a locked temporary file, synced,
// renamed over the copy, the folder synced) and removes it once the mirror
// is clean. The copy stays locked (flock) while its window runs, so that
// another window never takes it for one left behind.
#pragma once

#include "RecoveryFileU.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TRecoveryCopy {
public:
    // Told, on the writer thread, why a copy could not be written (or
    // removed); the next change tries again.
    using TFailed = std::function<void(const std::string& why)>;

    // A copy of a history that starts with `wave` as its clean state, in
    // `folder` (made with mode 0700 when first needed) under a name of its
    // own. No file exists until the waveform differs from the clean state.
    // A folder that is a symbolic link, another user's or one others may
    // write is never written to: each write fails, and says why.
    TRecoveryCopy(const std::string& folder, const std::int16_t* wave, TFailed failed = {});
    // Writes what was posted and stops; the copy stays. A normal end calls
    // Discard first.
    ~TRecoveryCopy();
    TRecoveryCopy(const TRecoveryCopy&) = delete;
    TRecoveryCopy& operator=(const TRecoveryCopy&) = delete;

    // The history's own changes, told after the window made them.
    void Record(const std::int16_t* wave);
    void Undo();
    void Redo();
    void MarkClean(const std::int16_t* wave);
    void SetSaveName(const std::string& name);
    // The window took a whole state (a copy restored).
    void Replace(const recovery::TState& state);
    // The bank window's bank after each of its commands; null once it closed.
    void SetBank(std::shared_ptr<const recovery::TBankPart> bank);

    // Waits until everything posted is in the file and on disk. False when
    // that failed, or took longer than `timeout`.
    bool Flush(std::chrono::milliseconds timeout);
    // The program ends normally: the copy goes, and nothing is written again.
    void Discard();

    // Until the copy goes away, a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
    // SIGABRT) on another thread first lets the writer put what was posted
    // into the file, for at most two seconds, then goes on as it would have.
    void GuardAgainstCrashes();

    const std::string& Path() const { return FPath; }

private:
    struct TOp {
        enum TKind { Record, Undo, Redo, MarkClean, Name, Replace, Bank, Discard } kind;
        TWaveHistory::TState state {};
        std::string name;
        std::shared_ptr<const recovery::TState> whole;
        std::shared_ptr<const recovery::TBankPart> bank {};
    };
    void Post(TOp op);
    void Run();
    void Apply(const TOp& op);
    bool Persist(std::string& why);
    bool WriteCopy(std::string& why);
    bool RemoveCopy(std::string& why);
    static void CrashHandler(int sig, siginfo_t* info, void* context);

    std::string FFolder;
    std::string FPath;
    TFailed FFailed;

    std::mutex FLock;
    std::condition_variable FWake, FDone;
    std::vector<TOp> FQueue;
    bool FStop = false;
    std::uint64_t FDurable = 0;  // under FLock: posted changes on disk
    bool FLastFailed = false;
    // Changes posted, and how many of them the file holds (durably or not).
    std::atomic<std::uint64_t> FPosted {0};
    std::atomic<std::uint64_t> FReplaced {0};
    std::atomic<int> FWriterTid {0};

    // The writer thread's own.
    std::optional<TWaveHistory> FMirror;
    std::string FName;
    std::shared_ptr<const recovery::TBankPart> FBank;
    int FFd = -1;  // the copy in place, locked; -1 while there is none
    bool FDiscarded = false;

    std::thread FWriter;
};

// A copy that no running window holds, found at start. Holds its lock (so a
// window starting at the same time does not ask about it too) until it is
// restored, removed, set aside or let go.
class TOrphanCopy {
public:
    TOrphanCopy() = default;
    TOrphanCopy(TOrphanCopy&& other) noexcept;
    TOrphanCopy& operator=(TOrphanCopy&& other) noexcept;
    ~TOrphanCopy();

    const std::string& Path() const { return FPath; }
    std::int64_t ModifiedNs() const { return FModifiedNs; }  // since the epoch

    // The copy's content, or why it is damaged or no copy of ours (not a
    // regular file, another user's, too long, not in our format).
    recovery::TDecoded Read() const;
    // Removes the file (the user said so, or it was restored elsewhere).
    void Remove();
    // Gives it a name no copy has ("….damaged", "….damaged-2", …) and returns
    // that name; the file is kept. Empty when renaming failed.
    std::string SetAside();
    // Releases the lock, leaving the file as it is.
    void LetGo();

    // `path` when no running window holds it; nothing otherwise.
    static std::optional<TOrphanCopy> Open(const std::string& path);

private:
    std::string FPath;
    int FFd = -1;  // -1 for a symbolic link, which is never opened
    std::int64_t FModifiedNs = 0;
    bool FLink = false;
};

namespace recovery {
constexpr const char* kExtension = ".recovery";
// The copies in `folder` that no running window holds, newest first.
// Temporary files a crash left behind are removed on the way. None from a
// folder a copy may not be written to.
std::vector<TOrphanCopy> FindOrphans(const std::string& folder);
}  // namespace recovery
