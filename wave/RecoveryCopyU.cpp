#include "RecoveryCopyU.h"

#include "platform/ExportFolder.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::string RandomName()
{
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::time(nullptr));
    char name[40];
    std::snprintf(name, sizeof name, "morlix-%016llx", static_cast<unsigned long long>(r));
    return name;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int ThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

// The copies hold the user's work and are read back at start: their folder
// must be a real folder (a symbolic link could lead anywhere) of the user's
// own that nobody else may write, or others could plant or swap copies. One
// others may only read or enter is narrowed to 0700; one others may write is
// refused, for it may already hold what they put there. A folder that is not
// there yet is made with mode 0700 when first needed.
bool IsPrivateFolder(const std::string& folder, std::string& why)
{
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();  // a trailing slash follows a link
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? dir + ": not a folder (a symbolic link or a file)" : Reason(dir, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        why = Reason(dir, errno);
    else if (st.st_uid != ::geteuid())
        why = dir + ": another user's folder";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = dir + ": others may write in this folder";
    else if (st.st_mode & (S_IRWXG | S_IRWXO) && ::fchmod(fd, S_IRWXU) != 0)
        why = Reason(dir, errno);
    else
        why.clear();
    ::close(fd);
    return why.empty();
}

std::atomic<TRecoveryCopy*> gGuarded {nullptr};
// Crash handlers that may be looking at gGuarded's copy right now.
std::atomic<int> gInHandler {0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TRecoveryCopy*>::is_always_lock_free,
              "the crash handler's atomics must be lock-free to be used in a signal handler");
struct sigaction gPrevious[32];
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

}  // namespace

// ---- the window's copy ----

TRecoveryCopy::TRecoveryCopy(const std::string& folder, const std::int16_t* wave, TFailed failed)
    : FFolder(folder.empty() || folder.back() == '/' ? folder : folder + "/"),
      FPath(FFolder + RandomName() + recovery::kExtension), FFailed(std::move(failed)), FMirror(std::in_place, wave)
{
    FWriter = std::thread([this] { Run(); });
}

TRecoveryCopy::~TRecoveryCopy()
{
    TRecoveryCopy* self = this;
    gGuarded.compare_exchange_strong(self, nullptr);
    // A crash handler on another thread may have read the pointer just before
    // it went: it announced itself first, so it is counted here and we wait it
    // out (two seconds at most) before anything of ours is freed. Both sides
    // store and then load what the other stores (the handler its count, then
    // the pointer; we the pointer, then the count), which only sequential
    // consistency orders: the defaults, on both sides.
    while (gInHandler.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FWriter.join();
    if (FFd >= 0) ::close(FFd);  // the lock goes; the file stays for the next start
}

void TRecoveryCopy::Post(TOp op)
{
    {
        std::lock_guard lock(FLock);
        FQueue.push_back(std::move(op));
        FPosted.fetch_add(1);
    }
    FWake.notify_one();
}

void TRecoveryCopy::Record(const std::int16_t* wave) { Post({TOp::Record, TWaveHistory::StateOf(wave), {}, {}}); }
void TRecoveryCopy::Undo() { Post({TOp::Undo, {}, {}, {}}); }
void TRecoveryCopy::Redo() { Post({TOp::Redo, {}, {}, {}}); }
void TRecoveryCopy::MarkClean(const std::int16_t* wave)
{
    Post({TOp::MarkClean, TWaveHistory::StateOf(wave), {}, {}});
}
void TRecoveryCopy::SetSaveName(const std::string& name) { Post({TOp::Name, {}, name, {}}); }
void TRecoveryCopy::Replace(const recovery::TState& state)
{
    Post({TOp::Replace, {}, {}, std::make_shared<const recovery::TState>(state), {}});
}

void TRecoveryCopy::SetBank(std::shared_ptr<const recovery::TBankPart> bank) { Post({TOp::Bank, {}, {}, {}, std::move(bank)}); }

void TRecoveryCopy::Discard()
{
    Post({TOp::Discard, {}, {}, {}});
    Flush(std::chrono::seconds(5));
}

bool TRecoveryCopy::Flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FLock);
    const std::uint64_t target = FPosted.load();
    const bool done = FDone.wait_for(lock, timeout, [&] { return FDurable >= target; });
    return done && !FLastFailed;
}

