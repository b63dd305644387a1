// Walks a model document with libxml2's streaming reader. The structure
// (templates, locations, edges) goes to the builder directly; every text goes
// through the parser with the part that matches its element.
#include "frontend/xml_reader.h"

#include <libxml/xmlreader.h>

#include <cstring>

#include "frontend/parser_builder.h"
#include "frontend/system_builder.h"
#include "frontend/type_check_entry.h"

namespace TRELVO {

namespace {

constexpr const char* kTagNames[] = {
    "nta",      "imports", "declaration", "template", "instantiation", "system",
    "name",     "parameter", "location",  "init",     "transition",    "urgent",
    "committed", "source",  "target",     "label",    "nail",
};
constexpr int32_t kTagCount = sizeof kTagNames / sizeof kTagNames[0];
static_assert(kTagCount == TAG_NAIL + 1);

// Elements whose path carries their position among equal siblings.
bool isNumbered(int32_t tag) {
    return tag == TAG_TEMPLATE || tag == TAG_LOCATION || tag == TAG_TRANSITION || tag == TAG_LABEL ||
           tag == TAG_NAIL;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A name ends up in texts of the old model syntax and of properties, so
// their keywords cannot be names.
bool isReservedName(const std::string& word) { return (keywordSyntaxes(word.c_str()) & (1 | 4)) != 0; }

// libxml2 would write parse errors to standard error; a broken document is
// answered through the error list instead.
void ignoreXmlError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}
void ignoreGenericXmlError(void*, const char*, ...) {}

void silenceLibxml() {
    static bool done = false;
    if (done) return;
    done = true;
    xmlSetGenericErrorFunc(nullptr, ignoreGenericXmlError);
}

}  // namespace

int32_t xmlTagOf(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < kTagCount; ++i)
        if (std::strcmp(kTagNames[i], name) == 0) return i;
    return -1;
}

Path::Path() { levels_.emplace_back(); }

void Path::push(int32_t tag) {
    Level& level = levels_.back();
    level.last = tag;
    level.opened = true;
    if (tag >= 0 && tag < kTagCount) ++level.seen[static_cast<size_t>(tag)];
    levels_.emplace_back();
    text_.reset();
}

int32_t Path::pop() {
    if (levels_.size() < 2) return -1;
    levels_.pop_back();
    text_.reset();
    return levels_.back().last;
}

std::string Path::get() {
    if (text_) return *text_;
    std::string path;
    for (const Level& level : levels_) {
        if (!level.opened) break;
        int32_t tag = level.last;
        if (tag < 0 || tag >= kTagCount) throw std::logic_error("XPath is corrupted");
        path += '/';
        path += kTagNames[tag];
        if (isNumbered(tag)) path += '[' + std::to_string(level.seen[static_cast<size_t>(tag)]) + ']';
    }
    text_ = path;
    return path;
}

XMLReader::XMLReader(xmlTextReader* reader, ParserBuilder& builder, ErrorCollector& errors, bool newSyntax)
    : reader_(reader), builder_(builder), errors_(errors), newSyntax_(newSyntax) {
    xmlTextReaderSetErrorHandler(reader_, ignoreXmlError, nullptr);
    errors_.setCurrentPath(&path_);
    // The structure drives the builder directly (locations, their flags), also
    // before any text has been parsed: its reports need the collector now.
    builder_.setErrorCollector(&errors_);
    // The root is not looked up: a foreign root is answered as a missing nta.
    hasNode_ = readNode();
    if (isElementStart()) {
        int32_t tag = xmlTagOf(reinterpret_cast<const char*>(xmlTextReaderConstName(reader_)));
        if (tag >= 0) path_.push(tag);
    }
}

XMLReader::~XMLReader() {
    if (errors_.getCurrentPath() == &path_) errors_.setCurrentPath(nullptr);
    xmlFreeTextReader(reader_);
}

bool XMLReader::readNode() { return xmlTextReaderRead(reader_) == 1; }

bool XMLReader::isElementStart() const {
    return hasNode_ && xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT;
}

std::optional<std::string> XMLReader::content() {
    // A comment inside a label must not silently cut the label short (or
    // hide it altogether), so the text runs on across comments.
    std::optional<std::string> value;
    while (hasNode_) {
        int type = xmlTextReaderNodeType(reader_);
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            if (!value) value.emplace();
            appendText(*value);
        } else if (type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            if (value) appendText(*value);
        } else if (type != XML_READER_TYPE_COMMENT && type != XML_READER_TYPE_PROCESSING_INSTRUCTION) {
            break;
        }
        next();
    }
    return value;
}

// Appends in place: text split by many comments comes in as many pieces.
void XMLReader::appendText(std::string& text) const {
    if (const xmlChar* value = xmlTextReaderConstValue(reader_)) text += reinterpret_cast<const char*>(value);
}

