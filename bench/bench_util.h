// Small helpers the soak programs share.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace darkwell::bench {

// The process's resident memory, in KiB.
inline long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Writes a short mono 16-bit PCM clip of `ms` milliseconds (a buzz, so it is not silence).
inline void write_clip(const std::string& path, int ms) {
    const std::uint32_t rate = 44100, frames = rate * ms / 1000, bytes = frames * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>((i % 50) * 500));
}

}  // namespace darkwell::bench
