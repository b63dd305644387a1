// The compiled model and its verification engine, as the command server holds
// it. Built from the current model and options; dropped when either changes.
#pragma once

#include "base/object.h"
#include "verifier/checker_options.h"

class ModelChecker : public base::Object {
public:
    explicit ModelChecker(const CheckerOptions& options) : options_(options) {}
    const CheckerOptions& options() const { return options_; }

private:
    CheckerOptions options_;
};
