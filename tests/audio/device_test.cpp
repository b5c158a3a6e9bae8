// The real sound device (OpenAL Soft's null backend): binaural rendering is asked
// for by default, --no-hrtf turns it off, and a user's configuration that forbids
// it wins. OpenAL Soft reads its configuration once per process, so each case runs
// in a child process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "audio/clips.h"
#include "audio/device.h"

namespace darkwell {
namespace {

// Runs `body` in a child with `conf` as its OpenAL configuration; returns its exit code.
template <class F>
int in_child(const std::string& conf, F body) {
    char path[] = "/tmp/darkwell-alsoft-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    std::ofstream(path) << "[general]\ndrivers=null\n" << conf;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ALSOFT_CONF", path, 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

int open_and_report(bool hrtf) {
    if (!open_audio_device({hrtf})) return 2;
    const bool on = audio_hrtf_enabled();
    close_audio_device();
    return on ? 1 : 0;
}

TEST(Device, HrtfByDefaultOffOnRequestAndTheUsersConfigurationWins) {
    EXPECT_EQ(in_child("", [] { return open_and_report(true); }), 1) << "asked for by default";
    EXPECT_EQ(in_child("", [] { return open_and_report(false); }), 0) << "--no-hrtf";
    EXPECT_EQ(in_child("hrtf=false\n", [] { return open_and_report(true); }), 0) << "user forbids it";
}

TEST(Device, ClosingReleasesEverythingAndLeavesTheGameSilentNotBroken) {
    const int rc = in_child("", [] {
        if (!open_audio_device({})) return 2;
        LocalClip missing;
        startClip("./no/such/file.wav", {}, missing);  // plays as silence
        if (audio_stats().live_sources != 1) return 3;
        close_audio_device();
        if (audio_stats().live_sources != 0 || audio_stats().buffers != 0) return 4;
        // Clips started after the device is gone are silent and end at once.
        LocalClip after;
        playAndWait("./no/such/file.wav", after);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace darkwell
