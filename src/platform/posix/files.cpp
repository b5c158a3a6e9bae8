// The player's files on Linux (see platform/files.h): the XDG layout, and a replace
// by rename(2) after fsync.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace darkwell {

std::string settings_file() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/darkwell/settings.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/darkwell/settings.ini";
    return "";
}

std::string player_save_file() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state) return std::string(state) + "/darkwell/save.ini";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/darkwell/save.ini";
    return "";
}

namespace {

// mkdir -p for the folders above the file; private folders, as the XDG layout asks.
bool make_folders(const std::string& dir, std::string& error) {
    if (dir.empty()) return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = "cannot create folder " + dir + ": " + std::strerror(ENOTDIR);
        return false;
    }
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(dir.substr(0, slash), error))
        return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool make_folders_above(const std::string& path, std::string& error) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || make_folders(path.substr(0, slash), error);
}

FileRead read_whole_file(const std::string& path, std::size_t largest_file, std::string& text,
                         std::string& problem) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
        problem = std::strerror(errno);
        return FileRead::failed;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = "it is a folder";
        return FileRead::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
        return FileRead::failed;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("it could not be opened: ") + std::strerror(errno);
        return FileRead::failed;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("it could not be read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > largest_file) {
            problem = "it is larger than " + std::to_string(largest_file >> 10) + " KiB";
            break;
        }
    }
    ::close(fd);
    return problem.empty() ? FileRead::read : FileRead::failed;
}

bool replace_file(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    int write_errno = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            write_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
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

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace darkwell
