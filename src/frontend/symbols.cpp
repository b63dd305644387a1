// Bodies of types, symbols and frames, and the base-type constants.
#include "frontend/symbols.h"

#include <unordered_map>
#include <vector>

#include "frontend/expression.h"

namespace TRELVO {

// Implements the shared bodies behind the type, symbol and frame handles. Handles count their
// references through retain and release, and the last one to go deletes the body. A frame holds
// its symbols and its parent by counted handles, while a symbol points back to its frame
// uncounted, which keeps the two from holding each other alive. Derived types point to a base
// constant, so those constants must be built before the create functions run.
struct type_t::type_data {
    int count = 0;
    uint32_t prefix = 0;
    // Always one of the constant bodies, which live for the whole run; not
    // counted, so that a constant's reference to itself is no cycle.
    type_data* base = nullptr;
    type_t sub;
    frame_t frame;
    expression_t size;
    expression_t lower;
    expression_t upper;
};

// A new body starts at count 0 and the first handle raises it to 1. The count is a plain int, so
// handles on one body need outside synchronisation if threads share them.
struct symbol_t::symbol_data {
    int count = 0;
    uint64_t serial = 0;
    frame_t::frame_data* frame = nullptr;  // back reference, not counted
    type_t type;
    // Stored and returned untouched; nothing here frees it.
    void* user = nullptr;
    std::string name;
};

struct frame_t::frame_data {
    int count = 0;
    // Kept apart from the handle because a parent may be given yet empty; getParent then returns
    // an empty frame and does not throw.
    bool hasParent = false;
    frame_t parent;
    std::vector<symbol_t> symbols;
    // Maps a name to the index of its latest symbol; unnamed symbols have no entry.
    std::unordered_map<std::string, int32_t> mapping;

