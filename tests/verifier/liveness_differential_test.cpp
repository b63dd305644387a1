// Random small networks: the liveness and leads-to verdicts of verify agree
// with their duals (A<> p with not E[] not p, A[] p with not E<> not p),
// leads-to a property that always holds never fails, and every reported
// counterexample replays as a real run whose loop returns to its start.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "state/region.h"
#include "verifier/replay.h"
#include "verify_support.h"

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    int pick(int n) { return int(random_() % unsigned(n)); }

    // Two processes of two or three locations over clocks x0, x1, a bounded
    // integer v and a binary channel; invariants, guards, resets, committed
    // and urgent locations drawn at random.
    std::string network() {
        std::string text = "clock x0, x1; int[0,3] v; chan c;\n";
        for (int p = 0; p < 2; ++p) {
            const std::string x = cat("x", std::to_string(p));
            const int locations = 2 + pick(2);
            text += cat("process P", std::to_string(p), "() {\nstate ");
            for (int l = 0; l < locations; ++l) {
                if (l > 0) text += ", ";
                text += cat("l", std::to_string(l));
                if (pick(3) == 0) text += cat(" { ", x, " <= ", std::to_string(1 + pick(4)), " }");
            }
            text += ";\n";
            if (pick(6) == 0) text += cat("commit l", std::to_string(1 + pick(locations - 1)), ";\n");
            else if (pick(6) == 0) text += cat("urgent l", std::to_string(1 + pick(locations - 1)), ";\n");
            text += "init l0;\ntrans ";
            const int edges = 2 + pick(3);
            for (int e = 0; e < edges; ++e) {
                if (e > 0) text += ",\n      ";
                text += cat("l", std::to_string(pick(locations)), " -> l", std::to_string(pick(locations)), " { ");
                switch (pick(5)) {
                    case 0: text += cat("guard ", x, " >= ", std::to_string(pick(4)), "; "); break;
                    case 1: text += cat("guard ", x, " <= ", std::to_string(1 + pick(3)), "; "); break;
                    case 2: text += cat("guard v == ", std::to_string(pick(4)), "; "); break;
                    default: break;
                }
                if (pick(5) == 0) text += p == 0 ? "sync c!; " : "sync c?; ";
                switch (pick(4)) {
                    case 0: text += cat("assign ", x, " = 0; "); break;
                    case 1: text += "assign v = (v + 1) % 4; "; break;
                    default: break;
                }
                text += "}";
            }
            text += ";\n}\n";
        }
        return cat(text, "system P0, P1;\n");
    }

    // Two processes whose every location bounds its clock, each location
    // leading on to the next, so that runs rarely end and time is bounded
    // wherever a process must move on: the ground where the breadth-first
    // proof meets cycles of the other process, zeno or not.
    std::string boundedNetwork() {
        std::string text = "clock x0, x1; int[0,3] v; chan c;\n";
        for (int p = 0; p < 2; ++p) {
            const std::string x = cat("x", std::to_string(p));
            const int locations = 3;
            text += cat("process P", std::to_string(p), "() {\nstate ");
            for (int l = 0; l < locations; ++l)
                text += cat(l > 0 ? ", " : "", "l", std::to_string(l), " { ", x, " <= ", std::to_string(2 + pick(3)), " }");
            text += ";\ninit l0;\ntrans ";
            for (int l = 0; l < locations; ++l) {
                text += cat(l > 0 ? ",\n      " : "", "l", std::to_string(l), " -> l", std::to_string((l + 1) % locations), " { ");
                if (pick(3) != 0) text += cat("guard ", x, pick(2) == 0 ? " >= " : " > ", std::to_string(pick(2)), "; ");
                if (pick(4) == 0) text += "assign v = (v + 1) % 4; ";
                else if (pick(4) != 0) text += cat("assign ", x, " = 0; ");
                text += "}";
            }
            if (pick(2) == 0) text += cat(",\n      l", std::to_string(pick(locations)), " -> l", std::to_string(pick(locations)),
                                          " { guard v == ", std::to_string(pick(4)), "; }");
            text += ";\n}\n";
        }
        return cat(text, "system P0, P1;\n");
    }

    std::string atom() {
        const std::string p = std::to_string(pick(2));
        switch (pick(5)) {
            case 0: return cat("x", p, " <= ", std::to_string(pick(4)));
            case 1: return cat("x", p, " > ", std::to_string(pick(4)));
            case 2: return cat("v == ", std::to_string(pick(4)));
            default: return cat("P", p, ".l", std::to_string(pick(2)));
        }
    }

    std::string property() {
        switch (pick(4)) {
            case 0: {
                const std::string a = atom();
                return cat("(", a, " || ", atom(), ")");
            }
            case 1: {
                const std::string a = atom();
                return cat("(", a, " && ", atom(), ")");
            }
            case 2: return cat("!(", atom(), ")");
            default: return atom();
        }
    }

