// Value handles of the model: types, symbols and frames (scopes). Each handle
// shares a counted body; copying shares, the last handle frees. A default
// handle is empty, and handle equality is body identity.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "frontend/errors.h"
#include "frontend/kinds.h"

namespace TRELVO {

class expression_t;
class frame_t;
class symbol_t;

class type_t {
public:
    type_t() = default;
    type_t(const type_t& other);
    type_t(type_t&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    type_t& operator=(type_t other) noexcept {
        std::swap(data, other.data);
        return *this;
    }
    ~type_t();

    bool empty() const { return data == nullptr; }
    bool operator==(const type_t& o) const { return data == o.data; }
    bool operator!=(const type_t& o) const { return data != o.data; }

    // Compare the base with the constants below (UNKNOWN, INT, ...) by identity.
    type_t getBase() const;
    type_t getSub() const;
    frame_t getFrame() const;
    expression_t getArraySize() const;
    std::pair<expression_t, expression_t> getRange() const;
    uint32_t getPrefix() const;
    // True when any of the given flags is set.
    bool hasPrefix(uint32_t flags) const;
    // A copy with the flags set (on) or cleared; this body is left alone.
    type_t setPrefix(bool on, uint32_t flags) const;

    static type_t createInteger(expression_t lower, expression_t upper);
    static type_t createArray(type_t elementType, expression_t size);
    static type_t createRecord(frame_t fields);
    static type_t createTypeName(type_t type);
    static type_t createFunction(type_t returnType, frame_t parameters);
    static type_t createTemplate(frame_t parameters);
    static type_t createInstance(frame_t parameters);
    static type_t createProcess(frame_t frame);
    // A fresh base body, its own base (used for the constants below).
    static type_t createBase();

    struct type_data;

private:
    explicit type_t(type_data* d);
    type_data* data = nullptr;
};

// The base types. They are made before any other static object and are
// compared by identity.
extern const type_t UNKNOWN;
extern const type_t VOID_TYPE;
extern const type_t CLOCK;
extern const type_t INT;
extern const type_t BOOL;
extern const type_t LOCATION;
extern const type_t CHANNEL;
extern const type_t TEMPLATE;
extern const type_t INSTANCE;
extern const type_t FUNCTION;
extern const type_t ARRAY;
extern const type_t RECORD;
extern const type_t PROCESS;
extern const type_t NTYPE;
extern const type_t INVARIANT;
extern const type_t GUARD;
extern const type_t DIFF;
extern const type_t CONSTRAINT;

class symbol_t {
public:
    symbol_t() = default;
    symbol_t(const symbol_t& other);
    symbol_t(symbol_t&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    symbol_t& operator=(symbol_t other) noexcept {
        std::swap(data, other.data);
        return *this;
    }
    ~symbol_t();

    bool empty() const { return data == nullptr; }
    bool operator==(const symbol_t& o) const { return data == o.data; }
    bool operator!=(const symbol_t& o) const { return data != o.data; }
    // Creation order, so that ordered maps and sets iterate reproducibly.
    bool operator<(const symbol_t& o) const;

    const std::string& getName() const;
    type_t getType() const;
    void setType(type_t type);
    void* getData() const;
    void setData(void* value);
    // The frame that created the symbol; empty once that frame is gone.
    frame_t getFrame() const;

    struct symbol_data;

private:
    friend class frame_t;
    explicit symbol_t(symbol_data* d);
    symbol_data* data = nullptr;
};

class frame_t {
public:
    frame_t() = default;
    frame_t(const frame_t& other);
    frame_t(frame_t&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    frame_t& operator=(frame_t other) noexcept {
        std::swap(data, other.data);
        return *this;
    }
    ~frame_t();

    bool empty() const { return data == nullptr; }
    bool operator==(const frame_t& o) const { return data == o.data; }
    bool operator!=(const frame_t& o) const { return data != o.data; }

    int32_t getSize() const;
    symbol_t getSymbol(int32_t index) const;  // empty when out of range
    symbol_t operator[](int32_t index) const { return getSymbol(index); }
    int32_t getIndexOf(const std::string& name) const;
    // Looks in this frame, then up the parent chain.
    bool resolve(const std::string& name, symbol_t& symbol) const;
    bool hasParent() const;
    frame_t getParent() const;  // throws NoParentException

    // A new symbol owned by this frame; a non-empty name shadows earlier ones.
    symbol_t addSymbol(const std::string& name, type_t type, void* userData = nullptr);
    // Appends an existing symbol (its owner stays the frame that made it).
    void addSymbol(const symbol_t& symbol);

    static frame_t createFrame();
    static frame_t createFrame(const frame_t& parent);

    struct frame_data;

private:
    friend class symbol_t;
    explicit frame_t(frame_data* d);
    frame_data* data = nullptr;
};

}  // namespace TRELVO
