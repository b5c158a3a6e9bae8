// Captions in the window and on standard output (see captions.h); any thread.
#include "speech/captions.h"

#include <iostream>
#include <mutex>
#include <utility>

#include "core/relaxed.h"
#include "input/window_caption.h"

namespace darkwell {
namespace {

struct Captions {
    Relaxed<bool> print{false};  // --captions, or the menu's Captions
    std::mutex print_mutex;      // one caption's lines stay together on standard output
};

Captions& captions() {
    static auto* c = new Captions;  // story threads may still caption lines at exit
    return *c;
}

thread_local bool uncaptioned = false;

}  // namespace

void set_caption_printing(bool on) { captions().print = on; }
bool caption_printing() { return captions().print; }

void show_caption(const std::string& caption) {
    show_window_caption(caption);
    Captions& c = captions();
    if (!c.print) return;
    std::lock_guard<std::mutex> lock(c.print_mutex);
    std::cout << caption + "\n" << std::flush;  // one write: the line stays whole
}

UncaptionedClips::UncaptionedClips() : was_(std::exchange(uncaptioned, true)) {}
UncaptionedClips::~UncaptionedClips() { uncaptioned = was_; }
bool clips_uncaptioned() { return uncaptioned; }

}  // namespace darkwell
