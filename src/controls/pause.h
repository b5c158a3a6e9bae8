// P: the whole game stands still, and P again plays on from where it was.
//
// Pausing stops the game's clock (every wait, step glide, hint timer, bump and chase
// pause stands still), pauses every playing clip, says "paused" at the listener's
// head and then pauses the sound device, so a paused game costs next to nothing.
// Resuming wakes the device, says "resumed", makes every key held through the pause
// read as released, resumes the clips and lastly the clock.
//
// While paused the controls thread takes the keys itself: P resumes, Escape quits,
// the keys let through with act_while_paused (volume, balance, compass,
// where-am-I) still work and speak, and every other press is dropped, so neither a
// story key nor the repeat and help keys act during the pause or after it. With a
// pause menu set (the game sets one), "paused" is followed by the menu's first entry
// and the menu takes the arrows, Enter and Space; the device sleeps whenever the
// menu has nothing more to say.
#pragma once

#include <functional>

namespace darkwell {

// How the pause reaches the sound device; tests record the calls instead.
struct DeviceControl {
    bool (*pause)();   // true when the device stopped mixing
    bool (*resume)();
};
void set_device_control(const DeviceControl& control);  // {} restores the real device

// Binds P, and F1 to the list of keys (controls/key_list.h). Escape while paused
// ends the game with status 0, as it does in play.
void install_pause_keys();
// Lets the key bound to `scancode` act while the game is paused.
void act_while_paused(int scancode);

// The P key: pauses, takes the keys until P again, resumes. Returns after the resume.
void pause_key();

// The menu run while paused, on the controls thread, in place of the plain wait for
// P: it takes the keys, and returns once play is to resume. Empty: the plain pause.
void set_pause_menu(std::function<void()> menu);

// The two halves of pause_key (tests drive them on the fake clock). `words`: "paused"
// is said; `device_sleeps`: the device sleeps at once (else the caller lets it sleep
// with sleep_paused_device once it has said what it has to say).
void pause_game();  // as pause_game_as(true, true)
void pause_game_as(bool words, bool device_sleeps);
void resume_game();
// Paused already: runs the pause menu (or the plain wait for P), then resumes.
void stay_paused();
// "Paused", said while paused already (F1's list closed by P).
void say_paused();

// The pause ends without play going on (the story is left for the main menu): the
// device wakes and the clock runs again, nothing is said and no clip resumes (the way
// back stops them all). On the thread that paused.
void leave_pause_for_menu();

// While paused, on the thread that paused: the device mixes (a menu speaks) or sleeps.
void wake_paused_device();
void sleep_paused_device();
// One press taken while paused; false when it was P (play resumes).
bool take_key_while_paused(int scancode);

bool game_paused();

// ---- Answers at the listener's head -----------------------------------------
// The gain of the answers to the player's keys (as the narrator's scenes).
inline constexpr float answer_gain = 0.5f;

// Plays `clip` at the listener's head without waiting for it. While the game is
// paused the device is woken for the clip alone, and paused again once it ends.
void play_answer(const char* clip, float gain = answer_gain);
// Plays `clips` one after another at the listener's head, each waited for in real
// time (the game's clock may be standing still); the device woken likewise. A key
// pressed meanwhile cuts the sentence short, so the key (P, or O again) acts at once.
void play_answers_in_turn(const char* const* clips, int count, float gain = answer_gain);

// Tests: back to play, nothing bound as usable while paused.
void reset_pause();

}  // namespace darkwell