private:
    std::mt19937 random_;
};

struct Verdicts {
    explicit Verdicts(const std::string& text) : loaded(text) {
        CheckerOptions options;
        options.trace = 1;
        options.representation = 0;
        checker = new ModelChecker(&loaded.system, options);
    }

    // Holds; a counterexample or witness is checked by replaying it. A
    // liveness or leads-to query is asked twice: with the breadth-first
    // proof tried first, and by the depth-first search alone.
    bool holds(const std::string& query) {
        auto known = answers.find(query);
        if (known != answers.end()) return known->second;
        const bool path = query.find("-->") != std::string::npos || query.find("A<>") != std::string::npos ||
                          query.find("E[]") != std::string::npos;
        if (path) {
            checker->setProofBudget(1);
            const bool proved = ask(query);
            checker->setProofBudget(0);
            EXPECT_EQ(proved, ask(query)) << "the proof and the search disagree: " << query;
        }
        return answers[query] = ask(query);
    }

    bool ask(const std::string& query) {
        TestJob job(*checker, readQuery(loaded.system, query));
        checker->verify(&job);
        EXPECT_TRUE(job.status() == AbstractJob::SATISFIED || job.status() == AbstractJob::NOT_SATISFIED) << query;
        if (job.prefix) checkRun(job, query);
        return job.status() == AbstractJob::SATISFIED;
    }

    void checkRun(TestJob& job, const std::string& query) {
        base::Ref<Trace> loop = job.loop ? job.loop : base::Ref<Trace>(new NullTrace());
        base::Ref<Path> toStart = replay(checker->configuration(), checker->startState(), *job.prefix);
        base::Ref<Path> whole = replay(checker->configuration(), checker->startState(), *concat(job.prefix, loop));
        ASSERT_TRUE(toStart && whole) << "not a run of the model: " << query;
        if (loop->length() == 0) return;
        EXPECT_TRUE(whole->state->equalDiscrete(*toStart->state)) << "the loop does not return: " << query;
        GlobalState* common = whole->state->clone();
        EXPECT_TRUE(region::intersect(common->getZoneArea(), toStart->state->getZoneArea()))
            << "the loop does not return: " << query;
        common->release();
    }

    LoadedModel loaded;
    base::Ref<ModelChecker> checker;
    std::map<std::string, bool> answers;
};

TEST(LivenessDifferential, DualsAgreeOnRandomNetworks) {
    Generator generate(20261215);
    int counterexamples = 0;
    for (int n = 0; n < 20; ++n) {
        const std::string text = generate.network();
        Verdicts v(text);
        for (int k = 0; k < 2; ++k) {
            const std::string p = generate.property();
            const std::string q = generate.property();
            SCOPED_TRACE(cat(text, p, " / ", q));
            const bool eventually = v.holds(cat("A<> ", p));
            EXPECT_EQ(eventually, !v.holds(cat("E[] !(", p, ")")));
            EXPECT_EQ(v.holds(cat("A[] ", p)), !v.holds(cat("E<> !(", p, ")")));
            EXPECT_TRUE(v.holds(cat(p, " --> true")));
            EXPECT_TRUE(v.holds(cat(p, " --> ", p)));
            // q in every reachable state: then q follows every p-state.
            EXPECT_TRUE(!v.holds(cat("A[] ", q)) || v.holds(cat(p, " --> ", q)));
            // A failing leads-to needs a reachable p-state; q after every
            // state includes after the initial one.
            EXPECT_TRUE(v.holds(cat(p, " --> ", q)) || v.holds(cat("E<> ", p)));
            EXPECT_TRUE(!v.holds(cat("true --> ", q)) || v.holds(cat("A<> ", q)));
            counterexamples += !eventually;
        }
    }
    // The generator must produce both verdicts to test anything.
    EXPECT_GT(counterexamples, 5);
}

// Leads-to and A<> where runs go on for ever: the proof must agree with the
// depth-first search (holds compares them) on cycles that are real, zeno or
// not, and on those that only the covering of zones closes.
TEST(LivenessDifferential, ProofAgreesOnNetworksThatRunForEver) {
    Generator generate(20261218);
    int held = 0, failed = 0;
    for (int n = 0; n < 100; ++n) {
        const std::string text = generate.boundedNetwork();
        Verdicts v(text);
        for (int k = 0; k < 3; ++k) {
            const std::string p = cat("P", std::to_string(generate.pick(2)), ".l", std::to_string(generate.pick(2)));
            const std::string q = cat("P", std::to_string(generate.pick(2)), ".l", std::to_string(generate.pick(3)));
            SCOPED_TRACE(cat(text, p, " --> ", q));
            (v.holds(cat(p, " --> ", q)) ? held : failed) += 1;
            v.holds(cat("A<> ", q));
        }
    }
    EXPECT_GT(held, 10);
    EXPECT_GT(failed, 10);
}

}  // namespace
