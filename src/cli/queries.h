// Where the queries of a run come from: the command line, a file of one
// query per line, or the queries element of the model document.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Query {
    std::string text;
    // Names the query in messages: "FILE:LINE", "MODEL:PATH" or "-q[N]";
    // the position within the text follows it.
    std::string origin;
    // Added to the line of a position in the text.
    int lineOffset = 0;
};

// One query per -q text, numbered from 1.
std::vector<Query> commandLineQueries(const std::vector<std::string>& texts);

// The lines of text that are neither blank nor start with "//".
std::vector<Query> queryLines(const std::string& text, const std::string& fileName);

// The formulas of the queries element of a model document, skipping empty
// ones; none when the document has no such element.
std::vector<Query> embeddedQueries(const std::string& document, const std::string& fileName);

// The whole file, or nothing when it cannot be read (reason says why).
std::optional<std::string> readFile(const std::string& fileName, std::string& reason);

}  // namespace cli
