// Reading and writing helpers of the line protocol: multi-line bodies,
// escaped text fields, short lines, integers and flags.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace server {

constexpr std::size_t kCommandLineLength = 18;
constexpr std::size_t kShortLineLength = 98;

// Reads a body ended by a line holding only "." into `out` (carriage returns
// dropped); false when the input ends before the body is complete.
bool readBody(std::istream& in, std::ostream& out);

// Writes `text` with every '.' doubled, then the terminating ".\n".
void writeEscaped(std::ostream& out, std::string_view text);

// Reads one line up to its newline (consumed, not stored) and keeps at most
// `limit` characters; the rest of a longer line is dropped so that the next
// read starts at the next line.
std::string readLine(std::istream& in, std::size_t limit = kShortLineLength);

// Leading blanks, optional sign, decimal digits; the rest is ignored.
// Raises ProtocolError "Bad integer value" when no 32-bit integer is there.
int parseInteger(std::string_view line);

// '0'/'F' false, '1'/'T' true, anything else a ProtocolError.
bool parseFlag(char c);

}  // namespace server
