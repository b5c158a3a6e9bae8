// What the start-up learns before play, handed down the composition root's steps
// (game/program.cpp reads it top-down): the command line, the settings file as read,
// the sound pack's folder and the menu's choice. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "audio/sound_folder.h"
#include "core/options.h"
#include "save/save.h"
#include "settings/settings.h"

namespace darkwell {

struct GameStart {
    std::string name;                    // the program as started, for messages
    Options options;                     // the command line, the file's values where it is silent
    bool captions_on_command_line = false;  // --captions: printed for this run whatever the menu says
    PlayerSettings in_file;              // the settings file's values (the menu writes its changes here)
    SoundFolderChoice sound_folder;      // where the sound pack was looked for, and found
    bool menu_first = false;             // the main menu opens before play
    bool greeted = false;                // the menu has said the game's title
    std::optional<Checkpoint> resume;    // Continue: the save to stand in again
};

// The sound device and the keyboard, once per run before the menu or the story: a
// game without keys cannot be played (the process ends, status 1).
void open_sound_and_keyboard(const GameStart& start);

// Starts one of the story's loops (thread_AUDIO, thread_TECLADO...) on a named,
// stoppable game thread.
void start_thread(const char* name, void (*body)());

// The companion's start place is where she stands now (both stories, before play).
void copy_companion_start();

// The preamble both programs play before their story: the debug map, the listener
// and hint threads, the player's keys on their thread and the settings saver.
void begin_play(const GameStart& start);

// The main menu, until the player chooses what to play (the state is then set for
// it, and `start.resume` for Continue) or quits.
void play_main_menu(GameStart& start);

// The two programs' stories: fullgame's whole story (returns when Escape ends the
// main loop), and the chase chapter (ends the process itself).
void play_whole_story(const GameStart& start);
[[noreturn]] void play_chase_chapter(const GameStart& start);

}  // namespace darkwell
