// Opening and closing the sound device. The game asks for binaural rendering (HRTF)
// because its players wear headphones; without it a sound behind is only a little
// quieter than one in front. A user's own OpenAL configuration still decides.
#pragma once

#include <string>

namespace darkwell {

struct DeviceOptions {
    bool hrtf = true;
};

// Opens the default output device, makes a context current, sets the
// inverse-distance-clamped model and routes al() to it. Without a device it says so
// once on stderr ("playing silently") and the game goes on with every sound silent.
// Returns whether a device opened.
bool open_audio_device(const DeviceOptions& options);

// Whether the current device renders with HRTF (false without a device).
bool audio_hrtf_enabled();

// Resets the open device asking for binaural rendering on or off (ALC_SOFT_HRTF's
// alcResetDeviceSOFT); every source plays on. False when there is no device or the
// library cannot reset one (the change then waits for the next start).
bool request_audio_hrtf(bool on);

// Stops and restarts the device's mixing (ALC_SOFT_pause_device) while the game is
// paused, so that a paused game costs next to nothing. Every source keeps its state.
// False when there is no device or the library cannot pause one.
bool pause_audio_device();
bool resume_audio_device();

// Releases sources, then buffers, then the context and the device. Safe to call twice.
void close_audio_device();

}  // namespace darkwell
