// The coordinate text parser of the network link. See coordenadas.h.
#include "net/coordenadas.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>

namespace darkwell {

std::string elstring = "0.0,0.0,0.0";
std::string string_testing = "1.1,2.2,3.3,4.4";

namespace {

// Only this many characters of the text take part.
constexpr std::size_t kMaxText = 29;

// Numbers are written with a decimal point whatever locale the process runs in.
locale_t c_locale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

Coordenadas cortar_coordenadas(std::string_view text) {
    // The working copy: at most 29 characters, ending at the first NUL byte if any,
    // always terminated, so no conversion can read past it.
    char copy[kMaxText + 1] = {};
    const std::size_t len = text.size() < kMaxText ? text.size() : kMaxText;
    std::memcpy(copy, text.data(), len);

    Coordenadas coord{0.0f, 0.0f, 0.0f};
    std::size_t stored = 0;
    char* p = copy;
    while (stored < coord.size() && *p != '\0') {
        if (*p == ',') {  // a run of commas is one separator; edge commas make no field
            ++p;
            continue;
        }
        char* field = p;
        while (*p != '\0' && *p != ',') ++p;
        const bool more = *p == ',';
        *p = '\0';  // the number may not run on into the next field
        const locale_t loc = c_locale();
        const double value = loc != nullptr ? ::strtod_l(field, nullptr, loc) : std::strtod(field, nullptr);
        coord[stored++] = static_cast<float>(value);
        if (more) ++p;
    }
    return coord;
}

Coordenadas cortar_elstring_socket() { return cortar_coordenadas(elstring); }

}  // namespace darkwell
