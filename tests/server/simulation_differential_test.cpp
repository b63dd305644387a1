// "getTransitions" against a brute-force reading of small random models: the
// model is kept here as plain data, every clock valuation of a bounded grid is
// run through that data directly, and the server's sources, targets and
// deadlock pieces must hold exactly the grid points the brute force allows.
// All clock bounds in the models are integers and non-strict, so every zone
// the server writes is a closed polyhedron with integer corners: an integer
// witness (valuation, delay) exists whenever a real one does, and the grid
// decides membership exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "server/commands.h"
#include "server/server.h"

using namespace server;

namespace {

// Builds small random timed models, asks the server for the transitions of a state, and checks the
// answer point by point against a direct evaluation of the same model. randomModel() makes the
// plain data, toXml() turns it into the text that Session loads, and BruteForce reads the data
// itself. readWire() and writeWire() convert states between the protocol's lines and WireState.
// check() compares one answer and returns the targets the server wrote, from which the test picks
// the next state to send. Location, process and edge positions in the vectors must therefore agree
// with the numbers on the wire.
constexpr int kClocks = 2;  // x and y; clock 0 of the wire is the reference
// Model constants go up to 6, so a grid to 12 also covers points well beyond the bounds.
constexpr int kGrid = 12;   // checked valuations: every clock in 0 .. kGrid
// A clock above kGrid can be reset and bring the target back into the grid: (20, 3) becomes (0, 3)
// when x is reset. Sources are therefore tried over a wider range than the one compared.
constexpr int kWide = 24;   // sources of targets and waiting: up to here

using Valuation = std::array<int, kClocks>;

struct ClockAtom {
    int clock;        // 0 for x, 1 for y
    int other;        // -1, or the clock subtracted (x - y <= c)
    bool upper;       // clock <= c (or the difference), else clock >= c
    int constant;
};

// With other set, the difference is compared: x - y <= -1 holds at (2, 3) and fails at (3, 3).
bool holds(const ClockAtom& a, const Valuation& u) {
    const int value = a.other < 0 ? u[size_t(a.clock)] : u[size_t(a.clock)] - u[size_t(a.other)];
    return a.upper ? value <= a.constant : value >= a.constant;
}

// The comparison sign is written as an XML entity because the text ends up inside a label element.
std::string text(const ClockAtom& a) {
    const char* names[] = {"x", "y"};
    std::string lhs = names[a.clock];
    if (a.other >= 0) lhs += std::string(" - ") + names[a.other];
    return lhs + (a.upper ? " &lt;= " : " &gt;= ") + std::to_string(a.constant);
}

// toXml() uses these values as indexes into its table of synchronisation texts, so the order here
// and there must match.
enum class Sync { None, Send, Receive, BroadcastSend, BroadcastReceive };

// source and target are positions in the locations of the same process. The edge's own position
// plus one is its number on the wire.
struct EdgeData {
    int source, target;
    std::vector<ClockAtom> clockGuard;
    int vEquals = -1;  // discrete guard v == k when >= 0
    Sync sync = Sync::None;
    std::vector<int> resets;  // clocks set to 0
    int vAssign = -1;         // v = k when >= 0
};

// Both flags stop time for the whole system; committed also restricts which transitions may fire.
// The generator sets at most one of them.
struct LocationData {
    bool committed = false, urgent = false;
    int invariantClock = -1, invariantBound = 0;  // clock <= bound
};

struct ProcessData {
    std::vector<LocationData> locations;
    std::vector<EdgeData> edges;
};

struct Model {
    std::vector<ProcessData> processes;
};

// The models depend on the exact sequence of draws, so adding, removing or reordering a pick
// changes everything generated after it, including the test's later choices from the same
// generator.
Model randomModel(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Model m;
    const int processes = pick(2, 3);
    for (int p = 0; p < processes; ++p) {
        ProcessData proc;
        const int locations = pick(2, 3);
        for (int l = 0; l < locations; ++l) {
            LocationData loc;
            // One value in ten makes the location committed and one makes it urgent; the other
            // eight leave it ordinary.
            const int kind = pick(0, 9);
            loc.committed = kind == 0;
            loc.urgent = kind == 1;
            if (pick(0, 2) == 0) {
                loc.invariantClock = pick(0, 1);
                loc.invariantBound = pick(2, 6);
            }
            proc.locations.push_back(loc);
        }
        const int edges = pick(2, 4);
        for (int e = 0; e < edges; ++e) {
            EdgeData edge;
            edge.source = pick(0, locations - 1);
            edge.target = pick(0, locations - 1);
            // Out of eight values, two give a send, two a receive, one each a broadcast send and
            // receive, and the last two no synchronisation.
            switch (pick(0, 7)) {
                case 0: case 1: edge.sync = Sync::Send; break;
                case 2: case 3: edge.sync = Sync::Receive; break;
                case 4: edge.sync = Sync::BroadcastSend; break;
                case 5: edge.sync = Sync::BroadcastReceive; break;
                default: break;
            }
            // Broadcast receivers take no clock guards.
            if (edge.sync != Sync::BroadcastReceive) {
                const int atoms = pick(0, 2);
                for (int a = 0; a < atoms; ++a) {
                    // Braces evaluate their elements from left to right, which keeps the order of
                    // these draws fixed.
                    ClockAtom atom{pick(0, 1), -1, pick(0, 1) == 1, pick(1, 5)};
                    // One atom in five becomes a difference. For clock x, other is 1 - 0 = 1,
                    // which gives x - y, and the constant is drawn again so that it may be
                    // negative.
                    if (pick(0, 4) == 0) {
                        atom.other = 1 - atom.clock;
                        atom.constant = pick(-2, 2);
                    }
                    edge.clockGuard.push_back(atom);
                }
            }
            if (pick(0, 3) == 0) edge.vEquals = pick(0, 2);
            for (int c = 0; c < kClocks; ++c)
                if (pick(0, 2) == 0) edge.resets.push_back(c);
            if (pick(0, 2) == 0) edge.vAssign = pick(0, 2);
            proc.edges.push_back(edge);
        }
        m.processes.push_back(proc);
    }
    return m;
}

// Clocks, v and the channels are declared globally, so all processes share them, just as
// BruteForce applies resets and assignments to one common valuation and one v.
std::string toXml(const Model& m) {
    std::ostringstream out;
    out << "<nta><declaration>clock x, y; int v; chan a; broadcast chan b;</declaration>\n";
    const char* clockNames[] = {"x", "y"};
    for (size_t p = 0; p < m.processes.size(); ++p) {
        const ProcessData& proc = m.processes[p];
        out << "<template><name>T" << p << "</name>\n";
        for (size_t l = 0; l < proc.locations.size(); ++l) {
            const LocationData& loc = proc.locations[l];
            // The id contains the process number, so two templates never use the same one:
            // location 1 of process 0 is p0l1.
            out << "<location id=\"p" << p << "l" << l << "\"><name>l" << l << "</name>";
            if (loc.invariantClock >= 0)
                out << "<label kind=\"invariant\">" << clockNames[loc.invariantClock] << " &lt;= " << loc.invariantBound
                    << "</label>";
            if (loc.committed) out << "<committed/>";
            if (loc.urgent) out << "<urgent/>";
            out << "</location>\n";
        }
        // Location 0 is the start; randomModel() creates at least two locations per process, so it
        // exists.
        out << "<init ref=\"p" << p << "l0\"/>\n";
        for (const EdgeData& e : proc.edges) {
            out << "<transition><source ref=\"p" << p << "l" << e.source << "\"/><target ref=\"p" << p << "l"
                << e.target << "\"/>";
            // Clock atoms and the test on v are collected first, so that the conjunction sign
            // appears only between parts and an edge without conditions gets no guard label.
            std::vector<std::string> guard;
            for (const ClockAtom& atom : e.clockGuard) guard.push_back(text(atom));
            if (e.vEquals >= 0) guard.push_back("v == " + std::to_string(e.vEquals));
            if (!guard.empty()) {
                out << "<label kind=\"guard\">";
                for (size_t g = 0; g < guard.size(); ++g) out << (g ? " &amp;&amp; " : "") << guard[g];
                out << "</label>";
            }
            const char* syncs[] = {"", "a!", "a?", "b!", "b?"};
            if (e.sync != Sync::None) out << "<label kind=\"synchronisation\">" << syncs[int(e.sync)] << "</label>";
            std::vector<std::string> updates;
            for (int c : e.resets) updates.push_back(std::string(clockNames[c]) + " = 0");
            if (e.vAssign >= 0) updates.push_back("v = " + std::to_string(e.vAssign));
            if (!updates.empty()) {
                out << "<label kind=\"assignment\">";
                for (size_t u = 0; u < updates.size(); ++u) out << (u ? ", " : "") << updates[u];
                out << "</label>";
            }
            out << "</transition>\n";
        }
        out << "</template>\n";
    }
    out << "<system>system ";
    // Processes are instantiated in vector order, so that position p on the wire stands for
    // processes[p].
    for (size_t p = 0; p < m.processes.size(); ++p) out << (p ? ", " : "") << "T" << p;
    out << ";</system></nta>\n";
    return out.str();
}

// ---- The wire format, as the server writes it ----

struct Constraint {
    // Index 0 is the reference, 1 is x and 2 is y. The encoded bound is twice the constant, plus
    // one when strict: 1, 0, 10 means x <= 5, and 1, 0, 5 means x < 2.
    int i, j, encoded;  // x_i - x_j bounded by the encoded bound
};

// The zone is the conjunction of its constraints, so an empty list allows all valuations. In these
// models integers holds the single value of v.
struct WireState {
    std::vector<int> locations;
    std::vector<Constraint> zone;
    std::vector<int> integers;
};

struct WireTransition {
    WireState source;
    std::vector<std::pair<int, int>> edges;  // process, edge number from 1
    WireState target;
};

// A cursor over the answer's lines. Reading beyond the end throws from at(), and number() throws
// on text that does not start as an integer, so a malformed answer ends the test instead of being
// misread.
class Lines {
public:
    explicit Lines(const std::string& s) {
        std::istringstream in(s);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
    }
    const std::string& peek() const { return lines_.at(at_); }
    std::string next() { return lines_.at(at_++); }
    int number() { return std::stoi(next()); }
    bool done() const { return at_ == lines_.size(); }

private:
    std::vector<std::string> lines_;
    size_t at_ = 0;
};

WireState readWire(Lines& in) {
    WireState s;
    while (in.peek() != ".") s.locations.push_back(in.number());
    in.next();
    while (in.peek() != ".") {
        // The three reads must happen in this order, and brace initialisation guarantees it,
        // whereas function arguments would not.
        Constraint c{in.number(), in.number(), in.number()};
        EXPECT_EQ(in.next(), ".");
        s.zone.push_back(c);
    }
    in.next();
    while (in.peek() != ".") s.integers.push_back(in.number());
    in.next();
    return s;
}

// Mirrors readWire(), so a target taken from one answer can be sent back unchanged as the next
// request.
std::string writeWire(const WireState& s) {
    std::ostringstream out;
    for (int l : s.locations) out << l << "\n";
    out << ".\n";
    for (const Constraint& c : s.zone) out << c.i << "\n" << c.j << "\n" << c.encoded << "\n.\n";
    out << ".\n";
    for (int v : s.integers) out << v << "\n";
    out << ".\n";
    return out.str();
}

bool contains(const WireState& s, const Valuation& u) {
    for (const Constraint& c : s.zone) {
        const int xi = c.i == 0 ? 0 : u[size_t(c.i - 1)];
        const int xj = c.j == 0 ? 0 : u[size_t(c.j - 1)];
        const bool strict = (c.encoded & 1) != 0;
        // Taking the strict bit off before halving keeps the division exact for negative values:
        // -3 gives (-3 - 1) / 2 = -2, while -3 / 2 would be cut to -1.
        const int bound = (c.encoded - (strict ? 1 : 0)) / 2;
        if (strict ? !(xi - xj < bound) : !(xi - xj <= bound)) return false;
    }
    return true;
}

// ---- The brute force ----

struct Config {
    std::vector<int> locations;
    int v;
};

using EdgeRef = std::pair<int, int>;  // process, edge index from 0

// Evaluates the model data one integer valuation at a time, with no zones of its own.
// transitions() settles locations, channels and v; the clock conditions are left to guard(),
// reset() and invariant().
class BruteForce {
public:
    explicit BruteForce(const Model& m) : m_(m) {}

