// Where the queries of a run come from: the command line, a file of one
// query per line, or the queries element of the model document.
#pragma once

#include <optional>
#include <string>
#include <utility>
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

// One query per line of text; comments ("//" to the end of the line, "/*"
// to "*/", also over several lines) are left out, and so are lines left blank.
std::vector<Query> queryLines(const std::string& text, const std::string& fileName);

// The formulas of the queries element of a model document, skipping empty
// ones; none when the document has no such element.
std::vector<Query> embeddedQueries(const std::string& document, const std::string& fileName);

// The text as the property parser takes it: one property per line, so the
// line breaks of a query written over several lines become blanks, and its
// comments blanks too (a "//" comment would otherwise swallow what follows).
// Every character keeps its offset, which inPlace maps back.
std::string asOneLine(const std::string& text);

// The line and column (both from 1) within text of column on the one line
// that asOneLine made of it.
std::pair<int, int> inPlace(const std::string& text, int column);

// Whether text looks like an XML document rather than a file of queries.
bool looksLikeXml(const std::string& text);

// The whole file, or nothing when it cannot be read (reason says why).
std::optional<std::string> readFile(const std::string& fileName, std::string& reason);

}  // namespace cli
