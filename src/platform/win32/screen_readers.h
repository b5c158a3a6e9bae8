// The screen readers the game speaks through on Windows, as candidates of the voice
// chain (platform/voice_chain.h): NVDA through its controller client DLL, JAWS through
// its automation object.
//
// Threads: made, used and destroyed on the speech worker's calling thread only, which
// has joined a COM apartment for as long as they live (JAWS's object is COM's).
#pragma once

#include <memory>

#include "platform/voice_chain.h"

namespace darkwell {

// NVDA, when nvdaControllerClient64.dll is beside darkwell.exe; nullptr when it is not
// there or lacks a function the game calls.
std::unique_ptr<VoiceCandidate> nvda_from_program_folder();

// JAWS, present while its window (class "JFWUI2") exists and its object can be made.
std::unique_ptr<VoiceCandidate> jaws_voice();

}  // namespace darkwell