    const EdgeData& edge(EdgeRef r) const { return m_.processes[size_t(r.first)].edges[size_t(r.second)]; }

    // Every combination of edges that the discrete part allows.
    std::vector<std::vector<EdgeRef>> transitions(const Config& c) const {
        const int n = int(m_.processes.size());
        auto committedAt = [&](int p) {
            return m_.processes[size_t(p)].locations[size_t(c.locations[size_t(p)])].committed;
        };
        // One committed location anywhere means that a transition must involve a process in a
        // committed location.
        bool anyCommitted = false;
        for (int p = 0; p < n; ++p) anyCommitted = anyCommitted || committedAt(p);
        auto enabled = [&](int p, Sync kind) {
            std::vector<EdgeRef> out;
            const ProcessData& proc = m_.processes[size_t(p)];
            for (size_t e = 0; e < proc.edges.size(); ++e) {
                const EdgeData& d = proc.edges[e];
                // Enabled here means a matching location, synchronisation and value of v. Clock
                // guards are not looked at.
                if (d.source == c.locations[size_t(p)] && d.sync == kind && (d.vEquals < 0 || d.vEquals == c.v))
                    out.push_back({p, int(e)});
            }
            return out;
        };
        std::vector<std::vector<EdgeRef>> result;
        for (int p = 0; p < n; ++p)
            if (!anyCommitted || committedAt(p))
                for (EdgeRef e : enabled(p, Sync::None)) result.push_back({e});
        // Pairs a sender with a receiver in another process; if some location is committed, it is
        // enough that one of the two partners is in one.
        for (int p = 0; p < n; ++p)
            for (EdgeRef s : enabled(p, Sync::Send))
                for (int q = 0; q < n; ++q)
                    if (q != p && (!anyCommitted || committedAt(p) || committedAt(q)))
                        for (EdgeRef r : enabled(q, Sync::Receive)) result.push_back({s, r});
        // A broadcast sender is never blocked. Each other process with an enabled receiver must
        // join with exactly one such edge, and this choice needs no clock values because receivers
        // have no clock guards.
        for (int p = 0; p < n; ++p) {
            for (EdgeRef s : enabled(p, Sync::BroadcastSend)) {
                std::vector<std::vector<EdgeRef>> groups;
                bool involved = committedAt(p);
                for (int q = 0; q < n; ++q) {
                    if (q == p) continue;
                    std::vector<EdgeRef> g = enabled(q, Sync::BroadcastReceive);
                    // A process without a receiver is left out, since combining with an empty
                    // group would erase all combinations.
                    if (g.empty()) continue;
                    involved = involved || committedAt(q);
                    groups.push_back(g);
                }
                if (anyCommitted && !involved) continue;
                // Starts with the sender alone and multiplies by each group: two groups of two
                // receivers give four transitions. The sender stays first and the receivers follow
                // in process order, the sequence that check() expects on the wire.
                std::vector<std::vector<EdgeRef>> combos{{s}};
                for (const auto& g : groups) {
                    std::vector<std::vector<EdgeRef>> next;
                    for (const auto& partial : combos)
                        for (EdgeRef r : g) {
                            next.push_back(partial);
                            next.back().push_back(r);
                        }
                    combos = next;
                }
                for (auto& t : combos) result.push_back(t);
            }
        }
        return result;
    }

