// Filters that hold back the successors of one expanded state and emit them
// reordered once the expansion is over, for random depth-first search.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/pipeline/filters.h"

class GlobalState;

// Observer of the stage in front of the transition filter: its after() comes
// once all successors of a state have been put here. Transition is the type
// naming a transition (the interned edge array).
template <class Transition>
class SortingFilter : public pipeline::AbstractFilter<std::pair<GlobalState*, Transition>,
                                                      std::pair<GlobalState*, Transition>>,
                      public pipeline::ObservableFilter<GlobalState>::Observer {
public:
    using Item = std::pair<GlobalState*, Transition>;

    bool put(Item* item) override {
        items_.push_back(*item);
        return true;
    }
    // Emits the held items in their new order, whatever the answers.
    bool after(bool) override {
        sort(items_);
        for (Item& item : items_) this->output->put(&item);
        items_.clear();
        return true;
    }

protected:
    virtual void sort(std::vector<Item>& items) = 0;

private:
    std::vector<Item> items_;
};

// Shuffles with the process-wide 48-bit generator. j < i, so every element
// moves: two successors always come out reversed.
template <class Transition>
class RandomSortingFilter final : public SortingFilter<Transition> {
protected:
    void sort(std::vector<typename SortingFilter<Transition>::Item>& items) override {
        for (size_t i = 1; i < items.size(); ++i) {
            const size_t j = size_t(static_cast<unsigned long>(lrand48()) % i);
            std::swap(items[i], items[j]);
        }
    }
};
