// Random small networks with clock differences: reachability covered by
// simulation over unwidened zones agrees with the search that splits zones
// at every difference, on every discrete part and on properties over clocks
// and their differences, and its traces replay as runs of the model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "verifier/replay.h"
#include "verify_support.h"

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    int pick(int n) { return int(random_() % unsigned(n)); }
    std::string number(int n) { return std::to_string(pick(n)); }

    std::string clockAtom(bool difference = false) {
        static const char* const OPS[] = {" < ", " <= ", " > ", " >= ", " == "};
        const std::string x = cat("x", number(2));
        if (!difference && pick(2) == 0) return cat(x, OPS[pick(5)], number(7));
        const std::string y = x == "x0" ? "x1" : "x0";
        return cat(x, " - ", y, OPS[pick(5)], std::to_string(pick(9) - 4));
    }

    // Two processes sharing clocks x0, x1 and a bounded integer, each a ring
    // of four locations with a few shortcuts: guards and invariants compare
    // clocks with constants and with each other, and either process resets
    // either clock, so that constants and differences matter locations
    // before they are read, across the other process's resets.
    std::string network() {
        std::string text = "clock x0, x1; int[0,3] v; chan c;\n";
        for (int p = 0; p < 2; ++p) {
            text += cat("process P", std::to_string(p), "() {\nstate ");
            for (int l = 0; l < 4; ++l) {
                text += cat(l > 0 ? ", " : "", "l", std::to_string(l));
                if (pick(2) == 0) text += cat(" { x", number(2), " <= ", std::to_string(2 + pick(5)), " }");
            }
            text += ";\ninit l0;\ntrans ";
            const int shortcuts = pick(3);
            for (int e = 0; e < 4 + shortcuts; ++e) {
                const int from = e < 4 ? e : pick(4), to = e < 4 ? (e + 1) % 4 : pick(4);
                text += cat(e > 0 ? ",\n      " : "", "l", std::to_string(from), " -> l", std::to_string(to), " { ");
                // The first edge compares the clocks, so that every network has a difference.
                switch (e == 0 ? 0 : pick(4)) {
                    case 0: text += cat("guard ", clockAtom(e == 0), "; "); break;
                    case 1: text += cat("guard ", clockAtom(), " && ", clockAtom(), "; "); break;
                    case 2: text += cat("guard v == ", number(4), "; "); break;
                    default: break;
                }
                if (pick(6) == 0) text += p == 0 ? "sync c!; " : "sync c?; ";
                switch (pick(5)) {
                    case 0: text += cat("assign x", number(2), " = 0; "); break;
                    case 1: text += "assign v = (v + 1) % 4; "; break;
                    case 2: text += "assign x0 = 0, x1 = 0; "; break;
                    default: break;
                }
                text += "}";
            }
            text += ";\n}\n";
        }
        return cat(text, "system P0, P1;\n");
    }

private:
    std::mt19937 random_;
};

// Whether each property is reachable, by a checker with these options (one
// checker may live at a time); every witness must replay.
std::vector<bool> reachable(LoadedModel& model, const std::vector<std::string>& properties, int normalisation,
                            int representation) {
    CheckerOptions options;
    options.trace = 1;
    options.normalisation = normalisation;
    options.representation = representation;
    base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
    std::vector<bool> answers;
    for (const std::string& property : properties) {
        TestJob job(*checker, readQuery(model.system, cat("E<> ", property)));
        checker->verify(&job);
        EXPECT_TRUE(job.status() == AbstractJob::SATISFIED || job.status() == AbstractJob::NOT_SATISFIED) << property;
        if (job.prefix) {
            EXPECT_TRUE(replay(checker->configuration(), checker->startState(), *job.prefix))
                << "not a run of the model: " << property;
        }
        answers.push_back(job.status() == AbstractJob::SATISFIED);
    }
    if (normalisation == 0) {
        EXPECT_STREQ(checker->extrapolation(),
                     "none; covered by simulation under lower/upper bounds per location and clock differences");
    }
    return answers;
}

TEST(DifferencesDifferential, SimulationAgreesWithSplitting) {
    Generator generate(20261218);
    int reached = 0, unreached = 0;
    for (int n = 0; n < 40; ++n) {
        const std::string text = generate.network();
        LoadedModel model(text);
        // Every discrete part, then clocks and their differences in some.
        std::vector<std::string> properties;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int v = 0; v < 4; ++v)
                    properties.push_back(
                        cat("P0.l", std::to_string(a), " && P1.l", std::to_string(b), " && v == ", std::to_string(v)));
        for (int k = 0; k < 8; ++k)
            properties.push_back(cat("P", generate.number(2), ".l", generate.number(4), " && ",
                                     generate.clockAtom(true), " && ", generate.clockAtom()));
        const std::vector<bool> expected = reachable(model, properties, 1, 0);
        const std::vector<bool> simulated = reachable(model, properties, 0, n % 2);
        for (size_t k = 0; k < properties.size(); ++k) {
            EXPECT_EQ(simulated[k], expected[k]) << text << "E<> " << properties[k];
            (expected[k] ? reached : unreached) += 1;
        }
    }
    EXPECT_GT(reached, 100);
    EXPECT_GT(unreached, 100);
}

// A zone that a wrong covering would drop: at l0 the zone reached through a
// (x = y >= 1) must not be covered by the one reached directly (x - y >= 1),
// since only it meets l1's guard, which l0 does not read itself; the
// difference at l2 puts the model on the simulation path.
TEST(DifferencesDifferential, ConstantsOfLaterGuardsKeepZonesApart) {
    LoadedModel model(
        "clock x, y;\n"
        "process P() {\n"
        "state s, a, l0 { x <= 5 }, l1, l2;\n"
        "init s;\n"
        "trans s -> l0 { guard y >= 1; assign y = 0; },\n"
        "      s -> a { },\n"
        "      a -> l0 { guard x >= 1; },\n"
        "      l0 -> l1 { },\n"
        "      l1 -> l2 { guard x <= 1 && y >= 1; },\n"
        "      l2 -> l2 { guard x - y > 3; };\n"
        "}\n"
        "system P;\n");
    for (int representation : {0, 1})
        EXPECT_EQ(reachable(model, {"P.l2", "P.l2 && x - y == 0", "P.l1 && x - y > 1"}, 0, representation),
                  (std::vector<bool>{true, true, true}));
}

}  // namespace