    // Assignments take effect in edge order, so the later one wins: if the sender sets v to 1 and
    // the receiver sets it to 2, the result is 2.
    Config apply(const Config& c, const std::vector<EdgeRef>& t) const {
        Config next = c;
        for (EdgeRef r : t) {
            next.locations[size_t(r.first)] = edge(r).target;
            if (edge(r).vAssign >= 0) next.v = edge(r).vAssign;
        }
        return next;
    }

    bool guard(const std::vector<EdgeRef>& t, const Valuation& u) const {
        for (EdgeRef r : t)
            for (const ClockAtom& a : edge(r).clockGuard)
                if (!holds(a, u)) return false;
        return true;
    }

    // Works on its own copy of the valuation, so callers keep the point before the update. All
    // resets write 0, so their order does not matter.
    Valuation reset(const std::vector<EdgeRef>& t, Valuation u) const {
        for (EdgeRef r : t)
            for (int c : edge(r).resets) u[size_t(c)] = 0;
        return u;
    }

    bool invariant(const Config& c, const Valuation& u) const {
        for (size_t p = 0; p < m_.processes.size(); ++p) {
            const LocationData& loc = m_.processes[p].locations[size_t(c.locations[p])];
            if (loc.invariantClock >= 0 && u[size_t(loc.invariantClock)] > loc.invariantBound) return false;
        }
        return true;
    }

