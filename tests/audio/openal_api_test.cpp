// The game's calls on the real OpenAL Soft library (null backend) while another
// thread makes errors: the context has one error state for every thread, so a new
// source must be judged by its name, not by alGetError. And a loader that will not
// start is reported once. Each case runs in a child process of its own.
#include <AL/al.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_api.h"
#include "audio/device.h"

namespace darkwell {
namespace {

// Runs `body` in a child on the null backend, its stderr into `err`; its exit code.
template <class F>
int in_child(std::string& err, F body) {
    char path[] = "/tmp/darkwell-stderr-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDERR_FILENO);
        setenv("ALSOFT_DRIVERS", "null", 1);
        _exit(body());
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(path);
    err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(OpenAlApi, ANewSourceIsKeptWhileAnotherThreadsCallsFail) {
    std::string err;
    const int lost = in_child(err, [] {
        if (!open_audio_device({})) return 200;
        std::atomic<bool> started{false}, done{false};
        std::thread noisy([&] {
            started = true;
            while (!done) alSourcef(0xdead, AL_GAIN, 1.0f);  // no such source: an error each time
        });
        while (!started) std::this_thread::yield();
        int lost = 0;
        for (int i = 0; i < 20000; ++i) {
            const ALuint_t s = al().gen_source();
            if (s == 0) {
                ++lost;
            } else {
                al().delete_source(s);
            }
        }
        done = true;
        noisy.join();
        close_audio_device();
        return lost > 99 ? 99 : lost;
    });
    EXPECT_EQ(lost, 0) << "sources reported as not made\n" << err;
}

// What a playing clip has left, from the library's own offset: 2 s of samples at
// pitch 2 have at most 1 s left; a looping or stopped clip has no end to wait for.
TEST(OpenAlApi, TheTimeAClipHasLeftFollowsItsLengthAndPitch) {
    std::string err;
    const int rc = in_child(err, [] {
        if (!open_audio_device({})) return 200;
        std::vector<short> silence(2 * 44100);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, silence.data(),
                     static_cast<ALsizei>(silence.size() * sizeof(short)), 44100);
        const ALuint_t s = al().gen_source();
        al().source_i(s, AL_BUFFER, static_cast<int>(buffer));
        al().source_f(s, AL_PITCH, 2.0f);
        int code = 0;
        if (al().remaining_ms(s) != -1) code |= 1;  // not started yet
        al().play(s);
        const int left = al().remaining_ms(s);
        if (left <= 500 || left > 1000) code |= 2;
        al().source_i(s, AL_LOOPING, AL_TRUE);
        if (al().remaining_ms(s) != -1) code |= 4;
        al().stop(s);
        if (al().remaining_ms(s) != -1) code |= 8;
        al().delete_source(s);
        alDeleteBuffers(1, &buffer);
        close_audio_device();
        return code;
    });
    EXPECT_EQ(rc, 0) << "1: before play, 2: playing, 4: looping, 8: stopped\n" << err;
}

TEST(OpenAlApi, ALoaderThatWillNotStartIsReportedOnce) {
    std::string err;
    const int rc = in_child(err, [] {
        // freealut already started: the device's own start of it fails.
        if (alutInitWithoutContext(nullptr, nullptr) != AL_TRUE) return 2;
        for (int k = 0; k < 2; ++k) {
            if (!open_audio_device({})) return 3;
            close_audio_device();
        }
        return 0;
    });
    ASSERT_EQ(rc, 0) << err;
    const std::string message = "darkwell: the sound file loader (freealut) would not start";
    const auto first = err.find(message);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(message, first + 1), std::string::npos) << err;
}

}  // namespace
}  // namespace darkwell