void TRecoveryCopy::Run()
{
    FWriterTid.store(ThreadId());
    std::vector<TOp> ops;
    std::string why;
    for (;;) {
        std::uint64_t taken;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [&] { return FStop || !FQueue.empty(); });
            if (FQueue.empty()) return;
            ops.swap(FQueue);
            taken = FPosted.load();
        }
        for (const TOp& op : ops) Apply(op);
        ops.clear();
        const bool ok = Persist(why);
        if (!ok && FFailed) FFailed(why);
        FReplaced.store(taken);
        {
            std::lock_guard lock(FLock);
            FDurable = taken;
            FLastFailed = !ok;
        }
        FDone.notify_all();
    }
}

void TRecoveryCopy::Apply(const TOp& op)
{
    std::int16_t wave[256];
    switch (op.kind) {
    case TOp::Record:
        TWaveHistory::Restore(op.state, wave);
        FMirror->Record(wave);
        break;
    case TOp::Undo: FMirror->Undo(wave); break;
    case TOp::Redo: FMirror->Redo(wave); break;
    case TOp::MarkClean:
        TWaveHistory::Restore(op.state, wave);
        FMirror->MarkClean(wave);
        break;
    case TOp::Name: FName = op.name; break;
    case TOp::Replace:
        FMirror.emplace(op.whole->history);
        FName = op.whole->saveName;
        FBank = op.whole->bank ? std::make_shared<const recovery::TBankPart>(*op.whole->bank) : nullptr;
        break;
    case TOp::Bank: FBank = op.bank; break;
    case TOp::Discard: FDiscarded = true; break;
    }
}

bool TRecoveryCopy::Persist(std::string& why)
{
    const bool bankDirty = FBank && !(FBank->now == FBank->clean);
    if (FDiscarded || (!FMirror->Dirty() && !bankDirty)) return RemoveCopy(why);
    return WriteCopy(why);
}

// The new copy is locked before it has any name, so that no name of ours is
// ever free for another window to take while this one runs: it is written
// as a file without a name (O_TMPFILE), synced, linked in as the temporary
// name and renamed over the copy. Where the file system cannot make a file
// without a name, the temporary name is made first and locked at once.
bool TRecoveryCopy::WriteCopy(std::string& why)
{
    if (FFolder.empty()) {
        why = "no home folder to keep a recovery copy in";
        return false;
    }
    std::int16_t wave[256];
    TWaveHistory::Restore(FMirror->States()[FMirror->Current()], wave);
    const std::vector<std::uint8_t> bytes = recovery::Encode(wave, FName, *FMirror, FBank.get());
    MakeFolderFor({FFolder, true});
    if (!IsPrivateFolder(FFolder, why)) return false;
    const std::string temporary = FPath + ".tmp";
    bool unnamed = true;
    int fd = ::open(FFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        unnamed = false;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) {
        why = Reason(unnamed ? FFolder : temporary, errno);
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!ok) why = Reason(temporary, errno);
    if (ok && !(ok = WriteAll(fd, bytes.data(), bytes.size()))) why = Reason(temporary, errno);
    if (ok && !(ok = ::fdatasync(fd) == 0)) why = Reason(temporary, errno);
    if (ok && unnamed) {
        ::unlink(temporary.c_str());  // a name left by a write of ours that failed
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (!(ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0))
            why = Reason(temporary, errno);
    }
    if (ok && !(ok = ::rename(temporary.c_str(), FPath.c_str()) == 0)) why = Reason(FPath, errno);
    if (!ok) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return false;
    }
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
    if (!SyncPath(FFolder)) {
        why = Reason(FFolder, errno);
        return false;
    }
    return true;
}

bool TRecoveryCopy::RemoveCopy(std::string& why)
{
    if (FFd < 0) return true;
    if (::unlink(FPath.c_str()) != 0 && errno != ENOENT) {
        why = Reason(FPath, errno);
        return false;
    }
    ::close(FFd);
    FFd = -1;
    if (!SyncPath(FFolder)) {
        why = Reason(FFolder, errno);
        return false;
    }
    return true;
}

