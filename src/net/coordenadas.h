// The coordinate text of the network link: comma-separated decimal numbers, of
// which the first three become a position (x, y, z).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace darkwell {

// The text that cortar_elstring_socket() reads. Set once at start-up; never written
// while the game runs.
extern std::string elstring;     // "0.0,0.0,0.0"
extern std::string string_testing;  // "1.1,2.2,3.3,4.4"; nothing reads it

// Three coordinates; an index that the text does not reach holds 0.0.
using Coordenadas = std::array<float, 3>;

// Parses `elstring`. Changes nothing and keeps no state between calls.
Coordenadas cortar_elstring_socket();

// The parse itself, on any text: only its first 29 characters (up to a NUL byte)
// count; fields are split at commas, empty fields are skipped, and each of the
// first three fields is read as C's strtod() reads it in the "C" locale (leading
// white space skipped, the longest leading number taken, no number giving 0.0),
// then narrowed to float.
Coordenadas cortar_coordenadas(std::string_view text);

}  // namespace darkwell