std::optional<std::string> XMLReader::attribute(const char* name) const {
    xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

void XMLReader::next() {
    if (hasNode_) {
        int type = xmlTextReaderNodeType(reader_);
        bool ends = type == XML_READER_TYPE_END_ELEMENT ||
                    (type == XML_READER_TYPE_ELEMENT && xmlTextReaderIsEmptyElement(reader_) == 1);
        if (ends) {
            const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader_));
            if (path_.pop() != xmlTagOf(name)) throw XmlStructureError("Invalid nesting in XML document");
        }
    }
    hasNode_ = readNode();
    if (!hasNode_) throw XmlStructureError("Unexpected end of XML document");
    if (isElementStart()) {
        int32_t tag = xmlTagOf(reinterpret_cast<const char*>(xmlTextReaderConstName(reader_)));
        // A foreign root is a missing nta, also after a comment or doctype.
        if (tag < 0 && xmlTextReaderDepth(reader_) == 0) return;
        if (tag < 0) throw XmlStructureError("Unknown tag in XML file");
        path_.push(tag);
    }
}

bool XMLReader::begin(int32_t tag, bool skipEmpty) {
    for (;;) {
        if (isElementStart()) {
            if (xmlTagOf(reinterpret_cast<const char*>(xmlTextReaderConstName(reader_))) != tag) return false;
            if (!skipEmpty || xmlTextReaderIsEmptyElement(reader_) != 1) return true;
        }
        next();
    }
}

int32_t XMLReader::parse(const std::string& text, part_t part) {
    int32_t result = parseModelText(text.c_str(), &builder_, &errors_, newSyntax_, part);
    // The builder calls made from the structure have no text position; one
    // left from this text would point into the wrong element.
    errors_.setCurrentPosition(-1, -1, -1, -1);
    return result;
}

void XMLReader::reportHere(const char* message) {
    errors_.setCurrentPosition(-1, -1, -1, -1);
    errors_.reportError("%s", message);
}

void XMLReader::read() {
    if (!begin(TAG_NTA, true)) throw XmlStructureError("Missing nta element");
    next();
    readDeclaration();
    while (readTemplate()) {
    }
    readInstantiation();
    readSystem();
    builder_.done();
}

void XMLReader::readDeclaration() {
    if (!begin(TAG_DECLARATION, true)) return;
    next();
    if (std::optional<std::string> text = content()) parse(*text, PART_DECLARATION);
}

bool XMLReader::readTemplate() {
    if (!begin(TAG_TEMPLATE, true)) return false;
    templatePath_ = path_.get();
    next();
    locationNames_.clear();
    try {
        std::optional<std::string> name = readName();
        int32_t parameters = 0;
        if (begin(TAG_PARAMETER, true)) {
            next();
            if (std::optional<std::string> text = content()) parameters = parse(*text, PART_PARAMETERS);
        }
        // A parameter list the parser gave up on declared nothing usable.
        if (parameters < 0) parameters = 0;
        builder_.procBegin(name ? name->c_str() : "", static_cast<uint32_t>(parameters));
        readDeclaration();
        while (readLocation()) {
        }
        readInit();
        while (readTransition()) {
        }
        builder_.procEnd();
    } catch (const TypeException& e) {
        errors_.reportError("%s", e.what());
    }
    return true;
}

std::optional<std::string> XMLReader::readName() {
    if (!begin(TAG_NAME, true)) return std::nullopt;
    next();
    std::optional<std::string> content = this->content();
    if (!content) return std::nullopt;
    const std::string& value = *content;
    std::size_t i = 0;
    while (i < value.size() && isSpace(value[i])) ++i;
    if (i == value.size()) {
        reportHere("Identifier expected");
        return std::nullopt;
    }
    std::size_t end = i;
    if (isLetter(value[end]) || value[end] == '_') {
        ++end;
        while (end < value.size() && (isLetter(value[end]) || isDigit(value[end]) || value[end] == '_' ||
                                      value[end] == '$' || value[end] == '#'))
            ++end;
    }
    std::size_t rest = end;
    while (rest < value.size() && isSpace(value[rest])) ++rest;
    if (end == i || rest != value.size()) {
        reportHere("Invalid identifier");
        return std::nullopt;
    }
    std::string name = value.substr(i, end - i);
    if (isReservedName(name)) {
        reportHere("Keywords are not allowed here");
        return std::nullopt;
    }
    return name;
}

bool XMLReader::readLocation() {
    if (!begin(TAG_LOCATION, false)) return false;
    std::string id = attribute("id").value_or("");
    next();
    std::optional<std::string> name = readName();
    // Only an invariant label leaves an expression for the location; other
    // labels (comments, say) must not make it take one.
    bool hasInvariant = false;
    bool isInvariant = false;
    while (readLabel(&isInvariant)) hasInvariant |= isInvariant;
    bool urgent = false;
    bool committed = false;
    if (begin(TAG_URGENT, false)) {
        next();
        urgent = true;
    }
    if (begin(TAG_COMMITTED, false)) {
        next();
        committed = true;
    }
    std::string locationName = name ? *name : "_" + id;
    locationNames_[id] = locationName;
    try {
        builder_.procState(locationName.c_str(), hasInvariant);
        if (committed) builder_.procStateCommit(locationName.c_str());
        if (urgent) builder_.procStateUrgent(locationName.c_str());
    } catch (const TypeException& e) {
        errors_.reportError("%s", e.what());
    }
    return true;
}

