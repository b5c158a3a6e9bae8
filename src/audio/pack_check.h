// The sound pack's check at start: which clip files are missing or cannot be played,
// said once on stderr. Main thread, before play.
#pragma once

#include <string>

#include "audio/sound_folder.h"

namespace darkwell {

// Whether a file holds what the WAV loader can play: a RIFF/WAVE header, a format
// chunk of 8- or 16-bit PCM or 8-bit mu-law in one or two channels (what freealut
// decodes), and a data chunk whose bytes are all there. An empty, truncated or
// foreign file, or a well-formed WAV in another encoding (float, 24-bit, A-law),
// would load as silence.
bool readable_wav(const std::string& path);

// Says once on stderr how many clip files are missing from the folder chosen, and
// the first of them; and once how many are damaged (empty, truncated, not WAV data),
// and the first of those; and, when a folder the player named holds no pack, which
// one plays instead. Returns the number missing or damaged.
int report_missing_clips(const SoundFolderChoice& sound_folder);

}  // namespace darkwell
