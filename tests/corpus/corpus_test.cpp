// Asks every E<> query of the shared corpus through the model-check command
// and compares the verdict with the one an independent checker computed.
// Any disagreement is a wrong verdict of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/commands.h"
#include "server/server.h"

namespace {

struct Query {
    std::string text;
    char verdict;
};

// File name -> its queries, in the order of verdicts.tsv.
std::map<std::string, std::vector<Query>> readVerdicts(const std::filesystem::path& dir) {
    std::map<std::string, std::vector<Query>> byFile;
    std::ifstream tsv(dir / "verdicts.tsv");
    std::string line;
    while (std::getline(tsv, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        const size_t a = line.find('\t');
        const size_t b = line.rfind('\t');
        if (a == std::string::npos || b == a || b + 1 >= line.size()) continue;
        byFile[line.substr(0, a)].push_back({line.substr(a + 1, b - a - 1), line[b + 1]});
    }
    return byFile;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One server per model, driven command by command through its handlers.
class Session {
public:
    Session() : server_(in_, out_) {}

    // Answers "" on success, else what went wrong.
    std::string upload(const std::string& xml, int order) {
        server_.options.checker.order = order;
        std::string answer = run(server::handleNewXmlSystem, xml + "\n.\n");
        if (answer.find("\n1\n") == std::string::npos) return "upload refused:\n" + answer;
        return "";
    }

    // The verdict letter, or the whole answer when there is none.
    std::string check(const std::string& query) {
        std::string answer = run(server::handleModelCheck, query + "\n.\n");
        if (answer.rfind("ok\n", 0) == 0 && answer.size() > 4 && answer[4] == '\n') return answer.substr(3, 1);
        return answer;
    }

private:
    std::string run(void (*handler)(server::Server&), const std::string& request) {
        in_.clear();
        in_.str(request);
        out_.str("");
        try {
            handler(server_);
        } catch (const std::exception& e) {
            return out_.str() + "exception: " + e.what();
        }
        return out_.str();
    }

    std::istringstream in_;
    std::ostringstream out_;
    server::Server server_;
};

class Corpus : public testing::TestWithParam<int> {};

TEST_P(Corpus, VerdictsAgreeWithTheIndependentChecker) {
    const std::filesystem::path dir = ZELTRA_CORPUS_DIR;
    if (!std::filesystem::exists(dir / "verdicts.tsv")) GTEST_SKIP() << "no corpus at " << dir;
    const int order = GetParam();
    int asked = 0;
    for (const auto& [file, queries] : readVerdicts(dir)) {
        Session session;
        const std::string refused = session.upload(readFile(dir / file), order);
        if (!refused.empty()) {
            ADD_FAILURE() << file << ": " << refused;
            continue;
        }
        for (const Query& q : queries) {
            const std::string got = session.check(q.text);
            ++asked;
            EXPECT_EQ(got, std::string(1, q.verdict)) << file << ": " << q.text;
        }
    }
    EXPECT_GT(asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, Corpus, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("BreadthFirst") : std::string("DepthFirst");
                         });

}  // namespace
