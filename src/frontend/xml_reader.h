// Reading model documents: the element path used in error reports and the
// reader that walks an XML model, driving a builder and handing every piece
// of model text to the parser.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/errors.h"
#include "frontend/parser.h"

typedef struct _xmlTextReader xmlTextReader;

namespace TRELVO {

class ParserBuilder;
class TimedAutomataSystem;

enum xml_tag_t : int32_t {
    TAG_NTA = 0,
    TAG_IMPORTS = 1,
    TAG_DECLARATION = 2,
    TAG_TEMPLATE = 3,
    TAG_INSTANTIATION = 4,
    TAG_SYSTEM = 5,
    TAG_NAME = 6,
    TAG_PARAMETER = 7,
    TAG_LOCATION = 8,
    TAG_INIT = 9,
    TAG_TRANSITION = 10,
    TAG_URGENT = 11,
    TAG_COMMITTED = 12,
    TAG_SOURCE = 13,
    TAG_TARGET = 14,
    TAG_LABEL = 15,
    TAG_NAIL = 16,
};

// The tag number of an element name, or -1.
int32_t xmlTagOf(const char* name);

// Element path of the node being read, e.g. "/nta/template[2]/transition[3]".
class Path : public XPath {
public:
    Path();
    void push(int32_t tag);
    // Closes the innermost element and answers its tag (-1 when none is open).
    int32_t pop();
    std::string get() override;

private:
    // Per depth: the element opened last and how many of each tag have been
    // opened so far, so that a path costs its depth however many siblings
    // came before.
    struct Level {
        int32_t last = -1;
        bool opened = false;
        std::array<int32_t, TAG_NAIL + 1> seen{};
    };
    std::vector<Level> levels_;
    // The path as last built; many reports in one element share the work.
    std::optional<std::string> text_;
};

// A document the reader cannot go on with (missing structure, unknown tag,
// broken XML). Loading turns it into an error record.
class XmlStructureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XMLReader {
public:
    // Takes ownership of `reader`, installs the path in the collector and
    // reads the first node.
    XMLReader(xmlTextReader* reader, ParserBuilder& builder, ErrorCollector& errors, bool newSyntax);
    ~XMLReader();
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    // Reads the whole document; raises XmlStructureError where it cannot go on.
    void read();

    Path& path() { return path_; }

private:
    bool readNode();
    void next();
    bool begin(int32_t tag, bool skipEmpty);
    bool isElementStart() const;
    void appendText(std::string& text) const;
    // The text content starting at the current node (None when there is
    // none); leaves the reader on the first node after it.
    std::optional<std::string> content();
    std::optional<std::string> attribute(const char* name) const;
    int32_t parse(const std::string& text, part_t part);
    void reportHere(const char* message);

    void readDeclaration();
    bool readTemplate();
    std::optional<std::string> readName();
    bool readLocation();
    bool readLabel(bool* wasInvariant);
    void readInit();
    bool readTransition();
    void readInstantiation();
    void readSystem();
    std::string readEndpoint(int32_t tag, const char* missing);
    // Name of the location the current element's "ref" names, or null.
    const std::string* referencedLocation() const;

    xmlTextReader* reader_;
    std::map<std::string, std::string> locationNames_;  // id -> name, current template
    ParserBuilder& builder_;
    ErrorCollector& errors_;
    bool newSyntax_;
    Path path_;
    std::string templatePath_;  // path of the template being read
    bool hasNode_ = false;
};

// Reads one document with any builder; structure errors become error
// records. Takes ownership of `reader`.
int32_t readXmlDocument(xmlTextReader* reader, ParserBuilder& builder, ErrorCollector& errors, bool newSyntax);

// Loads a model document into a fresh system and, when reading recorded no
// errors, type-checks it. Every problem, including a document that cannot be
// read at all, ends up in the collector. Answers 0.
int32_t loadXmlModel(const std::string& text, ErrorCollector& errors, TimedAutomataSystem& system,
                     bool newSyntax);
// The same for a file; -1 when it cannot be opened.
int32_t loadXmlModelFile(const char* fileName, ErrorCollector& errors, TimedAutomataSystem& system,
                         bool newSyntax);

}  // namespace TRELVO
