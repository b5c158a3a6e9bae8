// The coordinate text parser of the network link. See coordenadas.h.
#include "net/coordenadas.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace darkwell {

std::string elstring = "0.0,0.0,0.0";
std::string string_testing = "1.1,2.2,3.3,4.4";

namespace {

// Only this many characters of the text take part.
constexpr std::size_t kMaxText = 29;

// The number at the start of `field` as C's strtod reads it in the "C" locale (a
// decimal point whatever locale the process runs in): leading white space, a sign,
// decimal or 0x hexadecimal digits, inf and nan; 0 when no number starts there.
double leading_number(const char* field) {
    const char* p = field;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0.0;  // one sign only (from_chars would take a second '-')
    const char* end = p + std::strlen(p);
    double value = 0.0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    const auto hex_digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (hex_digit(p[2]) || (p[2] == '.' && hex_digit(p[3])));
    if (hex) r = std::from_chars(p + 2, end, value, std::chars_format::hex);
    if (!hex || r.ec == std::errc::invalid_argument) {
        // "0x" with no hexadecimal digit after it is the number 0 followed by an x.
        r = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double, as C rounds it: infinity or zero. In 29
        // characters only the exponent's sign can make it so.
        const char* e = hex ? std::strpbrk(p, "pP") : std::strpbrk(p, "eE");
        const bool huge = e == nullptr || e[1] != '-';
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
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
        const double value = leading_number(field);
        coord[stored++] = static_cast<float>(value);
        if (more) ++p;
    }
    return coord;
}

Coordenadas cortar_elstring_socket() { return cortar_coordenadas(elstring); }

}  // namespace darkwell
