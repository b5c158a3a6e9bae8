/*
 * Turns a Checkpoint into lines of "name = value" and back, and keeps that text in the player's
 * save file. The writer and the parser walk the same field tables, so a row added to a table is
 * both written and demanded. Parsing fills a local Checkpoint and hands it over only when every
 * check has passed. A damaged file is moved aside; a file that cannot be opened or moved is
 * remembered by its path, and writing and removing then refuse that path. The read at start must
 * therefore come before the first write or removal.
 */
#include "save/save.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "map/mapa.h"
#include "platform/files.h"

namespace darkwell {
namespace {

// The names of the integer counters, in the order they are written.
struct IntField {
    const char* name;
    // A pointer to the member, so one loop can reach each counter as c.*f.field.
    int Checkpoint::*field;
    // Both ends are allowed. Only the parser applies them; format_checkpoint writes the counter as
    // it stands, so a counter that may now go higher in play needs a higher max here too.
    int min, max;
};
// The parser looks values up by name, so the order of lines in a file is free. A new or renamed
// row makes it refuse saves written before, as the name it asks for is missing there.
const IntField int_fields[] = {
    {"activarCompaniera", &Checkpoint::activarCompaniera, 0, 2},
    {"cont_aviso_serp", &Checkpoint::cont_aviso_serp, 0, 3},
    {"cont_aviso_escar", &Checkpoint::cont_aviso_escar, 0, 3},
    {"cont_aviso_mens", &Checkpoint::cont_aviso_mens, 0, 1},
    {"cont_aviso_esme", &Checkpoint::cont_aviso_esme, 0, 1},
    {"cont_aviso_anto", &Checkpoint::cont_aviso_anto, 0, 2},
    {"cont_aviso_serp2", &Checkpoint::cont_aviso_serp2, 0, 4},
    {"cont_aviso_serpiente", &Checkpoint::cont_aviso_serpiente, 0, 1000},
    {"cont_aviso_comp", &Checkpoint::cont_aviso_comp, 0, 1000},
    {"cont_aviso_talisman", &Checkpoint::cont_aviso_talisman, 0, 1},
    {"cont_recojer_talisman", &Checkpoint::cont_recojer_talisman, 0, 1},
    {"cont_cierre_puerta", &Checkpoint::cont_cierre_puerta, 0, 1},
    {"cont_col", &Checkpoint::cont_col, 0, 1000},
    {"angulo", &Checkpoint::angulo, 0, 359},
};

struct BoolField {
    const char* name;
    bool Checkpoint::*field;
};
const BoolField bool_fields[] = {
    {"talisman", &Checkpoint::talisman},       {"aviso_antorcha", &Checkpoint::aviso_antorcha},
    {"qte", &Checkpoint::qte},                 {"activar_escena2", &Checkpoint::activar_escena2},
    {"fuego", &Checkpoint::fuego},
};

// There is no range of its own here: read_float holds each of these to coordinate_limit on either
// side of zero.
struct FloatField {
    const char* name;
    float Checkpoint::*field;
};
const FloatField float_fields[] = {
    {"hero_x", &Checkpoint::hero_x},
    {"hero_z", &Checkpoint::hero_z},
    {"serpiente_loop_vol", &Checkpoint::serpiente_loop_vol},
    {"escarabajo_loop_vol", &Checkpoint::escarabajo_loop_vol},
};

// Written as three numbers with spaces between them on one line, in the order of the array.
struct PlaceField {
    const char* name;
    std::array<float, 3> Checkpoint::*field;
};
const PlaceField place_fields[] = {
    {"serpiente_loop_posicion", &Checkpoint::serpiente_loop},
    {"escarabajo_loop_posicion", &Checkpoint::escarabajo_loop},
    {"talisman_position", &Checkpoint::talisman_place},
    {"carried_torch", &Checkpoint::carried_torch},
};

// Scene coordinates and volumes: far beyond the stage is damage, not a place.
constexpr float coordinate_limit = 1000.0f;

// Stripping '\r' lets a file with Windows line ends parse like any other. Blanks inside stay: "  a
// b \r" gives "a b", and a string of blanks gives "".
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return "";
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Takes the whole text or nothing: "12x" stops strtol at 'x' and is refused. Eleven characters are
// enough for "-2147483648". On failure `out` keeps its value.
bool read_int(const std::string& text, int min, int max, int& out) {
    if (text.empty() || text.size() > 11) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. Where long has 32 bits, 3000000000 is caught this way.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// strtof also accepts "nan" and "inf", and turns a number too large for a float into infinity; the
// isfinite test refuses all of these. A magnitude of exactly 1000 still passes. On failure `out`
// keeps its value.
bool read_float(const std::string& text, float& out) {
    if (text.empty() || text.size() > 32) return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > coordinate_limit) return false;
    out = v;
    return true;
}

std::string number(float v) {
    char buf[32];
    // Nine significant digits bring back the very same float: 0.1f is written as 0.100000001 and
    // reads back unchanged. Fewer could shift the hero off the exact cell centre that
    // parse_checkpoint asks for.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// A run of blanks counts as one gap, and an empty string gives an empty list, which is how a
// "loops =" line with no names is accepted.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

// The parser refuses a loop whose name is not in this list. Names must hold no blanks, since the
// line is split at them.
const std::vector<std::string>& saveable_loops() {
    static const std::vector<std::string> loops = {
        "serpientes_loop",        "escarabajos_loop",      "agua_loop",
        "antorcha_ardiendo_loop", "antorcha_cargada_loop", "talisman_brillo_loop"};
    return loops;
}

// Writes each name that parse_checkpoint asks for, exactly once; a line added here needs a reader
// there, or the parser refuses the file for an unknown name.
std::string format_checkpoint(const Checkpoint& c) {
    std::string s = "# Darkwell saved game: where the story stood. Written by the game.\n";
    s += "version = " + std::to_string(save_version) + "\n";
    for (const BoolField& f : bool_fields) s += std::string(f.name) + " = " + (c.*f.field ? "1" : "0") + "\n";
    for (const IntField& f : int_fields) s += std::string(f.name) + " = " + std::to_string(c.*f.field) + "\n";
    for (const FloatField& f : float_fields) s += std::string(f.name) + " = " + number(c.*f.field) + "\n";
    for (const PlaceField& f : place_fields) {
        const auto& p = c.*f.field;
        s += std::string(f.name) + " = " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + "\n";
    }
    s += "loops =";
    // Each name brings its own leading space, so with no loops the line is just "loops =".
    for (const std::string& l : c.loops) s += " " + l;
    s += "\n";
    // Each cell as type/solid/radius, a row a line.
    for (int r = 0; r < save_rows; ++r) {
        s += "row_" + std::to_string(r) + " =";
        for (int col = 0; col < save_columns; ++col) {
            // Cells lie row after row: with 13 columns, row 2, column 3 is cell 2 * 13 + 3 = 29.
            // The parser uses the same index.
            const SavedCell& cell = c.cells[static_cast<std::size_t>(r * save_columns + col)];
            s += " " + std::to_string(cell.tipo) + "/" + (cell.touch ? "1" : "0") + "/" + number(cell.radio);
        }
        s += "\n";
    }
    return s;
}

// Works in two passes: first every line goes into a map by name, then each expected name is taken
// out of it, so whatever remains is unknown. The first fault found ends the parse with `problem`
// set and `out` untouched.
bool parse_checkpoint(std::string_view text, Checkpoint& out, std::string& problem) {
    std::map<std::string, std::pair<int, std::string>> values;  // name -> (line, value)
    int line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a final newline find gives npos, and min cuts it to the end of the text, so the
        // last line is still read.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Counted before blank lines and remarks are skipped, so that messages give the line as a
        // text editor shows it.
        ++line_no;
        if (line.empty() || line[0] == '#') continue;
        // The split is at the first '=': "a = b = c" has the name "a" and the value "b = c".
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            problem = "line " + std::to_string(line_no) + ": not a 'name = value' line";
            return false;
        }
        const std::string name = trim(std::string_view(line).substr(0, eq));
        // emplace does not replace an entry that is there, so a repeated name is reported instead
        // of one value quietly winning.
        if (!values.emplace(name, std::make_pair(line_no, trim(std::string_view(line).substr(eq + 1)))).second) {
            problem = "line " + std::to_string(line_no) + ": '" + name + "' given twice";
            return false;
        }
    }
    // Puts the line number in front only while the name is still in the map; a missing or already
    // taken name gets the bare reason. It returns false so that a caller can fail in one
    // statement.
    auto bad = [&](const std::string& name, const std::string& why) {
        auto it = values.find(name);
        problem = (it == values.end() ? std::string() : "line " + std::to_string(it->second.first) + ": ") + why;
        return false;
    };
    // Taking erases the entry, which is what makes the check for unknown names at the end work.
    auto take = [&](const std::string& name, std::string& value) {
        auto it = values.find(name);
        if (it == values.end()) return false;
        value = it->second.second;
        values.erase(it);
        return true;
    };

