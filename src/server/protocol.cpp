// Line protocol helpers.
#include "server/protocol.h"

#include <cstdint>

#include "base/exceptions.h"

namespace server {

namespace {

// Next character with carriage returns dropped; EOF at end or failure.
int nextBodyChar(std::istream& in) {
    // An int, so that end of file stays distinct from every character value.
    int c;
    do {
        c = in.get();
    } while (c == '\r');
    return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool readBody(std::istream& in, std::ostream& out) {
    char window[3];
    // The three-character window is filled first, so input shorter than that counts as incomplete.
    for (char& w : window) {
        int c = nextBodyChar(in);
        if (c == std::char_traits<char>::eof()) return false;
        w = static_cast<char>(c);
    }
    for (;;) {
        if (window[0] == '\n' && window[1] == '.' && window[2] == '\n') {
            // The newline before the "." belongs to the body: "ab\n.\n" yields "ab\n".
            out.put('\n');
            return true;
        }
        out.put(window[0]);
        window[0] = window[1];
        window[1] = window[2];
        int c = nextBodyChar(in);
        // What has left the window is already in `out`, so on false the caller holds a partial
        // body.
        if (c == std::char_traits<char>::eof()) return false;
        window[2] = static_cast<char>(c);
    }
}

void writeEscaped(std::ostream& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', start)) {
        // The run includes the period itself and the put below adds the second: "a.b" becomes
        // "a..b" before the terminator.
        out.write(text.data() + start, static_cast<std::streamsize>(dot - start + 1));
        out.put('.');
        start = dot + 1;
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
    out.write(".\n", 2);
}

std::string readLine(std::istream& in, std::size_t limit) {
    std::string line;
    std::streambuf* buf = in.rdbuf();
    using traits = std::char_traits<char>;
    for (;;) {
        traits::int_type c = buf->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            // Reading from the buffer directly bypasses the stream's own state, so the end is
            // recorded here; the command loop's peek() then sees it.
            in.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n') break;
        if (line.size() < limit) line.push_back(traits::to_char_type(c));
    }
    return line;
}

int parseInteger(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    // Rejects an empty line and a lone sign, as well as text that does not start with a digit.
    if (i == line.size() || line[i] < '0' || line[i] > '9') throw ProtocolError("Bad integer value");
    // A value beyond 32 bits cannot be meant; refuse it rather than wrap.
    int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        // Checking after each digit keeps the 64-bit value from overflowing on long input. The
        // bound is one above INT32_MAX so that "-2147483648" gets through.
        if (value > int64_t{INT32_MAX} + 1) throw ProtocolError("Bad integer value");
    }
    if (negative) value = -value;
    // Without a minus sign 2147483648 passed the loop's bound and is refused here.
    if (value > INT32_MAX) throw ProtocolError("Bad integer value");
    return static_cast<int>(value);
}

// Letters count in upper case only; 't' and 'f' raise the error.
bool parseFlag(char c) {
    switch (c) {
        case '0':
        case 'F':
            return false;
        case '1':
        case 'T':
            return true;
        default:
            throw ProtocolError("Protocol violation: T, F, 0 or 1 expected");
    }
}

}  // namespace server