    // Only links to this very frame are cleared, so symbols appended from another frame keep
    // theirs.
    ~frame_data() {
        // Symbols may outlive their frame: their back references must not dangle.
        for (symbol_t& s : symbols)
            if (s.data && s.data->frame == this) s.data->frame = nullptr;
    }
};

namespace {
template <class Body>
void retain(Body* body) {
    if (body) ++body->count;
}
template <class Body>
void release(Body* body) {
    // Deleting a body destroys the handles inside it, which may in turn free further bodies, such
    // as a chain of parent frames.
    if (body && --body->count == 0) delete body;
}
uint64_t nextSerial = 0;
}  // namespace

// ---- type_t

type_t::type_t(type_data* d) : data(d) { retain(data); }
type_t::type_t(const type_t& other) : data(other.data) { retain(data); }
type_t::~type_t() { release(data); }

// A constant is its own base, so INT.getBase() == INT holds, as it does for the base of a
// createInteger result.
type_t type_t::getBase() const { return data ? type_t(data->base) : type_t(); }
type_t type_t::getSub() const { return data ? data->sub : type_t(); }
frame_t type_t::getFrame() const { return data ? data->frame : frame_t(); }
expression_t type_t::getArraySize() const { return data ? data->size : expression_t(); }
std::pair<expression_t, expression_t> type_t::getRange() const {
    if (!data) return {};
    return {data->lower, data->upper};
}
uint32_t type_t::getPrefix() const { return data ? data->prefix : 0; }
bool type_t::hasPrefix(uint32_t flags) const { return data && (data->prefix & flags) != 0; }

type_t type_t::setPrefix(bool on, uint32_t flags) const {
    if (!data) return type_t();
    auto* copy = new type_data(*data);
    // The copy also took over the old count. Left at 3, say, it would become 4 with the new handle
    // and never fall to 0.
    copy->count = 0;
    // With prefix 5, setting flag 2 gives 7 and clearing flag 4 gives 1. The base pointer is
    // copied unchanged, so a prefixed INT still has base INT although it no longer equals INT
    // itself.
    copy->prefix = on ? (data->prefix | flags) : (data->prefix & ~flags);
    return type_t(copy);
}

type_t type_t::createBase() {
    auto* d = new type_data;
    d->base = d;
    return type_t(d);
}

// Declares d and result in the calling function, so it fits once per scope. The handle owns the
// body from the start, which frees it if a later step throws. A constant not yet constructed still
// has null data, and that is what the check detects.
#define ZELTRA_MAKE_TYPE(BASE)                                                  \
    if (!BASE.data) throw Bug("base type " #BASE " used before it was made"); \
    auto* d = new type_data;                                                    \
    d->base = BASE.data;                                                        \
    type_t result(d)

// The bounds are kept as expressions and are neither evaluated nor compared here.
type_t type_t::createInteger(expression_t lower, expression_t upper) {
    ZELTRA_MAKE_TYPE(INT);
    d->lower = std::move(lower);
    d->upper = std::move(upper);
    return result;
}

type_t type_t::createArray(type_t elementType, expression_t size) {
    ZELTRA_MAKE_TYPE(ARRAY);
    d->sub = std::move(elementType);
    d->size = std::move(size);
    return result;
}

type_t type_t::createRecord(frame_t fields) {
    ZELTRA_MAKE_TYPE(RECORD);
    d->frame = std::move(fields);
    return result;
}

// Each call makes a new body, so two names for one type compare unequal while their getSub()
// results are equal.
type_t type_t::createTypeName(type_t type) {
    ZELTRA_MAKE_TYPE(NTYPE);
    d->sub = std::move(type);
    return result;
}

// The return type is read back with getSub and the parameters with getFrame, where collectChanges
// looks for reference parameters.
type_t type_t::createFunction(type_t returnType, frame_t parameters) {
    ZELTRA_MAKE_TYPE(FUNCTION);
    d->sub = std::move(returnType);
    d->frame = std::move(parameters);
    return result;
}

type_t type_t::createTemplate(frame_t parameters) {
    ZELTRA_MAKE_TYPE(TEMPLATE);
    d->frame = std::move(parameters);
    return result;
}

type_t type_t::createInstance(frame_t parameters) {
    ZELTRA_MAKE_TYPE(INSTANCE);
    d->frame = std::move(parameters);
    return result;
}

type_t type_t::createProcess(frame_t frame) {
    ZELTRA_MAKE_TYPE(PROCESS);
    d->frame = std::move(frame);
    return result;
}

#undef ZELTRA_MAKE_TYPE

// The constants are initialised ahead of ordinary static objects of any
// translation unit (and destroyed after them), so other static objects may
// use them.
#define ZELTRA_BASE_TYPE(NAME) \
    __attribute__((init_priority(200))) const type_t NAME = type_t::createBase()
// createBase uses none of the other constants, so their order among themselves does not matter.
ZELTRA_BASE_TYPE(UNKNOWN);
ZELTRA_BASE_TYPE(VOID_TYPE);
ZELTRA_BASE_TYPE(CLOCK);
ZELTRA_BASE_TYPE(INT);
ZELTRA_BASE_TYPE(BOOL);
ZELTRA_BASE_TYPE(LOCATION);
ZELTRA_BASE_TYPE(CHANNEL);
ZELTRA_BASE_TYPE(TEMPLATE);
ZELTRA_BASE_TYPE(INSTANCE);
ZELTRA_BASE_TYPE(FUNCTION);
ZELTRA_BASE_TYPE(ARRAY);
ZELTRA_BASE_TYPE(RECORD);
ZELTRA_BASE_TYPE(PROCESS);
ZELTRA_BASE_TYPE(NTYPE);
ZELTRA_BASE_TYPE(INVARIANT);
ZELTRA_BASE_TYPE(GUARD);
ZELTRA_BASE_TYPE(DIFF);
ZELTRA_BASE_TYPE(CONSTRAINT);
#undef ZELTRA_BASE_TYPE

// ---- symbol_t

symbol_t::symbol_t(symbol_data* d) : data(d) { retain(data); }
symbol_t::symbol_t(const symbol_t& other) : data(other.data) { retain(data); }
symbol_t::~symbol_t() { release(data); }

// Serials start at 1, so an empty handle sorts before real symbols and two empty handles are
// equivalent, in line with operator==.
bool symbol_t::operator<(const symbol_t& o) const {
    uint64_t a = data ? data->serial : 0;
    uint64_t b = o.data ? o.data->serial : 0;
    return a < b;
}

// The static string gives empty handles something lasting to refer to. For other symbols the
// reference is good only while the symbol's body lives.
const std::string& symbol_t::getName() const {
    static const std::string none;
    return data ? data->name : none;
}
type_t symbol_t::getType() const { return data ? data->type : type_t(); }
// The body is shared, so the new type shows through all handles on this symbol; on an empty handle
// the call does nothing.
void symbol_t::setType(type_t type) {
    if (data) data->type = std::move(type);
}
void* symbol_t::getData() const { return data ? data->user : nullptr; }
void symbol_t::setData(void* value) {
    if (data) data->user = value;
}
frame_t symbol_t::getFrame() const { return data ? frame_t(data->frame) : frame_t(); }

// ---- frame_t

frame_t::frame_t(frame_data* d) : data(d) { retain(data); }
frame_t::frame_t(const frame_t& other) : data(other.data) { retain(data); }
frame_t::~frame_t() { release(data); }

int32_t frame_t::getSize() const { return data ? static_cast<int32_t>(data->symbols.size()) : 0; }

symbol_t frame_t::getSymbol(int32_t index) const {
    if (!data || index < 0 || index >= getSize()) return symbol_t();
    return data->symbols[static_cast<size_t>(index)];
}

// Searches this frame only, unlike resolve; for a repeated name it gives the latest index.
int32_t frame_t::getIndexOf(const std::string& name) const {
    if (!data) return -1;
    auto it = data->mapping.find(name);
    return it == data->mapping.end() ? -1 : it->second;
}

bool frame_t::resolve(const std::string& name, symbol_t& symbol) const {
    // Raw pointers suffice because each frame keeps its parent alive through a counted handle. The
    // innermost match wins: an x in both the inner and the outer frame resolves to the inner one.
    // On failure the caller's symbol is left unchanged.
    for (const frame_data* f = data; f; f = f->hasParent ? f->parent.data : nullptr) {
        auto it = f->mapping.find(name);
        if (it != f->mapping.end()) {
            symbol = f->symbols[static_cast<size_t>(it->second)];
            return true;
        }
    }
    return false;
}

bool frame_t::hasParent() const { return data && data->hasParent; }

frame_t frame_t::getParent() const {
    if (!hasParent()) throw NoParentException();
    return data->parent;
}

symbol_t frame_t::addSymbol(const std::string& name, type_t type, void* userData) {
    if (!data) throw Bug("symbol %s added to an empty frame", name.c_str());
    auto* s = new symbol_t::symbol_data;
    // Incrementing first keeps 0 free for empty handles in operator<.
    s->serial = ++nextSerial;
    s->frame = data;
    s->type = std::move(type);
    s->user = userData;
    s->name = name;
    symbol_t symbol(s);
    addSymbol(symbol);
    return symbol;
}

void frame_t::addSymbol(const symbol_t& symbol) {
    if (!data) throw Bug("symbol added to an empty frame");
    data->symbols.push_back(symbol);
    const std::string& name = symbol.getName();
    // The symbol is already appended, so its index is size - 1: the third one gets 2. A repeated
    // name redirects the mapping, while the earlier symbol stays reachable by index.
    if (!name.empty()) data->mapping[name] = static_cast<int32_t>(data->symbols.size() - 1);
}

frame_t frame_t::createFrame() { return frame_t(new frame_data); }

frame_t frame_t::createFrame(const frame_t& parent) {
    auto* d = new frame_data;
    d->hasParent = true;
    // This counted copy keeps the enclosing scope alive for as long as the new frame exists.
    d->parent = parent;
    return frame_t(d);
}

}  // namespace TRELVO