bool XMLReader::readLabel(bool* wasInvariant) {
    *wasInvariant = false;
    if (!begin(TAG_LABEL, true)) return false;
    std::string kind = attribute("kind").value_or("");
    next();
    std::optional<std::string> text = content();
    if (!text) return true;
    static const struct {
        const char* kind;
        part_t part;
    } kParts[] = {
        {"invariant", PART_INVARIANT}, {"select", PART_SELECT},       {"guard", PART_GUARD},
        {"synchronisation", PART_SYNC}, {"assignment", PART_ASSIGN},
    };
    for (const auto& k : kParts) {
        if (kind == k.kind) {
            parse(*text, k.part);
            *wasInvariant = k.part == PART_INVARIANT;
            break;
        }
    }
    return true;
}

void XMLReader::readInit() {
    if (!begin(TAG_INIT, false)) {
        // The search for init may have left the template; the template is
        // what lacks it, so that is the element named.
        struct FixedPath : XPath {
            std::string path;
            std::string get() override { return path; }
        } templatePath;
        templatePath.path = templatePath_;
        errors_.setCurrentPath(&templatePath);
        errors_.reportError("Missing initial state");
        errors_.setCurrentPath(&path_);
        return;
    }
    if (const std::string* location = referencedLocation(); !location) {
        reportHere("Missing initial state");
    } else {
        try {
            builder_.procStateInit(location->c_str());
        } catch (const TypeException& e) {
            errors_.reportError("%s", e.what());
        }
    }
    next();
}

std::string XMLReader::readEndpoint(int32_t tag, const char* missing) {
    if (!begin(tag, false)) throw XmlStructureError(missing);
    const std::string* location = referencedLocation();
    if (!location) throw XmlStructureError("Missing reference");
    std::string name = *location;
    next();
    return name;
}

const std::string* XMLReader::referencedLocation() const {
    std::optional<std::string> ref = attribute("ref");
    if (!ref) return nullptr;
    auto found = locationNames_.find(*ref);
    return found == locationNames_.end() ? nullptr : &found->second;
}

bool XMLReader::readTransition() {
    if (!begin(TAG_TRANSITION, true)) return false;
    next();
    try {
        std::string source = readEndpoint(TAG_SOURCE, "Missing source element");
        std::string target = readEndpoint(TAG_TARGET, "Missing target element");
        builder_.procEdgeBegin(source.c_str(), target.c_str());
        bool isInvariant;
        while (readLabel(&isInvariant)) {
        }
        while (begin(TAG_NAIL, true)) next();
        builder_.procEdgeEnd(source.c_str(), target.c_str());
    } catch (const TypeException& e) {
        errors_.reportError("%s", e.what());
    }
    return true;
}

void XMLReader::readInstantiation() {
    if (!begin(TAG_INSTANTIATION, false)) return;
    next();
    parse(content().value_or(std::string()), PART_INSTANTIATION);
}

void XMLReader::readSystem() {
    if (!begin(TAG_SYSTEM, false)) {
        reportHere("Missing system tag");
        return;
    }
    next();
    parse(content().value_or(std::string()), PART_SYSTEM);
}

// Reads one document with any builder; structure errors become error records.
int32_t readXmlDocument(xmlTextReader* reader, ParserBuilder& builder, ErrorCollector& errors, bool newSyntax) {
    XMLReader xml(reader, builder, errors, newSyntax);
    try {
        xml.read();
    } catch (const XmlStructureError& e) {
        // Reported where the reader stood, so the client can find the spot.
        errors.setCurrentPosition(-1, -1, -1, -1);
        errors.reportError("%s", e.what());
    }
    return 0;
}

namespace {

// External entities and DTDs are never fetched: a model is self-contained.
constexpr int kReaderOptions = XML_PARSE_NOCDATA | XML_PARSE_NONET;

int32_t loadFrom(xmlTextReader* reader, ErrorCollector& errors, TimedAutomataSystem& system, bool newSyntax) {
    if (!reader) return -1;
    SystemBuilder builder(system);
    readXmlDocument(reader, builder, errors, newSyntax);
    if (!errors.hasErrors()) typeCheckSystem(system, errors);
    return 0;
}

}  // namespace

int32_t loadXmlModel(const std::string& text, ErrorCollector& errors, TimedAutomataSystem& system,
                     bool newSyntax) {
    silenceLibxml();
    xmlTextReader* reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "", nullptr,
                                               kReaderOptions);
    // A document that cannot even be opened must not pass for an empty model.
    if (!reader) {
        errors.setCurrentPosition(-1, -1, -1, -1);
        errors.reportError("Unexpected end of XML document");
        return -1;
    }
    return loadFrom(reader, errors, system, newSyntax);
}

int32_t loadXmlModelFile(const char* fileName, ErrorCollector& errors, TimedAutomataSystem& system,
                         bool newSyntax) {
    silenceLibxml();
    return loadFrom(xmlReaderForFile(fileName, nullptr, kReaderOptions | XML_PARSE_NOBLANKS), errors, system,
                    newSyntax);
}

}  // namespace TRELVO