    // A single committed or urgent location in any process stops time for all of them.
    bool mayDelay(const Config& c) const {
        for (size_t p = 0; p < m_.processes.size(); ++p) {
            const LocationData& loc = m_.processes[p].locations[size_t(c.locations[p])];
            if (loc.committed || loc.urgent) return false;
        }
        return true;
    }

    // Whether u, now or after waiting inside the state, can take t into a
    // target that satisfies its invariants.
    bool canTake(const Config& c, const WireState& s, const std::vector<EdgeRef>& t, const Valuation& u) const {
        const Config next = apply(c, t);
        // Guards have lower bounds of at most 5 on a clock, and waiting leaves differences
        // unchanged, so this range is more than long enough to find a firing moment.
        const int waits = mayDelay(c) ? kWide : 0;
        for (int d = 0; d <= waits; ++d) {
            const Valuation w{u[0] + d, u[1] + d};
            // The waited point must still lie in the state. A zone is convex, so when both ends
            // are inside, the points between them are too.
            if (contains(s, w) && guard(t, w) && invariant(next, reset(t, w))) return true;
        }
        return false;
    }

private:
    const Model& m_;
};

template <class F>
void forGrid(int limit, F f) {
    for (int a = 0; a <= limit; ++a)
        for (int b = 0; b <= limit; ++b) f(Valuation{a, b});
}

// Numbers edges from 1 as the wire does, so a failure message can be compared directly with the
// server's answer.
std::string describe(const std::vector<EdgeRef>& t) {
    std::string s;
    for (EdgeRef r : t) s += " " + std::to_string(r.first) + ":" + std::to_string(r.second + 1);
    return s;
}

// Checks one answer of "getTransitions" for the state s; answers the targets.
std::vector<WireState> check(const BruteForce& brute, const WireState& s, const std::string& answer,
                             const std::string& where) {
    Lines in(answer);
    EXPECT_EQ(in.next(), "ok") << where;
    std::vector<WireTransition> transitions;
    std::vector<WireState> pieces;
    // A record starts with a location number, as there are at least two processes, so a "." here
    // can only be the end of the list.
    while (in.peek() != ".") {
        WireTransition t;
        t.source = readWire(in);
        const int n = in.number();
        for (int k = 0; k < n; ++k) {
            const std::string line = in.next();
            const size_t blank = line.find(' ');
            t.edges.push_back({std::stoi(line.substr(0, blank)), std::stoi(line.substr(blank + 1))});
        }
        EXPECT_EQ(in.next(), ".") << where;
        // A record without edges is a deadlock piece and has no target state after it; reading one
        // would consume the next record.
        if (n == 0) {
            pieces.push_back(t.source);
        } else {
            t.target = readWire(in);
            transitions.push_back(t);
        }
    }
    in.next();
    EXPECT_TRUE(in.done()) << where;

    const Config config{s.locations, s.integers.at(0)};
    const auto expected = brute.transitions(config);
    // The lookup by edges further down finds only the first match, so a repeated transition has to
    // be caught here.
    std::set<std::vector<std::pair<int, int>>> seen;
    for (const WireTransition& t : transitions) {
        EXPECT_TRUE(seen.insert(t.edges).second) << where << ": transition written twice";
        EXPECT_EQ(t.source.locations, s.locations) << where;
        EXPECT_EQ(t.source.integers, s.integers) << where;
    }

    std::vector<WireState> targets;
    for (const auto& edges : expected) {
        std::vector<std::pair<int, int>> wire;
        // Shifts the edge index to the wire's numbering, so edge 0 of process 1 becomes the pair
        // 1, 1. The comparison is sensitive to the order of the edges.
        for (EdgeRef r : edges) wire.push_back({r.first, r.second + 1});
        const std::string name = where + ", transition" + describe(edges);
        const Config next = brute.apply(config, edges);

        // Sources: the state's valuations that pass the guards. Targets: the
        // valuations reached from them, updates applied, invariants held, time
        // passed where the target lets it.
        std::set<Valuation> source, target;
        for (int a = 0; a <= kWide; ++a)
            for (int b = 0; b <= kWide; ++b) {
                const Valuation u{a, b};
                if (!contains(s, u) || !brute.guard(edges, u)) continue;
                // The point counts as a source as soon as the guards pass, even if the target's
                // invariant then refuses it.
                if (a <= kGrid && b <= kGrid) source.insert(u);
                const Valuation r = brute.reset(edges, u);
                const int waits = brute.mayDelay(next) ? kWide : 0;
                for (int d = 0; d <= waits; ++d) {
                    const Valuation w{r[0] + d, r[1] + d};
                    // Invariants are upper bounds, so once one fails, further waiting cannot
                    // repair it. A failure at d = 0 means that this source reaches nothing.
                    if (!brute.invariant(next, w)) break;
                    if (w[0] <= kGrid && w[1] <= kGrid) target.insert(w);
                }
            }

        auto found = std::find_if(transitions.begin(), transitions.end(),
                                  [&](const WireTransition& t) { return t.edges == wire; });
        // A transition that leads nowhere must be absent from the answer, so finding it is the
        // error here.
        if (target.empty()) {
            EXPECT_TRUE(found == transitions.end()) << name << ": written although nothing is reached";
            continue;
        }
        if (found == transitions.end()) {
            ADD_FAILURE() << name << ": missing";
            continue;
        }
        // Membership must agree in both directions, so a zone that is too large fails just as one
        // that is too small does.
        forGrid(kGrid, [&](const Valuation& u) {
            EXPECT_EQ(contains(found->source, u), source.count(u) == 1)
                << name << ": source at (" << u[0] << ", " << u[1] << ")";
            EXPECT_EQ(contains(found->target, u), target.count(u) == 1)
                << name << ": target at (" << u[0] << ", " << u[1] << ")";
        });
        EXPECT_EQ(found->target.locations, next.locations) << name;
        EXPECT_EQ(found->target.integers, std::vector<int>{next.v}) << name;
        targets.push_back(found->target);
    }
    // Each expected transition that was found adds one target, so a larger number on the server's
    // side means it wrote one the model rules out or reaches nothing with.
    EXPECT_EQ(targets.size(), transitions.size()) << where << ": a transition the model does not allow";

    // Deadlock pieces: exactly the valuations that can take no transition,
    // neither now nor after waiting.
    forGrid(kGrid, [&](const Valuation& u) {
        if (!contains(s, u)) {
            for (const WireState& piece : pieces)
                EXPECT_FALSE(contains(piece, u)) << where << ": piece outside the state";
            return;
        }
        bool live = false;
        for (const auto& edges : expected) live = live || brute.canTake(config, s, edges, u);
        int inPieces = 0;
        for (const WireState& piece : pieces) {
            EXPECT_EQ(piece.locations, s.locations) << where;
            // Pieces may overlap, so what matters is whether the point lies in at least one, not
            // in how many.
            inPieces += contains(piece, u);
        }
        EXPECT_EQ(inPieces > 0, !live) << where << ": deadlock at (" << u[0] << ", " << u[1] << ")";
    });
    return targets;
}

// Keeps one server with a loaded model and sends requests straight to the handlers. No command
// loop runs, so answers carry no greeting and exceptions reach the test.
class Session {
public:
    explicit Session(const std::string& xml) : server_(in_, out_) {
        server_.currentModel = std::make_shared<TRELVO::TimedAutomataSystem>();
        TRELVO::ErrorCollector errors;
        TRELVO::loadXmlModel(xml, errors, *server_.currentModel, true);
        ok_ = !errors.hasErrors();
    }
    // Gives up the checker while the model and the streams still exist, before the members are
    // destroyed.
    ~Session() { server_.resetChecker(); }
    bool ok() const { return ok_; }

