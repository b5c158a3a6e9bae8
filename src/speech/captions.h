// Captions: the one place that shows a caption. Every caption goes to the game
// window (large letters, always) and, while printing is on (--captions, or the
// settings menu's Captions), to standard output as plain lines for a screen reader or
// a braille display. One flag and one lock over standard output, for every module
// that captions a line: the clip observer, the speech router, O's and G's sentences.
//
// Threads: any thread may show a caption; one caption's lines reach standard output
// together, never interleaved with another's.
#pragma once

#include <string>

namespace darkwell {

// Captions printed on standard output from now on, or not.
void set_caption_printing(bool on);
bool caption_printing();

// The window's caption, and while printing is on the same text on standard output
// (the manifest separates speaker turns with "\n": one line each).
void show_caption(const std::string& caption);

// While one lives, the clips its thread starts show no caption (and are no line for
// R): a sentence said in fragments is captioned whole by whoever says it.
class UncaptionedClips {
public:
    UncaptionedClips();
    ~UncaptionedClips();  // also when a stop unwinds the thread
    UncaptionedClips(const UncaptionedClips&) = delete;
    UncaptionedClips& operator=(const UncaptionedClips&) = delete;

private:
    bool was_;
};
// Whether an UncaptionedClips lives on the calling thread.
bool clips_uncaptioned();

}  // namespace darkwell
