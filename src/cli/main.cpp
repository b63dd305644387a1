// zeltra-verify: loads a model, verifies queries and reports verdicts, for
// scripts and continuous integration. Exit status 0 when every query holds,
// 1 when one does not or is undecided, 2 on a model, query or usage error.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "cli/progress.h"
#include "cli/queries.h"
#include "cli/report.h"
#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "verifier/checker_options.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"
#include "verifier/property_job.h"

namespace {

constexpr int kAllHold = 0;
constexpr int kSomeFail = 1;
constexpr int kError = 2;

struct Settings {
    std::string model;
    std::string queryFile;
    std::vector<std::string> queries;
    CheckerOptions options;
    bool json = false;
    bool quiet = false;
};

// MODEL:PATH:LINE:COLUMN: KIND: MESSAGE, leaving out what is unknown.
void report(const std::string& origin, const TRELVO::error_t& e, int lineOffset, const char* kind) {
    std::string where = origin;
    if (!e.xpath.empty()) {
        where += ':';
        where += e.xpath;
    }
    if (e.position.first_line >= 0) {
        where += ':';
        where += std::to_string(e.position.first_line + lineOffset);
        if (e.position.first_column >= 0) {
            where += ':';
            where += std::to_string(e.position.first_column);
        }
    }
    std::cerr << where << ": " << kind << ": " << e.message << '\n';
}

void reportModelProblems(const std::string& fileName, const TRELVO::ErrorCollector& errors) {
    for (const TRELVO::error_t& e : errors.getErrors()) report(fileName, e, 0, "error");
    for (const TRELVO::error_t& e : errors.getWarnings()) report(fileName, e, 0, "warning");
}

// The line of the query where e starts and a caret under its column.
void showQuerySpot(const cli::Query& query, const TRELVO::error_t& e) {
    if (e.position.first_line < 1 || e.position.first_column < 1) return;
    std::istringstream lines(query.text);
    std::string line;
    for (int n = 0; n < e.position.first_line; ++n)
        if (!std::getline(lines, line)) return;
    if (std::size_t(e.position.first_column) > line.size() + 1) return;
    std::cerr << "    " << line << '\n'
              << "    " << std::string(std::size_t(e.position.first_column - 1), ' ') << "^\n";
}

struct Parsed {
    const cli::Query* query;
    PropertyRecord record;
};

// Every query parsed before any search, so that a mistake in the last one
// costs no waiting; false when one has errors.
bool parseQueries(ModelChecker& checker, const std::vector<cli::Query>& queries, std::vector<Parsed>& parsed) {
    bool ok = true;
    for (const cli::Query& query : queries) {
        base::Ref<PropertyBuilder> builder = checker.propertyBuilder();
        builder->parse(query.text);
        if (builder->hasErrors()) {
            for (const TRELVO::error_t& e : builder->errorList()) report(query.origin, e, query.lineOffset, "error");
            showQuerySpot(query, builder->errorList().front());
            ok = false;
        } else if (builder->properties().size() != 1) {
            const char* what = builder->properties().empty() ? "no property" : "more than one property";
            std::cerr << query.origin << ": error: " << what << " in the query\n";
            ok = false;
        } else {
            parsed.push_back({&query, builder->properties().front()});
        }
    }
    return ok;
}

// The query as one line: a formula of the model document may span several.
std::string oneLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !line.empty();
            continue;
        }
        if (blank) line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

int verifyAll(const Settings& settings, ModelChecker& checker, const std::vector<Parsed>& parsed) {
    const bool showProgress = settings.options.progress != 0;
    int result = kAllHold;
    for (const Parsed& p : parsed) {
        const std::string text = oneLine(p.query->text);
        base::Ref<cli::CountingJob> job(new cli::CountingJob(checker.compiledSystem(), p.record));
        cli::Outcome outcome;
        outcome.query = text;
        ReplayedTrace run;
        try {
            const auto start = std::chrono::steady_clock::now();
            {
                std::optional<cli::ProgressMeter> meter;
                if (showProgress) meter.emplace(*job);
                checker.verify(job.get());
            }
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            outcome.status = job->status();
            outcome.stored = job->stored();
            outcome.explored = job->explored();
            outcome.peakMemoryKiB = cli::peakResidentKiB();
            if (job->prefix()) {
                run = replayTrace(checker, *job, nullptr);
                outcome.trace = &run;
            }
        } catch (const std::exception& e) {
            std::cerr << p.query->origin << ": error: " << e.what() << '\n';
            if (settings.json) cli::writeJsonError(std::cout, text, e.what());
            std::cout.flush();
            result = kError;
            continue;
        }
        if (settings.json)
            cli::writeJson(std::cout, outcome, *checker.compiledSystem());
        else
            cli::writeReadable(std::cout, outcome, *checker.compiledSystem());
        std::cout.flush();
        if (outcome.status != AbstractJob::SATISFIED && result == kAllHold) result = kSomeFail;
    }
    return result;
}

