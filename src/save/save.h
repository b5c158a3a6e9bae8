// A saved game: everything needed to stand exactly where the story stood, and the
// file it lives in.
//
// The game saves by itself after each story event and when the player quits with
// Escape (never inside an event or a chase step), to $XDG_STATE_HOME/darkwell/save.ini
// (~/.local/state/darkwell/save.ini), one "name = value" a line, written whole through a
// temporary file and a rename. Continue in the menu reads it back. A file this game
// cannot read (damaged, or from another version) is put aside as save.ini.bad, never
// overwritten, and the player is told once.
//
// This file is the pure half: the values, their text and back. game/checkpoint.cpp
// takes them from the running game and gives them back to it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace darkwell {

inline constexpr int save_version = 1;
inline constexpr int save_rows = 18;
inline constexpr int save_columns = 13;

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
    float serpiente_loop_vol = 0.8f, escarabajo_loop_vol = 1.0f;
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
// of its range, a damaged line.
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

enum class SaveRead { none, ok, unreadable };
// Reads the save at `path`: none when there is no file; unreadable (with `problem`)
// when it cannot be read, in which case it is moved aside to `path`.bad unless a
// .bad file is already there (the first one is kept, never overwritten).
SaveRead read_save_file(const std::string& path, Checkpoint& out, std::string& problem);

// Removes the save (the story is over). Nothing when there is none.
void remove_save_file(const std::string& path);

}  // namespace darkwell
