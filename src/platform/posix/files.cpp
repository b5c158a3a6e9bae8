// The player's files on Linux (see platform/files.h): the XDG layout, the system's
// calls for platform/files.cpp, a replace by rename(2) after fsync, and a move aside
// that never replaces (renameat2's RENAME_NOREPLACE).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/files.h"

namespace darkwell {
namespace {

// $`variable`/darkwell/`file`, or ~/`below_home`/darkwell/`file`. The XDG rule: a
// variable that is not an absolute path is ignored.
std::string xdg_file(const char* variable, const char* below_home, const char* file) {
    // An unset or empty variable fails the test below just as a relative one does, so all three
    // fall through to HOME. With XDG_CONFIG_HOME=/data/cfg the settings land in
    // /data/cfg/darkwell/settings.ini.
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/darkwell/" + file;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/" + below_home + "/darkwell/" + file;
    return "";
}

}  // namespace

std::string settings_file() { return xdg_file("XDG_CONFIG_HOME", ".config", "settings.ini"); }

std::string player_save_file() { return xdg_file("XDG_STATE_HOME", ".local/state", "save.ini"); }

namespace file_system {

const char* const separators = "/";

// A path here has no drive prefix, so no name counts as a volume; the Windows version of this
// function has a real test.
bool is_volume(const std::string&) { return false; }

// stat follows links: a link to a folder counts as a folder, and a dangling link as missing,
// though file_exists reports that same link as present.
Kind kind_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Kind::missing;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    return S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
}

bool make_folder(const std::string& dir, std::string& why) {
    // A folder that is already there counts as success, so the call can be repeated and may lose a
    // race with another process making the same folder. A regular file of that name still fails.
    if (::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && kind_of(dir) == Kind::folder)) return true;
    why = std::strerror(errno);
    return false;
}

Reader::~Reader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Returning FileRead::read means only that the file is open and that kind_ and size_ are filled
// in; no content has been read yet. Both come from fstat on the descriptor, so they describe the
// file actually opened even if the path is renamed meanwhile.
FileRead Reader::open(const std::string& path, std::string& problem) {
    // O_NONBLOCK: a pipe with no writer opens at once (and is then refused).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means a name higher in the path is not a folder, so nothing can exist below it:
        // missing, not a failure, and `problem` stays as it was.
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
        problem = std::string("it could not be opened: ") + std::strerror(errno);
        return FileRead::failed;
    }
    // Kept before fstat can fail, so that the destructor closes the descriptor on that path too.
    handle_ = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        problem = std::string("it could not be opened: ") + std::strerror(errno);
        return FileRead::failed;
    }
    kind_ = S_ISDIR(st.st_mode) ? Kind::folder : S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return FileRead::read;
}

// Returns the bytes obtained, which may be fewer than `n`, 0 at the end of the file, or -1 with
// `problem` set. A read interrupted by a signal is simply tried again.
long Reader::read(char* buffer, std::size_t n, std::string& problem) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        problem = std::string("it could not be read: ") + std::strerror(errno);
        return -1;
    }
}

}  // namespace file_system

bool replace_file(const std::string& path, const std::string& text, std::string& error) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // The process id keeps two running games apart: save.ini is written as save.ini.tmp.4242 by
    // process 4242.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // write may take only part of the text, so `done` marks where the next call goes on. Empty
    // text skips the loop and still produces an empty file.
    std::size_t done = 0;
    int write_errno = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; it is counted as a full disk so that the loop
            // ends and the failure is not lost.
            write_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The first error is the one kept. The descriptor is closed whatever happened, but the rename
    // runs only after write, fsync and close have all succeeded, so on failure `path` keeps its
    // old content.
    if (write_errno == 0 && ::fsync(fd) != 0) write_errno = errno;
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) write_errno = errno;
    if (write_errno != 0) {
        error = "cannot write " + path + ": " + std::strerror(write_errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;  // a dangling link is still something there
}

FileMove move_file_unless_taken(const std::string& from, const std::string& to, std::string& error) {
    // The kernel checks for `to` and renames in one step, so nothing can appear there in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return FileMove::moved;
    if (errno == EEXIST) return FileMove::taken;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without RENAME_NOREPLACE: a look first (a race no player meets).
        if (file_exists(to)) return FileMove::taken;
        if (::rename(from.c_str(), to.c_str()) == 0) return FileMove::moved;
    }
    // Reached from a refused renameat2 or from the plain rename above; errno belongs to whichever
    // failed last.
    error = std::strerror(errno);
    return FileMove::failed;
}

bool remove_file(const std::string& path, std::string& error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
}

}  // namespace darkwell
