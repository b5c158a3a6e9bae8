// A saved game: everything needed to stand exactly where the story stood, and the
// file it lives in.
//
// The game saves by itself after each story event and when the player quits with
// Escape (never inside an event or a chase step), to $XDG_STATE_HOME/darkwell/save.ini
// (~/.local/state/darkwell/save.ini), one "name = value" a line, written whole through a
// temporary file and a rename. Continue in the menu reads it back. A file this game
// cannot read (damaged, or from another version) is put aside under the first free
// name of save.ini.bad, save.ini.bad.1, ... (an earlier one is never overwritten), and
// the player is told once, with the name it went to. A save the game cannot open (no
// permission, a folder, not a regular file) is not damaged: it is left where it is,
// and in that run the game neither writes over it nor removes it.
//
// This file is the pure half: the values, their text and back. game/checkpoint.cpp
// takes them from the running game and gives them back to it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/loops.h"

namespace darkwell {

inline constexpr int save_version = 1;
inline constexpr int save_rows = 18;
inline constexpr int save_columns = 13;
// A cell's width in scene units: the hero stands at a cell's centre, 2k + 1 (as the
// stage's oyente_rapidez; a unit test keeps them equal).
inline constexpr float save_cell_size = 2.0f;
// A save is a few kilobytes; a larger file is not one, and is refused unread.
inline constexpr std::size_t largest_save = 1 << 20;

// One cell of the stage as the story left it.
struct SavedCell {
    int tipo = 0;
    bool touch = false;
    float radio = 0.0f;
    bool operator==(const SavedCell&) const = default;
};

struct Checkpoint {
    // Story flags and counters, by the names the story gives them.
    bool talisman = false;
    bool aviso_antorcha = false;
    bool qte = false;              // the chase has begun: Continue starts at its first call
    bool activar_escena2 = false;
    bool fuego = true;
    int activarCompaniera = 0;
    int cont_aviso_serp = 0, cont_aviso_escar = 0, cont_aviso_mens = 0, cont_aviso_esme = 0,
        cont_aviso_anto = 0, cont_aviso_serp2 = 0, cont_aviso_serpiente = 0,
        cont_aviso_comp = 0, cont_aviso_talisman = 0, cont_recojer_talisman = 0,
        cont_cierre_puerta = 0, cont_col = 0;
    // The hero: where he stands (scene x and z) and which way he faces.
    int angulo = 90;
    float hero_x = 0, hero_z = 0;
    // The sounds the story moves, and their base volumes.
    std::array<float, 3> serpiente_loop{}, escarabajo_loop{}, talisman_place{}, carried_torch{};
    // Their start gains (core/loops.h), read at compile time: this half links no game state.
    static constexpr float serpiente_loop_start = start_gain("serpientes_loop", Programa::fullgame);
    static constexpr float escarabajo_loop_start = start_gain("escarabajos_loop", Programa::fullgame);
    float serpiente_loop_vol = serpiente_loop_start, escarabajo_loop_vol = escarabajo_loop_start;
    // The loops playing, by clip id (serpientes_loop, agua_loop, ...).
    std::vector<std::string> loops;
    // Every cell, row by row.
    std::array<SavedCell, save_rows * save_columns> cells{};

    bool operator==(const Checkpoint&) const = default;
};

// The file's text for `c`.
std::string format_checkpoint(const Checkpoint& c);

// Reads a save's text. False, with `problem` saying why ("line 4: ..."), for anything
// this version did not write: another version, a missing or unknown name, a value out
// of its range, a damaged line, a hero who does not stand at the centre of a cell of
// the stage that he can enter (off the stage, in a wall or another solid cell).
bool parse_checkpoint(std::string_view text, Checkpoint& out, std::string& problem);

// The loops a save may name (the story's ambient and carried sounds).
const std::vector<std::string>& saveable_loops();

// ---- The file ---------------------------------------------------------------

// $XDG_STATE_HOME/darkwell/save.ini, or ~/.local/state/darkwell/save.ini; "" when
// neither variable says where.
std::string save_path();

// Writes `c` whole: folder made if need be, a temporary file renamed over the old
// one after it is flushed to the disk. False with `error` on failure (the old save,
// if any, left whole).
bool write_save_file(const std::string& path, const Checkpoint& c, std::string& error);

enum class SaveRead {
    none,            // no save
    ok,              // `out` holds it
    unreadable,      // damaged (or another version's): kept aside under the first free .bad name
    not_kept_aside,  // damaged, and it could not be moved aside: left where it is
    cannot_open,     // not opened or not read (no permission, a folder...): left where it is
};
// Reads the save at `path`. For each outcome but none and ok, `problem` is the
// sentence for the player: what is wrong, and where the file is now (the .bad name it
// really went to). A save left where it is (not_kept_aside, cannot_open) is neither
// written over nor removed by this process from then on: write_save_file fails
// saying why, remove_save_file leaves it.
SaveRead read_save_file(const std::string& path, Checkpoint& out, std::string& problem);

// Removes the save (the story is over, or the player chose a new game). Nothing when
// there is none, or when it was left where it is at start.
void remove_save_file(const std::string& path);

}  // namespace darkwell
