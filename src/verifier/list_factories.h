// The factories handed to searches under "old-quarvel:PWLISTFACTORY" and
// "old-quarvel:PASSEDLISTFACTORY": a search asks for its list when it is
// built, and the options in force decide which one it gets.
#pragma once

#include <memory>

#include "engine/passed_list.h"
#include "engine/passed_waiting_list.h"

class PassedWaitingListFactory {
public:
    virtual ~PassedWaitingListFactory() = default;
    virtual std::unique_ptr<PassedWaitingList> create() const = 0;
};

class PassedListFactory {
public:
    virtual ~PassedListFactory() = default;
    virtual std::unique_ptr<PassedList> create() const = 0;
};

// From the option words the living checker published. Options a client can
// send but no list supports are refused with InvalidOptionsException.
class PublishedPassedWaitingListFactory final : public PassedWaitingListFactory {
public:
    std::unique_ptr<PassedWaitingList> create() const override;
};

class PublishedPassedListFactory final : public PassedListFactory {
public:
    std::unique_ptr<PassedList> create() const override;
};