int run(const Settings& settings) {
    std::string reason;
    const std::optional<std::string> document = cli::readFile(settings.model, reason);
    if (!document) {
        std::cerr << settings.model << ": error: cannot read: " << reason << '\n';
        return kError;
    }

    std::vector<cli::Query> queries;
    if (!settings.queries.empty()) {
        queries = cli::commandLineQueries(settings.queries);
    }
    if (!settings.queryFile.empty()) {
        const std::optional<std::string> text = cli::readFile(settings.queryFile, reason);
        if (!text) {
            std::cerr << settings.queryFile << ": error: cannot read: " << reason << '\n';
            return kError;
        }
        std::vector<cli::Query> more = cli::queryLines(*text, settings.queryFile);
        queries.insert(queries.end(), more.begin(), more.end());
    }

    TRELVO::TimedAutomataSystem model;
    TRELVO::ErrorCollector errors;
    TRELVO::loadXmlModel(*document, errors, model, true);
    reportModelProblems(settings.model, errors);
    if (errors.hasErrors()) return kError;

    if (settings.queries.empty() && settings.queryFile.empty()) {
        queries = cli::embeddedQueries(*document, settings.model);
        if (queries.empty()) {
            std::cerr << settings.model
                      << ": error: no queries: give -q TEXT, a file of queries, or a queries element in the model\n";
            return kError;
        }
    }
    // A file of comments only checks nothing, which a script should hear of.
    if (queries.empty()) {
        std::cerr << settings.queryFile << ": error: no queries in the file\n";
        return kError;
    }

    base::Ref<ModelChecker> checker(new ModelChecker(&model, settings.options));
    std::vector<Parsed> parsed;
    if (!parseQueries(*checker, queries, parsed)) return kError;
    return verifyAll(settings, *checker, parsed);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app{"Verifies the queries of a timed-automata model.", "zeltra-verify"};
    app.add_option("MODEL.xml", settings.model, "the model document")->required();
    app.add_option("QUERIES", settings.queryFile,
                   "a file of queries, one per line; blank lines and lines starting with // are skipped");
    // One text per -q, so that the file names after it stay positional.
    app.add_option("-q,--query", settings.queries,
                   "a query to verify (repeatable); with neither this nor QUERIES, the queries element of the "
                   "model is used")
        ->allow_extra_args(false);
    // Choices by name, as the client's option dialog offers them; the
    // numbers of "setOptions" are accepted too.
    const auto choice = [&app](const char* name, int32_t& target, std::map<std::string, int32_t> values,
                               const char* initial, const char* help) {
        std::string names;
        for (const auto& entry : values) {
            if (!names.empty()) names += '|';
            names += entry.first;
        }
        app.add_option(name, target, help)
            ->transform(CLI::CheckedTransformer(std::move(values)).description(""))
            ->type_name(names)
            ->default_str(initial);
    };
    choice("--order", settings.options.order, {{"bfs", 0}, {"dfs", 1}, {"random", 2}}, "bfs", "search order");
    choice("--representation", settings.options.representation,
           {{"dbm", 0}, {"compact", 1}, {"under", 2}, {"over", 3}}, "compact",
           "state representation: zones as matrices, compactly stored, or an under- or over-approximation");
    choice("--reduction", settings.options.reduction, {{"none", 0}, {"conservative", 1}, {"aggressive", 2}},
           "conservative", "state-space reduction");
    choice("--trace", settings.options.trace, {{"none", 0}, {"some", 1}, {"shortest", 2}, {"fastest", 3}}, "none",
           "diagnostic trace to show with a verdict that has one");
    bool reuse = false;
    app.add_flag("--reuse", reuse, "continue the previous search of the same kind where possible");
    app.add_flag("--json", settings.json, "one JSON object per query and line");
    app.add_flag("--quiet", settings.quiet, "no progress on standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end well; every usage error is an error of the call.
        return app.exit(e) == 0 ? kAllHold : kError;
    }
    settings.options.reuse = reuse ? 1 : 0;
    // The search reports its transitions only to a meter that shows them.
    settings.options.progress = !settings.quiet && isatty(STDERR_FILENO) == 1 ? 1 : 0;
    try {
        return run(settings);
    } catch (const std::exception& e) {
        std::cerr << settings.model << ": error: " << e.what() << '\n';
        return kError;
    }
}
