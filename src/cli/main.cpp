// zeltra-verify: loads a model, verifies queries and reports verdicts, for
// scripts and continuous integration. Exit status 0 when every query holds,
// 1 when one does not or is undecided, 2 on a model, query or usage error
// (run-time errors of the model during a search included),
// 3 when a query ended without a verdict (a limit, or out of memory),
// 130 when SIGINT (Ctrl-C) stopped the run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <malloc.h>
#include <unistd.h>

#include "base/interrupt.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/queries.h"
#include "cli/report.h"
#include "cli/runtime_errors.h"
#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "runtime/compiler.h"
#include "verifier/checker_options.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"
#include "verifier/property_job.h"

namespace {

constexpr int kAllHold = 0;
constexpr int kSomeFail = 1;
constexpr int kError = 2;
constexpr int kUnknown = 3;
// As a shell reports a command that SIGINT ended.
constexpr int kInterrupted = 130;

// The version of the server built from the same sources.
constexpr char kVersion[] = "zeltra-verify 3.5.8";

struct Settings {
    std::string model;
    std::string queryFile;
    std::vector<std::string> queries;
    CheckerOptions options;
    bool json = false;
    bool quiet = false;
    bool oldSyntax = false;
    // For the random order; drawn when not given, so that runs differ.
    std::optional<long> seed;
    bool showProgress = false;
    bool allowRuntimeErrors = false;
    // Per query, and of the resident memory of the process.
    std::optional<double> timeLimit;
    std::optional<int64_t> memoryLimit;  // MiB
};

// MODEL:PATH:LINE:COLUMN, leaving out what is unknown.
std::string place(const std::string& origin, const TRELVO::error_t& e, int lineOffset) {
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
    return where;
}

// PLACE: KIND: MESSAGE
void report(const std::string& origin, const TRELVO::error_t& e, int lineOffset, const char* kind) {
    std::cerr << place(origin, e, lineOffset) << ": " << kind << ": " << cli::forPeople(e.message) << '\n';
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

// The error's position on the one line the parser saw, moved to where it
// stands in the query as written.
TRELVO::error_t inQuery(const cli::Query& query, TRELVO::error_t e) {
    if (e.position.first_line == 1 && e.position.first_column >= 1) {
        const auto [line, column] = cli::inPlace(query.text, e.position.first_column);
        e.position.first_line = line;
        e.position.first_column = column;
    }
    return e;
}

// The query as one line without comments: a formula of the model document
// may span several.
std::string oneLine(const std::string& query) {
    std::string line;
    bool blank = false;
    for (const char c : cli::asOneLine(query)) {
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

// Every query parsed before any search, so that a mistake in the last one
// costs no waiting; false when one has errors. With json, each faulty query
// also gets its object, so that a script reading only standard output
// learns why nothing was verified.
bool parseQueries(ModelChecker& checker, const std::vector<cli::Query>& queries, bool json,
                  std::vector<Parsed>& parsed) {
    bool ok = true;
    for (const cli::Query& query : queries) {
        base::Ref<PropertyBuilder> builder = checker.propertyBuilder();
        builder->parse(cli::asOneLine(query.text));
        if (builder->hasErrors()) {
            for (const TRELVO::error_t& e : builder->errorList())
                report(query.origin, inQuery(query, e), query.lineOffset, "error");
            const TRELVO::error_t first = inQuery(query, builder->errorList().front());
            showQuerySpot(query, first);
            if (json)
                cli::writeJsonError(std::cout, oneLine(query.text),
                                    place(query.origin, first, query.lineOffset) + ": " + cli::forPeople(first.message));
            ok = false;
        } else if (builder->properties().size() != 1) {
            const char* what = builder->properties().empty() ? "no property" : "more than one property";
            std::cerr << query.origin << ": error: " << what << " in the query\n";
            if (json) cli::writeJsonError(std::cout, oneLine(query.text), query.origin + ": " + what + " in the query");
            ok = false;
        } else {
            parsed.push_back({&query, builder->properties().front()});
        }
    }
    return ok;
}

// A search ended half way leaves its lists and the cached search of the
// checker in no state to be continued or read, so the next query gets a
// checker built afresh, and its properties are translated again for it.
void rebuild(const Settings& settings, TRELVO::TimedAutomataSystem& model, base::Ref<ModelChecker>& checker,
             std::vector<Parsed>& parsed, std::size_t next) {
    std::vector<cli::Query const*> rest;
    for (std::size_t i = next; i < parsed.size(); ++i) rest.push_back(parsed[i].query);
    parsed.erase(parsed.begin() + std::ptrdiff_t(next), parsed.end());
    // One checker at a time: its tables are process-wide.
    checker = nullptr;
    // What the search held goes back to the system, so that a memory limit
    // measures the next query and not the remains of this one.
    malloc_trim(0);
    checker = new ModelChecker(&model, settings.options);
    for (const cli::Query* query : rest) {
        base::Ref<PropertyBuilder> builder = checker->propertyBuilder();
        builder->parse(cli::asOneLine(query->text));
        if (builder->hasErrors() || builder->properties().size() != 1) throw std::logic_error("a query parsed once fails");
        parsed.push_back({query, builder->properties().front()});
    }
}

int verifyAll(const Settings& settings, TRELVO::TimedAutomataSystem& model, base::Ref<ModelChecker>& checker,
              std::vector<Parsed>& parsed) {
    const auto runStart = std::chrono::steady_clock::now();
    // Ctrl-C stops the query that runs, which is reported with what it had
    // explored, and the queries after it.
    base::InterruptScope interrupts;
    std::size_t unverified = 0;
    cli::Tally tally;
    // The errors met by the reachability search the checker keeps for --reuse.
    cli::RuntimeError cachedSearchErrors;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (base::InterruptScope::requested()) {
            unverified = parsed.size() - i;
            break;
        }
        const Parsed& p = parsed[i];
        const std::string text = oneLine(p.query->text);
        base::Ref<cli::CountingJob> job(new cli::CountingJob(checker->compiledSystem(), p.record));
        cli::Outcome outcome;
        outcome.query = text;
        // Shortest traces search breadth first whatever the order.
        if (settings.options.order == 2 && settings.options.trace != 2) outcome.seed = settings.seed;
        ReplayedTrace run;
        ReplayedTrace errorRun;
        std::optional<cli::RuntimeErrors> runtimeErrors;
        // Seeded for each query, so that one query's order is repeated by
        // running it alone with the same seed.
        if (settings.seed) srand48(*settings.seed);
        const auto start = std::chrono::steady_clock::now();
        const auto ended = [&](int status) {
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            outcome.status = status;
            outcome.stored = job->stored();
            outcome.explored = job->explored();
            outcome.peakMemoryKiB = cli::peakResidentKiB();
            outcome.extrapolation = checker->extrapolation();
        };
        bool broken = false;
        try {
            runtimeErrors.emplace(*checker);
            {
                std::optional<cli::ProgressMeter> meter;
                if (settings.showProgress) meter.emplace(*job);
                std::optional<cli::Watchdog> watchdog;
                if (settings.timeLimit || settings.memoryLimit)
                    watchdog.emplace(*job, settings.timeLimit,
                                     settings.memoryLimit ? std::optional<int64_t>(*settings.memoryLimit * 1024)
                                                          : std::nullopt);
                checker->verify(job.get());
            }
            ended(job->status());
            runtimeErrors->stop();
            cli::RuntimeError found;
            if (runtimeErrors->count() > 0) {
                found.count = runtimeErrors->count();
                found.message = runtimeErrors->message();
                found.doing = runtimeErrors->doing();
                found.state = runtimeErrors->state();
                found.edges = runtimeErrors->edges();
                if (settings.options.trace != 0) {
                    errorRun = runtimeErrors->trace();
                    if (errorRun.last) found.trace = &errorRun;
                }
            }
            // A continued reachability search does not meet again the errors
            // of the part it explored before: its verdict rests on that part
            // too. Reachability and leads-to queries use the cached search.
            const int kind = job->kind();
            if (kind == 0 || kind == 1 || kind == 4) {
                if (checker->resumed() && cachedSearchErrors.count > 0) {
                    const int64_t count = found.count + cachedSearchErrors.count;
                    // The first error stays that of the earlier query, where
                    // its state and run were shown.
                    found = cachedSearchErrors;
                    found.count = count;
                }
                cachedSearchErrors = found;
                cachedSearchErrors.state = nullptr;
                cachedSearchErrors.trace = nullptr;
            }
            if (found.count > 0) {
                found.searchStatus = outcome.status;
                outcome.runtimeError = found;
                if (!settings.allowRuntimeErrors) outcome.status = cli::MODEL_ERROR;
            }
            // The run of a verdict that does not stand shows nothing.
            if (job->prefix() && outcome.status != cli::MODEL_ERROR) {
                run = replayTrace(*checker, *job, nullptr);
                outcome.trace = &run;
                outcome.ending = cli::traceEnding(job->kind(), run, *checker->compiledSystem());
                if (settings.options.trace == 3) cli::traceDuration(run, outcome);
            }
        } catch (const cli::Cancelled& e) {
            ended(cli::UNKNOWN);
            outcome.reason = e.what();
            broken = true;
        } catch (const std::bad_alloc&) {
            run = ReplayedTrace();
            errorRun = ReplayedTrace();
            outcome.runtimeError.reset();
            outcome.trace = nullptr;
            ended(cli::UNKNOWN);
            outcome.reason = "out of memory";
            broken = true;
        } catch (const std::exception& e) {
            const std::string message = cli::forPeople(e.what());
            std::cerr << p.query->origin << ": error: " << message << '\n';
            if (settings.json) cli::writeJsonError(std::cout, text, message);
            std::cout.flush();
            ++tally.errors;
            continue;
        }
        if (settings.json)
            cli::writeJson(std::cout, outcome, *checker->compiledSystem());
        else
            cli::writeReadable(std::cout, outcome, *checker->compiledSystem());
        std::cout.flush();
        tally.count(outcome.status);
        if (broken && !base::InterruptScope::requested()) {
            job = nullptr;
            runtimeErrors.reset();
            cachedSearchErrors = cli::RuntimeError();
            rebuild(settings, model, checker, parsed, i + 1);
        }
    }
    tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    if (settings.json)
        cli::writeJsonSummary(std::cout, tally);
    else
        cli::writeReadableSummary(std::cout, tally);
    if (base::InterruptScope::requested()) {
        std::cout.flush();
        std::cerr << "zeltra-verify: interrupted";
        if (unverified > 0) std::cerr << "; " << unverified << (unverified == 1 ? " query" : " queries") << " not verified";
        std::cerr << '\n';
        return kInterrupted;
    }
    // A definite answer outweighs an unknown one: a failure found stands
    // whatever the queries that ran out of time or memory would have said.
    if (tally.errors > 0) return kError;
    if (tally.failed > 0 || tally.maybe > 0) return kSomeFail;
    if (tally.unknown > 0) return kUnknown;
    return kAllHold;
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
        // Two models given: the second would read as queries, each line an error.
        if (cli::looksLikeXml(*text)) {
            std::cerr << settings.queryFile
                      << ": error: an XML document, not a file of queries: give one model, and the queries with -q "
                         "TEXT, in a file of one query per line, or in the queries element of the model\n";
            return kError;
        }
        std::vector<cli::Query> more = cli::queryLines(*text, settings.queryFile);
        queries.insert(queries.end(), more.begin(), more.end());
    }

    if (!cli::looksLikeXml(*document)) {
        std::cerr << settings.model << ": error: not an XML document: a model is an XML file with an nta element\n";
        return kError;
    }
    TRELVO::TimedAutomataSystem model;
    TRELVO::ErrorCollector errors;
    TRELVO::loadXmlModel(*document, errors, model, !settings.oldSyntax);
    reportModelProblems(settings.model, errors);
    if (errors.hasErrors()) {
        // Nothing in the document says which syntax it is written in; a model
        // refused in the one but clean in the other says it for itself.
        TRELVO::TimedAutomataSystem other;
        TRELVO::ErrorCollector otherErrors;
        TRELVO::loadXmlModel(*document, otherErrors, other, settings.oldSyntax);
        if (!otherErrors.hasErrors())
            std::cerr << settings.model << ": note: the model reads without errors in the "
                      << (settings.oldSyntax ? "new syntax: leave out --old-syntax" : "old syntax: give --old-syntax")
                      << '\n';
        return kError;
    }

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
    if (!parseQueries(*checker, queries, settings.json, parsed)) return kError;
    return verifyAll(settings, model, checker, parsed);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app{"Verifies the queries of a timed-automata model.", "zeltra-verify"};
    app.add_option("MODEL.xml", settings.model, "the model document")->required();
    app.add_option("QUERIES", settings.queryFile,
                   "a file of queries, one per line; blank lines and comments (// and /* */) are skipped");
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
    choice("--extrapolation", settings.options.normalisation,
           {{"auto", 0}, {"split", 1}, {"local", 2}, {"lower-upper", 3}}, "auto",
           "how zones are abstracted: chosen per query; global maximal constants with zones split at clock "
           "differences; maximal constants per location; lower/upper bounds per location (diagonal-free models)");
    bool reuse = false;
    app.add_flag("--reuse", reuse, "continue the previous search of the same kind where possible");
    app.add_flag("--json", settings.json, "one JSON object per query and line");
    app.add_flag("--quiet", settings.quiet, "no progress on standard error");
    app.add_flag("--old-syntax", settings.oldSyntax, "read the model in the old model syntax");
    app.add_flag("--allow-runtime-errors", settings.allowRuntimeErrors,
                 "let a verdict stand, with a warning, although the search dropped states on errors of the model");
    app.add_option("--seed", settings.seed, "seed of the random order (drawn afresh when not given)");
    // CLI11's own range check quotes the largest double.
    const CLI::Validator above0(
        [](std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            return end != text.c_str() && *end == '\0' && value > 0 ? std::string() : "must be a number above 0";
        },
        "", "above0");
    app.add_option("--time-limit", settings.timeLimit,
                   "end a query's search after this many seconds with the verdict UNKNOWN")
        ->type_name("SECONDS")
        ->check(above0);
    app.add_option("--memory-limit", settings.memoryLimit,
                   "end a query's search with the verdict UNKNOWN when the process holds more memory than this")
        ->type_name("MIB")
        ->check(above0);
    app.set_version_flag("--version", kVersion, "print the version and exit");
    app.footer(
        "Exit status: 0 every query holds, 1 a query does not hold or is undecided (MAYBE),\n"
        "2 an error: an unreadable file, a bad option, errors in the model or a query,\n"
        "run-time errors of the model during a search (unless allowed), or a verification\n"
        "the model and the options do not allow, 3 a query ended UNKNOWN (a limit reached\n"
        "or out of memory) and none failed, 130 Ctrl-C (SIGINT) stopped the run.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end well; every usage error is an error of the call.
        return app.exit(e) == 0 ? kAllHold : kError;
    }
    if (settings.options.order == 2 && !settings.seed) settings.seed = long(std::random_device{}() >> 1);
    settings.options.reuse = reuse ? 1 : 0;
    settings.showProgress = !settings.quiet && isatty(STDERR_FILENO) == 1;
    // The search reports every transition to its job, where a limit or
    // Ctrl-C may end it.
    settings.options.progress = 1;
    try {
        return run(settings);
    } catch (const PlacedCompileError& e) {
        // A label the compiler refused, placed as the type checker's errors are.
        report(settings.model, TRELVO::error_t{e.position(), e.path(), e.what()}, 0, "error");
        return kError;
    } catch (const std::exception& e) {
        std::cerr << settings.model << ": error: " << cli::forPeople(e.what()) << '\n';
        return kError;
    }
}
