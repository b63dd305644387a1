// Expression kinds with their stored numbers, synchronisation kinds and the
// prefix flags of types. The numbers are part of the model's interface: the
// parser, the compiler and the property code compare them.
#pragma once

#include <cstdint>

namespace TRELVO {

enum kind_t : int32_t {
    PLUS = 0,
    MINUS = 1,
    MULT = 2,
    DIV = 3,
    MOD = 4,
    BIT_AND = 5,
    BIT_OR = 6,
    BIT_XOR = 7,
    BIT_LSHIFT = 8,
    BIT_RSHIFT = 9,
    AND = 10,
    OR = 11,
    MIN = 12,
    MAX = 13,
    RATE = 14,

    LT = 20,
    LE = 21,
    EQ = 22,
    NEQ = 23,
    GE = 24,
    GT = 25,

    NOT = 30,

    ASSIGN = 40,
    ASSPLUS = 41,
    ASSMINUS = 42,
    ASSDIV = 43,
    ASSMOD = 44,
    ASSMULT = 45,
    ASSAND = 46,
    ASSOR = 47,
    ASSXOR = 48,
    ASSLSHIFT = 49,
    ASSRSHIFT = 50,

    // Property code only.
    EF = 60,
    EG = 61,
    AF = 62,
    AG = 63,
    LEADSTO = 64,

    IDENTIFIER = 512,
    CONSTANT = 513,
    INDEX = 514,
    POSTINCREMENT = 515,
    PREINCREMENT = 516,
    POSTDECREMENT = 517,
    PREDECREMENT = 518,
    UNARY_MINUS = 519,
    LIST = 520,
    DOT = 521,
    INLINEIF = 522,
    COMMA = 523,
    SYNC = 525,
    DEADLOCK = 526,
    FUNCALL = 527,
};

// Value of a SYNC expression.
enum sync_kind_t : int32_t {
    SYNC_RECEIVE = 0,  // "?"
    SYNC_SEND = 1,     // "!"
};

// Prefix flags of a type (a bit set).
enum prefix_t : uint32_t {
    PREFIX_NONE = 0x00,
    PREFIX_URGENT = 0x01,
    PREFIX_COMMITTED = 0x02,
    PREFIX_CONSTANT = 0x04,
    PREFIX_BROADCAST = 0x08,
    PREFIX_REFERENCE = 0x10,
    PREFIX_META = 0x20,
};

// Prefix codes as the grammar hands them to the builder (not flags: 6 is
// "urgent broadcast"); the builder maps them to prefix flags.
enum prefix_code_t : int32_t {
    PREFIX_CODE_NONE = 0,
    PREFIX_CODE_CONST = 1,
    PREFIX_CODE_URGENT = 2,
    PREFIX_CODE_BROADCAST = 4,
    PREFIX_CODE_URGENT_BROADCAST = 6,
    PREFIX_CODE_META = 8,
};

// Binary operator kinds: PLUS..MAX, LT..GT and the assignments.
constexpr bool isBinaryOperator(int32_t kind) {
    return (kind >= PLUS && kind <= MAX) || (kind >= LT && kind <= GT) ||
           (kind >= ASSIGN && kind <= ASSRSHIFT);
}
constexpr bool isAssignment(int32_t kind) { return kind >= ASSIGN && kind <= ASSRSHIFT; }
constexpr bool isIncrementOrDecrement(int32_t kind) {
    return kind == POSTINCREMENT || kind == PREINCREMENT || kind == POSTDECREMENT ||
           kind == PREDECREMENT;
}

// Number of sub-expressions a kind has; LIST and FUNCALL take theirs from the
// value and answer -1 here. Unlisted numbers have none.
constexpr int arityOf(int32_t kind) {
    switch (kind) {
        case RATE: case NOT: case POSTINCREMENT: case PREINCREMENT: case POSTDECREMENT:
        case PREDECREMENT: case UNARY_MINUS: case DOT: case SYNC:
            return 1;
        case INLINEIF:
            return 3;
        case LEADSTO: case INDEX: case COMMA:
            return 2;
        case LIST: case FUNCALL:
            return -1;
        default:
            return isBinaryOperator(kind) ? 2 : 0;
    }
}

// Binding strength used when printing; unlisted numbers answer 0.
constexpr int precedenceOf(int32_t kind) {
    switch (kind) {
        case PLUS: case MINUS: return 70;
        case MULT: case DIV: case MOD: return 80;
        case BIT_AND: return 37;
        case BIT_OR: return 30;
        case BIT_XOR: return 35;
        case BIT_LSHIFT: case BIT_RSHIFT: return 60;
        case AND: return 25;
        case OR: return 20;
        case MIN: case MAX: return 55;
        case RATE: return 100;
        case LT: case LE: case GE: case GT: return 50;
        case EQ: case NEQ: return 40;
        case NOT: return 90;
        case EF: case EG: case AF: case AG: case LEADSTO: return -1;
        case IDENTIFIER: case CONSTANT: return 110;
        case INDEX: case POSTINCREMENT: case PREINCREMENT: case POSTDECREMENT:
        case PREDECREMENT: return 100;
        case UNARY_MINUS: return 90;
        case LIST: return -1;
        case DOT: return 100;
        case INLINEIF: return 15;
        case COMMA: return 5;
        case SYNC: return 0;
        case DEADLOCK: case FUNCALL: return 110;
        default: return isAssignment(kind) ? 10 : 0;
    }
}

}  // namespace TRELVO
