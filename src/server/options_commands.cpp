// "setOptions": verification and state-output options, one "name value" line
// each, ended by ".". Changing a value drops the current checker.
#include <array>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "server/commands.h"
#include "server/protocol.h"
#include "server/server.h"

namespace server {

namespace {

// Applies the client's option lines to server.options one at a time, until a line holding only "."
// arrives. Each line is split at its first space, the name is looked up in a table, and the value
// is parsed and checked for that option. A real change drops the checker together with its start
// state, so the next command that needs a checker builds one with the new values. Lines applied
// before a failing one keep their effect.
enum class OptionId { Order, Reduction, Representation, Reuse, Trace, Normalise, ZoneFormat, StoreFlag };

struct OptionName {
    std::string_view name;
    OptionId id;
};

constexpr std::array<OptionName, 8> kOptions{{
    {"order", OptionId::Order},
    {"reduction", OptionId::Reduction},
    {"representation", OptionId::Representation},
    {"reuse", OptionId::Reuse},
    {"trace", OptionId::Trace},
    {"normalise", OptionId::Normalise},
    {"zoneFormat", OptionId::ZoneFormat},
    {"storeFlag", OptionId::StoreFlag},
}};

// Stores `value` into `slot`, dropping the checker only on a real change so
// that a passed list kept for reuse survives a repeated setting.
template <class T>
void update(Server& server, T& slot, T value) {
    if (slot == value) return;
    server.resetChecker();
    slot = value;
}

// The template argument is spelled out because the conditional yields an int, which would clash
// with the uint8_t slot in deduction.
void updateFlag(Server& server, uint8_t& slot, bool value) { update<uint8_t>(server, slot, value ? 1 : 0); }

void applyOption(Server& server, OptionId id, std::string_view value) {
    Options& o = server.options;
    CheckerOptions& c = o.checker;
    switch (id) {
        case OptionId::Order: {
            int v = parseInteger(value);
            // Values other than 1 and 2 fall back to 0 without an error, so "7" selects 0.
            update(server, c.order, v == 1 || v == 2 ? v : 0);
            break;
        }
        case OptionId::Reduction: {
            int v = parseInteger(value);
            // Repeating the current value is accepted even outside 0 to 2; update then does
            // nothing.
            if (v != c.reduction && (v < 0 || v > 2)) throw ProtocolError("Invalid reduction");
            update(server, c.reduction, v);
            break;
        }
        case OptionId::Representation:
            update(server, c.representation, parseInteger(value));
            break;
        case OptionId::Reuse:
            // value[0] exists because handleSetOptions passes only values that start at a
            // non-space character. The rest of the value is ignored.
            updateFlag(server, c.reuse, parseFlag(value[0]));
            break;
        case OptionId::Trace: {
            int v = parseInteger(value);
            if (v < 0 || v > 3) throw ProtocolError("Invalid setting for trace option");
            update(server, c.trace, v);
            break;
        }
        case OptionId::Normalise:
            update(server, o.normalise, parseFlag(value[0]));
            break;
        case OptionId::ZoneFormat: {
            int v = parseInteger(value);
            if (v != o.zoneFormat && (v < 0 || v > 1)) throw ProtocolError("Invalid zone format");
            update(server, o.zoneFormat, v);
            break;
        }
        case OptionId::StoreFlag:
            update(server, o.storeFlag, parseFlag(value[0]));
            break;
    }
}

}  // namespace

void handleSetOptions(Server& server) {
    for (;;) {
        // At end of input this returns an empty line, which fails the check below and so ends the
        // loop.
        std::string line = readLine(server.in());
        if (line == ".") break;
        // Only a space separates name and value; a tab belongs to the name.
        std::size_t blank = line.find(' ');
        // For "order 1" blank is 5 and start is 6. A missing space and a name followed only by
        // spaces both leave npos.
        std::size_t start = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
        if (start == std::string::npos) throw ProtocolError("Syntax error");
        std::string_view name(line.data(), blank);
        // A name that matches no entry is skipped without an error.
        for (const OptionName& option : kOptions) {
            if (option.name == name) {
                applyOption(server, option.id, std::string_view(line).substr(start));
                break;
            }
        }
    }
    server.out() << "ok\n.\n";
}

}  // namespace server
