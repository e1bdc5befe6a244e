/*
 * Reads files through a raw descriptor and replaces files by writing a temporary copy beside the
 * target, syncing it, renaming it over the target and then syncing the folder. WriteFileAtomically
 * does all of this for one file. TAtomicBatch splits it up: Add writes each temporary unsynced,
 * and Commit groups the temporaries by file system to sync each group once, then renames them and
 * syncs each destination folder once. Error messages come from SystemError, which reads errno, so
 * every path builds its message before close or unlink can change errno. The optional trace sees
 * each step in the order it happens.
 */
#include "Files.h"

#include "Exceptions.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string SystemError(const std::string& what, const std::string& fileName)
{
    // Gives the action, then the name, then the system's reason for the current errno.
    return what + " " + fileName + ": " + std::strerror(errno);
}

// The reason alone, for an error that is shown in other words.
std::string Reason(const std::string& systemError) { return systemError.substr(systemError.rfind(": ") + 2); }
}  // namespace

TReadFile::TReadFile(const std::string& fileName, bool lockAgainstWriters) : FName(fileName)
{
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw EFOpenError(fileName, std::strerror(errno));
    struct stat st {};
    // A folder opens on Linux but cannot be read as a file.
    if (::fstat(FFd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The reason is chosen before close can change errno. When fstat fails, st stays zeroed,
        // so S_ISDIR is false and fstat's own errno is used.
        const std::string reason = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(FFd);
        FFd = -1;
        throw EFOpenError(fileName, reason);
    }
    FSize = static_cast<std::int64_t>(st.st_size);
    // The result is ignored. With LOCK_NB, a writer's exclusive lock neither blocks the open nor
    // makes it fail.
    if (lockAgainstWriters) ::flock(FFd, LOCK_SH | LOCK_NB);  // best effort
}

TReadFile::~TReadFile()
{
    if (FFd >= 0) ::close(FFd);
}


std::size_t TReadFile::Read(void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // A short read just loops for the rest. EINTR retries, and 0 means end of file, so fewer
        // bytes come back only at the end.
        const ssize_t n = ::read(FFd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(SystemError("読み込みエラー", FName));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void TReadFile::ReadExactly(void* buffer, std::size_t count)
{
    // On a short file the bytes that did come are left in the buffer before the throw.
    if (Read(buffer, count) != count)
        throw EInOutError("読み込みエラー " + FName + ": ファイルが途中で終わっています");
}

std::string FolderOf(const std::string& path)
{
    // For example, "a/b.wav" gives "a", "/b.wav" gives "/", and "b.wav" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncPath(const std::string& path, bool wholeFileSystem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = (wholeFileSystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
    // close could overwrite errno, which callers read through SystemError to report the sync
    // failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of 0 bytes for a nonzero size would loop forever, so it is reported as a full
        // disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

void Trace(const TFileTrace& trace, TFileStep step, const std::string& path)
{
    if (trace) trace(step, path);
}

void SyncFolder(const std::string& folder, const std::string& fileName, const TFileTrace& trace)
{
    // A folder that cannot be synced is reported under the file's name, since that is what the
    // caller knows.
    if (!SyncPath(folder, false)) {
        const std::string message = SystemError("書き込みエラー", fileName);
        throw EInOutError(message, Reason(message));
    }
    Trace(trace, TFileStep::FolderSynced, folder);
}

// The process's file-creation mask, read once: reading it means setting it.
mode_t CreationMask()
{
    // The static is initialised only once, even with threads racing, so umask is changed only on
    // the first call.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// A new file beside `target` that no one else has, opened for writing.
int CreateTemporary(const std::string& target, mode_t mode, std::string& name)
{
    // The shared atomic counter keeps two threads that replace the same target from picking the
    // same name, and the pid keeps processes apart. O_EXCL never reuses an existing file. Only
    // EEXIST tries the next name, for example "x.wav.tmp-1234-7"; after 100 attempts, errno is
    // EEXIST.
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        static const std::string pid = std::to_string(::getpid());
        name = target + ".tmp-" + pid + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The temporary file beside `fileName`'s real target, written whole; synced
// too when `sync`. Any failure removes it and leaves the target alone.
TAtomicBatch::TPending WriteTemporary(const std::string& fileName, const void* data, std::size_t size, bool sync,
                                      const TFileTrace& trace)
{
    // A link is followed, so the file it names is replaced and the link stays.
    std::string target = fileName;
    struct stat st {};
    // lstat sees the link itself. If realpath fails, target stays the link's own name, stat then
    // fails, and the rename replaces the link with a plain file.
    bool exists = ::lstat(fileName.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        exists = ::stat(target.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(fileName, std::strerror(EISDIR));
    // A new file gets the usual mode; a replaced one keeps its own.
    std::string tmp;
    const int fd = CreateTemporary(target, exists ? st.st_mode & 07777 : 0666, tmp);
    if (fd < 0) throw EFCreateError(fileName, std::strerror(errno));
    // open's mode is cut by the umask. For example, a replaced 0664 file under umask 022 would
    // come out 0644; 0664 & 022 is 020, so fchmod restores 0664.
    if (exists && (st.st_mode & 07777 & CreationMask()) != 0) ::fchmod(fd, st.st_mode & 07777);

    // open turns false before the final close, so a failing close is not closed a second time.
    // fail builds its message first, so errno is still the failing call's.
    bool open = true;
    auto fail = [&] {
        const std::string message = SystemError("書き込みエラー", fileName);
        if (open) ::close(fd);
        ::unlink(tmp.c_str());
        throw EInOutError(message, Reason(message));
    };
    if (!WriteAll(fd, data, size)) fail();
    Trace(trace, TFileStep::Written, tmp);
    // TAtomicBatch::Add passes false and leaves durability to Commit's syncfs.
    if (sync) {
        if (::fsync(fd) != 0) fail();
        Trace(trace, TFileStep::Synced, tmp);
    }
    open = false;
    if (::close(fd) != 0) fail();
    return {fileName, target, tmp};
}

void Rename(const TAtomicBatch::TPending& p, const TFileTrace& trace)
{
    // The temporary lies in the target's own folder, so rename replaces the target in one step. On
    // failure the target is untouched and only the temporary is removed.
    if (::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
        const std::string message = SystemError("書き込みエラー", p.fileName);
        ::unlink(p.temporary.c_str());
        throw EInOutError(message, Reason(message));
    }
    Trace(trace, TFileStep::Renamed, p.target);
}

}  // namespace

void WriteFileAtomically(const std::string& fileName, const void* data, std::size_t size, const TFileTrace& trace)
{
    // The content is synced before the rename, so the name never points at data that a power cut
    // could lose.
    const TAtomicBatch::TPending p = WriteTemporary(fileName, data, size, true, trace);
    Rename(p, trace);
    // Without this a power cut can still bring the old file back.
    SyncFolder(FolderOf(p.target), fileName, trace);
}

TAtomicBatch::TAtomicBatch(TFileTrace trace) : FTrace(std::move(trace)) {}

TAtomicBatch::~TAtomicBatch()
{
    // Commit empties FPending, so only temporaries of a batch that was never committed are removed
    // here.
    for (const TPending& p : FPending) ::unlink(p.temporary.c_str());
}

void TAtomicBatch::Add(const std::string& fileName, const void* data, std::size_t size)
{
    // Writing happens outside the lock, so threads write in parallel. A throw adds nothing to the
    // batch.
    TPending written = WriteTemporary(fileName, data, size, false, FTrace);
    const std::lock_guard<std::mutex> hold(FLock);
    FPending.push_back(std::move(written));
}

std::vector<TAtomicBatch::TFailure> TAtomicBatch::Commit()
{
    // FPending is read without FLock, so every Add must have returned before Commit.
    std::vector<TFailure> failures;
    std::vector<TPending> durable;
    // The file system of each folder, looked up once a folder.
    std::map<std::string, dev_t> deviceOf;
    std::map<dev_t, std::vector<TPending>> byDevice;
    std::vector<dev_t> order;
    for (const TPending& p : FPending) {
        const std::string folder = FolderOf(p.temporary);
        auto known = deviceOf.find(folder);
        if (known == deviceOf.end()) {
            struct stat st {};
            // A folder that stat cannot read is grouped under device 0.
            known = deviceOf.emplace(folder, ::stat(folder.c_str(), &st) == 0 ? st.st_dev : 0).first;
        }
        auto& group = byDevice[known->second];
        // order keeps the file systems in the order they were first added. For example, a/x, b/y
        // and a/z on one file system make one group and one syncfs.
        if (group.empty()) order.push_back(known->second);
        group.push_back(p);
    }
    // One syncfs for each file system; should one report an error, each of
    // its files is synced alone to learn which failed.
    for (const dev_t device : order) {
        const std::vector<TPending>& mine = byDevice[device];
        // A syncfs through any folder on the file system covers every temporary in the group.
        if (SyncPath(FolderOf(mine.front().temporary), true)) {
            Trace(FTrace, TFileStep::FileSystemSynced, FolderOf(mine.front().temporary));
            durable.insert(durable.end(), mine.begin(), mine.end());
            continue;
        }
        for (const TPending& p : mine) {
            if (SyncPath(p.temporary, false)) {
                Trace(FTrace, TFileStep::Synced, p.temporary);
                durable.push_back(p);
            } else {
                // The failed output's temporary is removed and its old file stays as it was.
                failures.push_back({p.fileName, SystemError("書き込みエラー", p.fileName)});
                ::unlink(p.temporary.c_str());
            }
        }
    }
    // Cleared before the renames, so the destructor cannot unlink a temporary that is already in
    // place; Rename removes its own on failure.
    FPending.clear();

    std::vector<std::string> folders;
    std::vector<std::string> folderOwners;  // an output of each folder, to name in a message
    std::set<std::string> seen;
    for (const TPending& p : durable) {
        try {
            Rename(p, FTrace);
        } catch (const EInOutError& e) {
            failures.push_back({p.fileName, e.what()});
            continue;
        }
        const std::string folder = FolderOf(p.target);
        // Each folder is synced once, in first-renamed order, and is named after the first output
        // renamed into it.
        if (seen.insert(folder).second) {
            folders.push_back(folder);
            folderOwners.push_back(p.fileName);
        }
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        try {
            SyncFolder(folders[i], folderOwners[i], FTrace);
        } catch (const EInOutError& e) {
            // The rename already happened here, so the new file is in place, but the rename may
            // not survive a power cut; the failure is listed under the folder.
            failures.push_back({folders[i], e.what()});
        }
    }
    return failures;
}