// Only async-signal-safe calls: atomics, a thread id, nanosleep, sigaction.
void TRecoveryCopy::CrashHandler(int sig, siginfo_t* info, void* context)
{
    const int saved = errno;
    gInHandler.fetch_add(1);  // before the pointer is read: see ~TRecoveryCopy
    const TRecoveryCopy* copy = gGuarded.load();
    if (copy && ThreadId() != copy->FWriterTid.load()) {
        const timespec tick {0, 10'000'000};
        for (int i = 0; i < 200 && copy->FReplaced.load() < copy->FPosted.load(); ++i) ::nanosleep(&tick, nullptr);
    }
    gInHandler.fetch_sub(1);  // done with the copy; what follows may never return
    errno = saved;
    const struct sigaction& previous = gPrevious[sig];
    if (previous.sa_flags & SA_SIGINFO && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    ::sigaction(sig, &previous, nullptr);
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // The default action, at once, whether a fault or another process sent it.
    ::raise(sig);
}

void TRecoveryCopy::GuardAgainstCrashes()
{
    gGuarded.store(this);
    // Our handlers go in once: a second time they would take themselves for
    // the handlers they hand on to.
    static std::atomic<bool> installed {false};
    if (installed.exchange(true)) return;
    for (int sig : kCrashSignals) {
        struct sigaction action {};
        action.sa_sigaction = &TRecoveryCopy::CrashHandler;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, &gPrevious[sig]);
    }
}

// ---- copies left behind ----

TOrphanCopy::TOrphanCopy(TOrphanCopy&& other) noexcept { *this = std::move(other); }

TOrphanCopy& TOrphanCopy::operator=(TOrphanCopy&& other) noexcept
{
    if (this != &other) {
        LetGo();
        FPath = std::move(other.FPath);
        FFd = std::exchange(other.FFd, -1);
        FModifiedNs = other.FModifiedNs;
        FLink = other.FLink;
    }
    return *this;
}

TOrphanCopy::~TOrphanCopy() { LetGo(); }

void TOrphanCopy::LetGo()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

std::optional<TOrphanCopy> TOrphanCopy::Open(const std::string& path)
{
    TOrphanCopy copy;
    copy.FPath = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    copy.FModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) {
        copy.FLink = true;  // never followed: it is set aside as it is
        return copy;
    }
    // Non-blocking: a FIFO in its place must not hang the start.
    copy.FFd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (copy.FFd < 0) return std::nullopt;
    // Held by a running window, or replaced by it meanwhile: not ours to ask about.
    if (::flock(copy.FFd, LOCK_EX | LOCK_NB) != 0 || !SameFile(copy.FFd, path)) return std::nullopt;
    return copy;
}

recovery::TDecoded TOrphanCopy::Read() const
{
    struct stat st {};
    if (FLink || FFd < 0 || ::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))
        return {std::nullopt, "普通のファイルではありません"};
    if (st.st_uid != ::geteuid()) return {std::nullopt, "ほかのユーザーのファイルです"};
    if (static_cast<std::uint64_t>(st.st_size) > recovery::kMaxFileBytes)
        return {std::nullopt, "MORLIXの復元用ファイルにしては大きすぎます"};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::pread(FFd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {std::nullopt, std::string("読めません（") + std::strerror(errno) + "）"};
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return recovery::Decode(bytes.data(), got);
}

void TOrphanCopy::Remove()
{
    if (FLink || (FFd >= 0 && SameFile(FFd, FPath))) {
        ::unlink(FPath.c_str());
        SyncPath(FolderOf(FPath));
    }
    LetGo();
}

std::string TOrphanCopy::SetAside()
{
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = FPath + ".damaged" + (n > 1 ? "-" + std::to_string(n) : std::string());
        // Never over another file.
        if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SyncPath(FolderOf(FPath));
            LetGo();
            return aside;
        }
        if (errno != EEXIST) break;
    }
    LetGo();
    return {};
}

std::vector<TOrphanCopy> recovery::FindOrphans(const std::string& folder)
{
    std::vector<TOrphanCopy> found;
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string why;
    if (dir.empty() || !IsPrivateFolder(dir, why)) return found;  // the window's copy says why, when it writes
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    const std::string extension = kExtension;
    constexpr std::int64_t kStaleNs = 600'000'000'000;  // ten minutes
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    const std::int64_t now = std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    const std::string temporary = extension + ".tmp";
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (endsWith(name, temporary)) {
            // A temporary file nobody holds, and no longer written to, is a
            // write a crash cut short.
            auto left = TOrphanCopy::Open(dir + name);
            if (left && left->ModifiedNs() < now - kStaleNs) left->Remove();
        } else if (endsWith(name, extension)) {
            if (auto copy = TOrphanCopy::Open(dir + name)) found.push_back(std::move(*copy));
        }
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const TOrphanCopy& a, const TOrphanCopy& b) { return a.ModifiedNs() > b.ModifiedNs(); });
    return found;
}