    Checkpoint c;
    std::string v;
    int version = 0;
    // The version comes first: a save of another version may have other names, and should be
    // reported as such, not as missing a field.
    if (!take("version", v)) return bad("version", "no version: not a saved game");
    if (!read_int(v, 0, 1000000, version) || version != save_version)
        return bad("", "saved by another version of the game (version " + v + ")");
    for (const BoolField& f : bool_fields) {
        if (!values.count(f.name)) return bad(f.name, std::string("'") + f.name + "' is missing");
        const std::string name = f.name;
        // The line number has to be fetched before take erases the entry. The count check above
        // keeps operator[] from adding an empty one.
        const int line = values[name].first;
        take(name, v);
        if (v != "0" && v != "1") {
            problem = "line " + std::to_string(line) + ": '" + name + "' must be 0 or 1";
            return false;
        }
        c.*f.field = v == "1";
    }
    for (const IntField& f : int_fields) {
        if (!values.count(f.name)) return bad(f.name, std::string("'") + f.name + "' is missing");
        const int line = values[f.name].first;
        take(f.name, v);
        // Reading straight into c is harmless on failure, as c is then thrown away.
        if (!read_int(v, f.min, f.max, c.*f.field)) {
            problem = "line " + std::to_string(line) + ": '" + f.name + "' must be a whole number from " +
                      std::to_string(f.min) + " to " + std::to_string(f.max);
            return false;
        }
    }
    int hero_line = 0;  // where hero_x is: a place off the stage is said there
    for (const FloatField& f : float_fields) {
        if (!values.count(f.name)) return bad(f.name, std::string("'") + f.name + "' is missing");
        const int line = values[f.name].first;
        if (f.field == &Checkpoint::hero_x) hero_line = line;
        take(f.name, v);
        if (!read_float(v, c.*f.field)) {
            problem = "line " + std::to_string(line) + ": '" + f.name + "' is not a number in range";
            return false;
        }
    }
    for (const PlaceField& f : place_fields) {
        if (!values.count(f.name)) return bad(f.name, std::string("'") + f.name + "' is missing");
        const int line = values[f.name].first;
        take(f.name, v);
        const std::vector<std::string> w = words(v);
        auto& p = c.*f.field;
        // The count is tested first, so w[0] to w[2] are reached only when they exist.
        if (w.size() != 3 || !read_float(w[0], p[0]) || !read_float(w[1], p[1]) || !read_float(w[2], p[2])) {
            problem = "line " + std::to_string(line) + ": '" + f.name + "' must be three numbers";
            return false;
        }
    }
    {
        if (!values.count("loops")) return bad("loops", "'loops' is missing");
        const int line = values["loops"].first;
        take("loops", v);
        for (const std::string& l : words(v)) {
            bool known = false;
            for (const std::string& k : saveable_loops()) known = known || k == l;
            bool repeated = false;
            for (const std::string& seen : c.loops) repeated = repeated || seen == l;
            // An unknown name and a second mention of a known one are refused alike, so c.loops
            // holds each loop at most once.
            if (!known || repeated) {
                problem = "line " + std::to_string(line) + ": '" + l + "' is not a loop the story plays";
                return false;
            }
            c.loops.push_back(l);
        }
    }
    for (int r = 0; r < save_rows; ++r) {
        const std::string name = "row_" + std::to_string(r);
        if (!values.count(name)) return bad(name, "'" + name + "' is missing");
        const int line = values[name].first;
        take(name, v);
        const std::vector<std::string> w = words(v);
        // A wrong number of cells keeps the loop from starting, so w is never indexed past its
        // end; the first bad cell stops it too.
        bool ok = w.size() == save_columns;
        for (int col = 0; ok && col < save_columns; ++col) {
            const std::string& cell = w[static_cast<std::size_t>(col)];
            // In "4/1/0.5" a is 1 and b is 3, which cuts out "4", "1" and "0.5". With no first
            // slash the second search starts at npos and finds nothing. A third slash stays in the
            // last piece, where read_float refuses it.
            const auto a = cell.find('/'), b = cell.find('/', a == std::string::npos ? a : a + 1);
            SavedCell& out_cell = c.cells[static_cast<std::size_t>(r * save_columns + col)];
            int touch = 0;
            ok = a != std::string::npos && b != std::string::npos &&
                 read_int(cell.substr(0, a), 0, 11, out_cell.tipo) &&
                 read_int(cell.substr(a + 1, b - a - 1), 0, 1, touch) &&
                 read_float(cell.substr(b + 1), out_cell.radio) && out_cell.radio >= 0.0f;
            out_cell.touch = touch == 1;
        }
        if (!ok) {
            problem = "line " + std::to_string(line) + ": '" + name + "' must hold 13 cells as type/solid/radius";
            return false;
        }
    }
    // The map is sorted by name, so the one reported is the first by spelling, not the first in
    // the file.
    if (!values.empty()) {
        const auto& [name, where] = *values.begin();
        problem = "line " + std::to_string(where.first) + ": unknown name '" + name + "'";
        return false;
    }
    // The hero stands at the centre of a cell of the stage that he can enter: anywhere
    // else every step would be a bump, and each quit would save the same place again.
    const auto cell_index = [](float at, int cells, int& index) {
        // The centre of cell k lies at 1 + k * save_cell_size; this undoes that, so at = 1 gives
        // 0. The comparison is exact: a place between two centres gives a fraction and is refused.
        const float k = (at - 1.0f) / save_cell_size;
        if (k != std::floor(k) || k < 0.0f || k >= static_cast<float>(cells)) return false;
        index = static_cast<int>(k);
        return true;
    };
    int column = 0, row = 0;
    // hero_x picks the column and hero_z the row. This has to wait until the floats are read, and
    // the test of the cell below until the rows are.
    if (!cell_index(c.hero_x, save_columns, column) || !cell_index(c.hero_z, save_rows, row)) {
        problem = "line " + std::to_string(hero_line) + ": the hero stands off the stage (hero_x " + number(c.hero_x) +
                  ", hero_z " + number(c.hero_z) + ")";
        return false;
    }
    const SavedCell& under = c.cells[static_cast<std::size_t>(row * save_columns + column)];
    // Either mark alone bars the cell: the type PARED, or the solid flag on a cell of another
    // type.
    if (under.tipo == PARED || under.touch) {
        problem = "line " + std::to_string(hero_line) + ": the hero stands in a cell he cannot enter (row " +
                  std::to_string(row) + ", column " + std::to_string(column) + ")";
        return false;
    }
    // The only place where `out` changes.
    out = c;
    return true;
}

namespace {

// The saves this process found at start and left where they were (it could not open
// them, or could not move a damaged one aside): the player's to mend, never this run's
// to replace or remove.
struct LeftAlone {
    // Guards paths, which leave_alone and is_left_alone may reach from different threads.
    std::mutex mutex;
    std::set<std::string> paths;
};
LeftAlone& left_alone() {
    static auto* l = new LeftAlone;  // a save may still be written at the very end
    return *l;
}
void leave_alone(const std::string& path) {
    LeftAlone& l = left_alone();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.paths.insert(path);
}
// Paths are compared as text, so reading, writing and removing must all be given the same spelling
// of the path.
bool is_left_alone(const std::string& path) {
    LeftAlone& l = left_alone();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.paths.count(path) != 0;
}

// Moves a damaged save to the first free name of path.bad, path.bad.1, path.bad.2 ...:
// the name it went to, or "" with `error` saying why it stayed.
std::string move_aside(const std::string& path, std::string& error) {
    // Far more than a player keeps; past it the save stays where it is.
    constexpr int most_kept = 100000;
    for (int n = 0; n < most_kept; ++n) {
        // n = 0 gives ".bad" and n = 1 gives ".bad.1".
        const std::string aside = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        switch (move_file_unless_taken(path, aside, error)) {
            case FileMove::moved: return aside;
            // Only a taken name leads on to the next number; the continue belongs to the for loop.
            // Another failure ends the search at once, with the reason in `error`.
            case FileMove::taken: continue;
            case FileMove::failed: return "";
        }
    }
    error = "every name from .bad to .bad." + std::to_string(most_kept - 1) + " is taken";
    return "";
}

}  // namespace

std::string save_path() { return player_save_file(); }

bool write_save_file(const std::string& path, const Checkpoint& c, std::string& error) {
    // Tested before the disk is touched, so a refused write makes no folders either.
    if (is_left_alone(path)) {
        error = "the saved game " + path + " was left as it was at start, and is not written over";
        return false;
    }
    // As the settings: written whole beside the old save, flushed to the disk, then
    // renamed over it, so a crash or a power cut leaves the old save or the new one.
    return make_folders_above(path, error) && replace_file(path, format_checkpoint(c), error);
}

// `out` is filled only for SaveRead::ok. `problem` gets a whole sentence for the player in the
// three failing cases, and is not set for ok or none.
SaveRead read_save_file(const std::string& path, Checkpoint& out, std::string& problem) {
    if (path.empty()) return SaveRead::none;
    std::string text, why;
    const FileRead read = read_whole_file(path, largest_save, text, why);
    if (read == FileRead::missing) return SaveRead::none;
    if (read == FileRead::failed) {
        // Not damaged: unopened (its owner, a folder, a pipe). The player mends it.
        const std::string opened = "it could not be opened: ";
        // rfind from position 0 tests for a prefix. Cutting it keeps the message from saying twice
        // that the file could not be opened.
        if (why.rfind(opened, 0) == 0) why = why.substr(opened.size());
        problem = "the saved game " + path + " cannot be opened: " + why +
                  ". It is left where it is, and this game is not saved over it.";
        leave_alone(path);
        return SaveRead::cannot_open;
    }
    // A result other than missing, failed or read skips the parser and is treated as damage, with
    // `why` as the read left it; after a failed parse `why` holds the parser's reason.
    if (read == FileRead::read && parse_checkpoint(text, out, why)) return SaveRead::ok;
    std::string error;
    const std::string aside = move_aside(path, error);
    if (aside.empty()) {
        problem = "the saved game " + path + " could not be read (" + why + ") and could not be kept aside (" +
                  error + "). It is left where it is, and this game is not saved over it.";
        leave_alone(path);
        return SaveRead::not_kept_aside;
    }
    // Here the path is not marked as left alone: the damaged file has gone from it, so this run
    // may save there.
    problem = "the saved game " + path + " could not be read (" + why + "); it was kept aside as " + aside + ".";
    return SaveRead::unreadable;
}

// Does nothing for an empty path or a save left alone at start. The reason for a failed removal
// stays in the local `error`.
void remove_save_file(const std::string& path) {
    std::string error;
    if (!path.empty() && !is_left_alone(path)) remove_file(path, error);
}

}  // namespace darkwell