    std::string ask(void (*handler)(Server&), const std::string& request) {
        in_.str(request);
        // The previous request may have left the end-of-file flag set, and replacing the text does
        // not clear it; without this the next read would fail.
        in_.clear();
        // Empties the output, so that the returned text is the answer to this request alone.
        out_.str("");
        handler(server_);
        return out_.str();
    }

private:
    // Members are built in declaration order and destroyed in reverse, so the streams must stay
    // above the server that is constructed on them.
    std::istringstream in_;
    std::ostringstream out_;
    Server server_;
    bool ok_;
};

}  // namespace

TEST(SimulationDifferential, TransitionsAndDeadlocksMatchBruteForceOnRandomModels) {
    // The fixed seed makes a failing model come up again on the next run with the same standard
    // library; the distributions may draw differently in another one.
    std::mt19937 rng(20261215);
    int checkedStates = 0;
    for (int model = 0; model < 40; ++model) {
        const Model m = randomModel(rng);
        const std::string xml = toXml(m);
        Session session(xml);
        ASSERT_TRUE(session.ok()) << xml;
        BruteForce brute(m);

        Lines initial(session.ask(handleGetInitialState, ""));
        ASSERT_EQ(initial.next(), "ok");
        if (initial.peek() == ".") continue;  // the initial invariant fails at time 0
        WireState state = readWire(initial);
        // Walks up to six steps through the server's own targets, so later requests contain zones
        // shaped by earlier resets, guards and delays.
        for (int step = 0; step < 6; ++step) {
            const std::string where = "model " + std::to_string(model) + " step " + std::to_string(step) + "\n" + xml;
            const std::string answer = session.ask(handleGetTransitions, writeWire(state));
            const std::vector<WireState> targets = check(brute, state, answer, where);
            ++checkedStates;
            // After a failure the next state could itself be wrong, so the walk stops. The test
            // for no targets also protects the draw below, whose upper limit is size() - 1.
            if (::testing::Test::HasFailure() || targets.empty()) break;
            state = targets[std::uniform_int_distribution<size_t>(0, targets.size() - 1)(rng)];
        }
        if (::testing::Test::HasFailure()) break;
    }
    // Forty models with one state each would give exactly 40, so passing requires at least one
    // walk to get beyond its first state.
    EXPECT_GT(checkedStates, 40);
}
