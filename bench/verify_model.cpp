// Verifies one property of one model with the server's default options and
// prints the verdict and the passed/waiting list's figures, for the
// verification benchmark script. Usage: verify_model MODEL.xml QUERY
// ZELTRA_ORDER, ZELTRA_REPRESENTATION, ZELTRA_REDUCTION and
// ZELTRA_NORMALISATION, when set, replace those options for experiments.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/exceptions.h"
#include "engine/statistics.h"
#include "frontend/xml_reader.h"
#include "runtime/system.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"
#include "verifier/property_job.h"

namespace {

// The shared job, with a collector for the list's figures.
class BenchJob final : public PropertyJob {
public:
    using PropertyJob::PropertyJob;
    StatisticsCollector* statistics() override { return &collector_; }
    StatisticsCollector& collector() { return collector_; }

private:
    StatisticsCollector collector_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODEL.xml QUERY\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        TRELVO::TimedAutomataSystem model;
        TRELVO::ErrorCollector errors;
        TRELVO::loadXmlModel(text.str(), errors, model, true);
        if (errors.hasErrors()) {
            std::fprintf(stderr, "%s: the model has errors\n", argv[1]);
            return 2;
        }
        CheckerOptions options;
        // Experiments with other search settings without a second driver.
        if (const char* v = std::getenv("ZELTRA_ORDER")) options.order = std::atoi(v);
        if (const char* v = std::getenv("ZELTRA_REPRESENTATION")) options.representation = std::atoi(v);
        if (const char* v = std::getenv("ZELTRA_REDUCTION")) options.reduction = std::atoi(v);
        if (const char* v = std::getenv("ZELTRA_NORMALISATION")) options.normalisation = std::atoi(v);
        base::Ref<ModelChecker> checker(new ModelChecker(&model, options));
        base::Ref<PropertyBuilder> builder = checker->propertyBuilder();
        builder->parse(argv[2]);
        if (builder->hasErrors() || builder->properties().size() != 1) {
            std::fprintf(stderr, "%s: not one well-formed property\n", argv[2]);
            return 2;
        }
        base::Ref<BenchJob> job(new BenchJob(checker->compiledSystem(), builder->properties()[0]));
        checker->verify(job.get());
        const int status = job->status();
        std::printf("verdict %c\n", status == AbstractJob::SATISFIED       ? 'T'
                                    : status == AbstractJob::NOT_SATISFIED ? 'F'
                                                                            : 'M');
        for (const auto& e : job->collector().entries())
            std::printf("%s %s %d\n", e.group.c_str(), e.name.c_str(), e.provider->statistic(e.id));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
