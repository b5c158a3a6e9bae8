// The sound pack's check at start: each clip file of the manifest is there and holds
// WAV data freealut decodes. Main thread, before play. Paths are UTF-8: the files are
// looked at through the platform layer and opened by a path made from UTF-8, so the
// wide calls on Windows.
#include "audio/pack_check.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "clip_table.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace darkwell {

// Checks the clips of the manifest before play and reports on stderr what would be silent.
// report_missing_clips maps each manifest path into the chosen folder, tests that a regular file
// is there, and only then has readable_wav walk its RIFF chunks. That walk reads headers and the
// format fields, never the samples, so it stays cheap for long clips. The counts and the first
// path of each kind are gathered first, so a kind of problem gets one message however many files
// share it.
bool readable_wav(const std::string& path) {
    std::ifstream f(path_from_utf8(path), std::ios::binary);
    char head[12];
    if (!f.read(head, 12) || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "WAVE")
        return false;
    f.seekg(0, std::ios::end);
    const std::uint64_t length = static_cast<std::uint64_t>(f.tellg());
    std::uint64_t pos = 12;
    bool format = false;
    // Starts past the 12-byte RIFF header; fewer than 8 bytes left cannot hold another chunk
    // header.
    while (pos + 8 <= length) {
        unsigned char chunk[8];
        f.seekg(static_cast<std::streamoff>(pos));
        if (!f.read(reinterpret_cast<char*>(chunk), 8)) return false;
        // Little-endian size: bytes 16, 0, 0, 0 give 16. The top byte is widened before its shift,
        // so sizes from 2 GiB up stay positive.
        const std::uint64_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | std::uint64_t{chunk[7]} << 24;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        if (id == "fmt ") {
            unsigned char fmt[16];
            // A longer format chunk passes too: only its first 16 bytes are read, and the step
            // below uses the full size.
            if (size < 16 || !f.read(reinterpret_cast<char*>(fmt), 16)) return false;
            const int encoding = fmt[0] | fmt[1] << 8;
            const int channels = fmt[2] | fmt[3] << 8;
            const int bits = fmt[14] | fmt[15] << 8;
            constexpr int pcm = 1, mu_law = 7;
            const bool decodable = (encoding == pcm && (bits == 8 || bits == 16)) || (encoding == mu_law && bits == 8);
            if (!decodable || channels < 1 || channels > 2) return false;
            format = true;
        }
        // The first data chunk decides, and the format must come before it. With its header at 36
        // and 1000 bytes of samples, the file needs at least 1044 bytes.
        if (id == "data") return format && pos + 8 + size <= length;
        // Chunks are padded to even length, and the padding is not in the size: 5 bytes at 12 put
        // the next chunk at 26.
        pos += 8 + size + (size & 1);
    }
    return false;
}

int report_missing_clips(const SoundFolderChoice& sound_folder) {
    int missing = 0, damaged = 0;
    std::string first, first_damaged;
    for (const char* path : clip::all) {
        const std::string file = sound_file_in(sound_folder.folder, path);
        if (!is_regular_file(file)) {
            if (first.empty()) first = file;
            ++missing;
        } else if (!readable_wav(file)) {
            if (first_damaged.empty()) first_damaged = file;
            ++damaged;
        }
    }
    // A folder the player named but that holds no pack: say which one plays instead.
    for (const SoundPlace& place : sound_folder.looked) {
        // When a pack was found, the last place looked in is the one holding it, so the address
        // comparison leaves that one out.
        if (sound_folder.found && place.named && &place != &sound_folder.looked.back())
            std::fprintf(stderr, "darkwell: no sound pack in %s; reading the sounds from %s.\n",
                         place.shown.c_str(), sound_folder.looked.back().shown.c_str());
    }
    if (!sound_folder.found) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are missing (first: %s); those sounds will be "
                     "silent. No sound pack in %s. Run scripts/make-sounds in Darkwell's source "
                     "folder to create it, or name its folder with --sounds DIR.\n",
                     missing, clip::count, first.c_str(), describe_places(sound_folder.looked).c_str());
    } else if (missing > 0) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are missing (first: %s); those sounds will be "
                     "silent. Run scripts/make-sounds to create the sound pack.\n",
                     missing, clip::count, first.c_str());
    }
    if (damaged > 0) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are damaged, not WAV files, or WAV files the "
                     "game cannot decode (it plays 8- and 16-bit PCM and mu-law) (first: %s); those sounds "
                     "will be silent. Run scripts/make-sounds to create the sound pack again.\n",
                     damaged, clip::count, first_damaged.c_str());
    }
    return missing + damaged;
}

}  // namespace darkwell
