// Asks every query of the shared corpus through the model-check command and
// compares the verdicts: those of reachability/ with the ones an independent
// checker computed, those of liveness/ (deadlock, A<>, E[] and leads-to on
// the same models) with the ones of the exact searches when they were
// written. Any disagreement is a wrong verdict of ours; a model whose queries
// are not all answered within CORPUS_LIMIT seconds (1200) fails too. The
// limit is generous because depth-first order can be slow where breadth
// first is quick: on s1609.xml (six clocks, diagonal guards) it replaces
// stored zones by larger ones millions of times. CORPUS_FILTER, when set,
// keeps the models whose file name contains it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
    std::string upload(const std::string& xml, int order, int64_t proofBudget) {
        server_.options.checker.order = order;
        server_.options.proofBudget = proofBudget;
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

struct Run {
    const char* table;  // the folder of verdicts.tsv under the corpus
    int order;
    // 1: every liveness search tries the breadth-first proof first, which
    // the corpus' small models otherwise rarely reach.
    int64_t proofBudget = ModelChecker::DEFAULT_PROOF_BUDGET;
};

class Corpus : public testing::TestWithParam<Run> {};

// Answers of one model's queries, one line each; asked in a child process so
// that a search which does not end within the limit is reported and the run
// goes on with the next model.
std::vector<std::string> askInChild(const std::string& xml, const std::vector<Query>& queries, const Run& run,
                                    int limitSeconds, bool* timedOut) {
    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Session session;
        const bool uploaded = session.upload(xml, run.order, run.proofBudget).empty();
        std::string answers;
        for (const Query& q : queries) {
            std::string got = uploaded ? session.check(q.text) : "upload refused";
            for (char& c : got)
                if (c == '\n') c = ' ';
            answers += got + "\n";
            (void)!write(fds[1], answers.data(), answers.size());
            answers.clear();
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    *timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) == 0) {
            *timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_P(Corpus, VerdictsAgree) {
    const std::filesystem::path dir = std::filesystem::path(ZELTRA_CORPUS_DIR) / GetParam().table;
    if (!std::filesystem::exists(dir / "verdicts.tsv")) GTEST_SKIP() << "no corpus at " << dir;
    const int limit = getenv("CORPUS_LIMIT") != nullptr ? atoi(getenv("CORPUS_LIMIT")) : 1200;
    const std::string filter = getenv("CORPUS_FILTER") != nullptr ? getenv("CORPUS_FILTER") : "";
    int asked = 0;
    for (const auto& [file, queries] : readVerdicts(dir)) {
        if (file.find(filter) == std::string::npos) continue;
        bool timedOut = false;
        const std::vector<std::string> answers = askInChild(readFile(dir / file), queries, GetParam(), limit, &timedOut);
        for (size_t i = 0; i < queries.size(); ++i) {
            if (i >= answers.size()) {
                ADD_FAILURE() << file << ": " << queries[i].text
                              << (timedOut ? ": not answered within the time limit" : ": no answer");
                continue;
            }
            ++asked;
            EXPECT_EQ(answers[i], std::string(1, queries[i].verdict)) << file << ": " << queries[i].text;
        }
    }
    EXPECT_GT(asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, Corpus,
                         testing::Values(Run{"reachability", 0}, Run{"reachability", 1}, Run{"liveness", 0},
                                         Run{"liveness", 1}, Run{"liveness", 0, 1}),
                         [](const testing::TestParamInfo<Run>& info) {
                             return std::string(info.param.table) +
                                    (info.param.order == 0 ? "BreadthFirst" : "DepthFirst") +
                                    (info.param.proofBudget == 1 ? "ProofFirst" : "");
                         });

}  // namespace
