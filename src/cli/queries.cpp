// Collecting the query texts. The model reader stops after the system
// element and knows nothing of queries, so the embedded ones are taken in a
// pass of their own over the document.
#include "cli/queries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace cli {

namespace {

// Gathers query texts from the command line, a query file or a model document, and records for
// each an origin and a line offset that lead an error back to its source. Comments are overwritten
// with blanks rather than cut out, so offsets survive; asOneLine relies on this to flatten a query
// for the parser, and inPlace turns the parser's column back into a line and column of the
// unflattened text. The functions keep no state between calls.
bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The text with its comments replaced by blanks, line breaks kept; an
// unclosed "/*" stays for the parser to report.
std::string withoutComments(const std::string& text) {
    std::string result = text;
    for (std::size_t at = 0; at + 1 < result.size(); ++at) {
        if (result[at] != '/') continue;
        if (result[at + 1] == '/') {
            // A comment on the last line has no line break, so find gives npos and min brings it
            // down to the end of the text.
            const std::size_t end = std::min(result.find('\n', at), result.size());
            std::fill(result.begin() + std::ptrdiff_t(at), result.begin() + std::ptrdiff_t(end), ' ');
            at = end;
        } else if (result[at + 1] == '*') {
            const std::size_t close = result.find("*/", at + 2);
            if (close == std::string::npos) break;
            for (std::size_t i = at; i < close + 2; ++i)
                if (result[i] != '\n') result[i] = ' ';
            at = close + 1;
        }
    }
    return result;
}

// The type is tested first because text and comment nodes stand among the children too.
bool isElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

}  // namespace

std::vector<Query> commandLineQueries(const std::vector<std::string>& texts) {
    std::vector<Query> queries;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string origin = "-q[";
        origin += std::to_string(i + 1);
        origin += ']';
        queries.push_back({texts[i], std::move(origin), 0});
    }
    return queries;
}

std::vector<Query> queryLines(const std::string& text, const std::string& fileName) {
    std::vector<Query> queries;
    std::istringstream in(withoutComments(text));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline removes only the '\n' of a "\r\n" ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isBlank(line)) continue;
        queries.push_back({line, fileName, number - 1});
    }
    return queries;
}

// A document that cannot be parsed gives an empty list, the same as one without queries.
std::vector<Query> embeddedQueries(const std::string& document, const std::string& fileName) {
    std::vector<Query> queries;
    // Like the model reader: nothing is fetched from outside the document.
    xmlDoc* doc = xmlReadMemory(document.data(), int(document.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return queries;
    const xmlNode* root = xmlDocGetRootElement(doc);
    for (const xmlNode* element = root ? root->children : nullptr; element; element = element->next) {
        if (!isElement(element, "queries")) continue;
        int number = 0;
        for (const xmlNode* query = element->children; query; query = query->next) {
            if (!isElement(query, "query")) continue;
            // Counted before its formulas are looked at, so a query with a blank formula still
            // takes a number and the paths of later ones stay right.
            ++number;
            for (const xmlNode* formula = query->children; formula; formula = formula->next) {
                if (!isElement(formula, "formula")) continue;
                // libxml2 allocates this string and the caller must free it; it is copied first,
                // and freed before the blank test can skip the rest.
                xmlChar* content = xmlNodeGetContent(formula);
                std::string text = content ? reinterpret_cast<const char*>(content) : "";
                xmlFree(content);
                if (isBlank(text)) continue;
                std::string origin = fileName;
                origin += ":/nta/queries/query[";
                origin += std::to_string(number);
                origin += "]/formula";
                queries.push_back({std::move(text), std::move(origin), 0});
            }
        }
    }
    xmlFreeDoc(doc);
    return queries;
}

std::string asOneLine(const std::string& text) {
    // Comments must go first: once the line breaks are blanks, a "//" would run to the end of the
    // whole text.
    std::string line = withoutComments(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

std::pair<int, int> inPlace(const std::string& text, int column) {
    const std::size_t offset = std::min(std::size_t(std::max(column, 1) - 1), text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, int(offset - lineStart) + 1};
}

bool looksLikeXml(const std::string& text) {
    std::size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a byte order mark
    start = text.find_first_not_of(" \t\r\n", start);
    return start != std::string::npos && text[start] == '<';
}

std::optional<std::string> readFile(const std::string& fileName, std::string& reason) {
    // stdio rather than a stream: it tells why, and a directory fails on read.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!file) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    // fread returns 0 both at the end and on failure; on failure the part already read is dropped.
    // An empty file gives an empty text, not nullopt.
    if (std::ferror(file.get())) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    return text;
}

}  // namespace cli
