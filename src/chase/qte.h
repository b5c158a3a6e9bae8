// The quick-time chase that ends the story: a river loop, spoken prompts each
// answered by one held key (a call with no answer said again every few seconds, with
// no time limit), the closing scene, the thank-you clip, and exit 0.
//
// In `fullgame` the way-out event calls QTE on the keyboard thread; in `qtechapter`
// the start-up sequence calls it on the main thread. Only that thread touches `flujo`.
#pragma once

namespace darkwell {

// Runs the chase; ends the process with status 0 after the thank-you clip.
[[noreturn]] void QTE();

// Called once the chase has been played to its end, before the process ends (the
// game removes its save there). nullptr: nothing.
void set_chase_end_hook(void (*hook)());

// One pass over the chase's step table: every row whose `flujo` value matches and
// whose key is held fires, in order, within the same pass. The pass that reaches
// the thank-you clip ends the process instead of returning.
void flujoQte();

// The chase's waiting loop (the part of QTE after the first prompt): passes of
// flujoQte. After a pass that fired nothing it sleeps until a key changes (the
// keyboard backends signal every change), so waiting costs no processor time and a
// key is taken by the pass that follows its change. A call that gets no answer is
// said again (the same clip, where it was first said, captioned again) after every
// call_again_ms of silence; the answering key stops a repeat still sounding.
[[noreturn]] void wait_for_chase_keys();

}  // namespace darkwell
