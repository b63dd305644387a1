// List factories reading the published option words.
#include "verifier/list_factories.h"

#include "verifier/model_checker.h"

// Builds each list from the option words published when create is called; both depend on the
// representation, and the passed-waiting list also on the order.
std::unique_ptr<PassedWaitingList> PublishedPassedWaitingListFactory::create() const {
    const CheckerOptions& options = ModelChecker::publishedOptions();
    return createPassedWaitingList(options.representation, options.order);
}

std::unique_ptr<PassedList> PublishedPassedListFactory::create() const {
    return createPassedList(ModelChecker::publishedOptions().representation);
}
