// "version" and "getOptionsInfo": fixed texts about the server.
#include "server/commands.h"
#include "server/protocol.h"
#include "server/server.h"

namespace server {

// Answers two queries with texts built into the code. Neither handler needs a model or a checker,
// and neither changes the server's data. Each writes a plain "ok" line and hands its text to
// writeEscaped, which also ends the answer.
void handleVersion(Server& server) {
    std::string text = "ZELTRA version ";
    text += "3.5.8";
    text += ", ";
    text += "Jul";
    text += " ";
    text += "2005";
    text += " -- server.";
    server.out() << "ok\n";
    // The text's own periods are doubled before the closing one is added: "3.5.8" goes out as
    // "3..5..8", and the end as "server..." and a newline.
    writeEscaped(server.out(), text);
}

// Names and choice numbers must stay in step with what applyOption accepts. setOptions also takes
// normalise, zoneFormat and storeFlag, which this document does not list.
void handleGetOptionsInfo(Server& server) {
    // Describes the client's option dialog, not the server's current values.
    static constexpr const char* kDocument =
        "<?xml version='1.0' encoding='UTF-8'?>"
        "<server>"
        "<option name='order' type='choice' default='0' display='Search Order'>"
        "<choice name='0' display='Breadth First'/>"
        "<choice name='1' display='Depth First'/>"
        "<choice name='2' display='Random Depth First'/>"
        "</option>"
        "<option name='reduction' type='choice' default='1' display='State Space Reduction'>"
        "<choice name='0' display='None'/>"
        "<choice name='1' display='Conservative'/>"
        "<choice name='2' display='Aggressive'/>"
        "</option>"
        "<option name='representation' type='choice' default='0' display='State Space Representation'>"
        "<choice name='0' display='DBM'/>"
        "<choice name='1' display='Compact Data Structure'/>"
        "<choice name='2' display='Under Approximation'/>"
        "<choice name='3' display='Over Approximation'/>"
        "</option>"
        "<option name='trace' type='choice' default='0' display='Diagnostic Trace'>"
        "<choice name='0' display='None'/>"
        "<choice name='1' display='Some'/>"
        "<choice name='2' display='Shortest'/>"
        "<choice name='3' display='Fastest'/>"
        "</option>"
        "<option name='reuse' type='boolean' default='1' display='Reuse'/>"
        "</server>";
    server.out() << "ok\n";
    writeEscaped(server.out(), kDocument);
}

}  // namespace server
