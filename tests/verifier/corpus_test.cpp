// Agreement with an independent checker: random networks with E<> queries
// and the verdicts it computed, asked under the default options and depth
// first. Every disagreement is reported with its model and query.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "verify_support.h"

namespace {

struct Expected {
    std::string query;
    bool holds;
};

// A file that cannot be opened yields an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Corpus, VerdictsAgreeWithAnIndependentChecker) {
    const std::filesystem::path dir = ZELTRA_CORPUS_DIR;
    std::ifstream table(dir / "verdicts.tsv");
    // Without the table the test is skipped and does not fail.
    if (!table) GTEST_SKIP() << "no corpus at " << dir;
    std::map<std::string, std::vector<Expected>> byModel;
    std::string line;
    int queries = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        // The first and last tabs delimit the query, as in "m, tab, E<> P.a, tab, T". A line with
        // a single tab has a == b and fails the check below.
        const size_t a = line.find('\t'), b = line.rfind('\t');
        ASSERT_TRUE(a != std::string::npos && b > a) << line;
        // Only an exact "T" counts as holding. Grouping by model lets each file be loaded once.
        byModel[line.substr(0, a)].push_back({line.substr(a + 1, b - a - 1), line.substr(b + 1) == "T"});
        ++queries;
    }
    // An empty table would otherwise pass without testing anything.
    ASSERT_GT(queries, 0);

    for (const auto& [file, expected] : byModel) {
        LoadedModel model(readFile(dir / file));
        if (model.errors.hasErrors()) continue;  // reported by LoadedModel
        for (int order : {0, 1}) {
            CheckerOptions options;
            options.order = order;
            // One checker answers the model's queries in turn, so a verdict must not depend on the
            // queries before it.
            base::Ref<ModelChecker> checker(new ModelChecker(&model.system, options));
            for (const Expected& e : expected) {
                TestJob job(*checker, readQuery(model.system, e.query));
                checker->verify(&job);
                const int want = e.holds ? AbstractJob::SATISFIED : AbstractJob::NOT_SATISFIED;
                EXPECT_EQ(job.status(), want) << file << ": " << e.query << " (order " << order << ")";
            }
        }
    }
}

}  // namespace
