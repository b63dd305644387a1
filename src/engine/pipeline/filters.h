// The generic filters from which pipelines are assembled: compounds of inner
// filters, forks, fan-out, observed stages and functions used as sinks.
#pragma once

#include <utility>
#include <vector>

#include "engine/pipeline/connectable.h"

namespace pipeline {

// A filter made of inner filters that it owns. Subclasses add the inner
// filters, wire them in init (the compound's own output is known by then)
// before calling CompoundFilter::init, and pass items to the first of them.
template <class A, class B>
class CompoundFilter : public AbstractFilter<A, B> {
public:
    void init() override { members.init(); }
    void finish() override { members.finish(); }
    // Subclasses handle their own keys first, then call this.
    void set(const void* key, void* value) override { members.set(key, value); }

protected:
    ConnectableCollection members;
};

// Passes an item to `then` only when `condition` accepted it.
template <class T>
class IfThenFork : public Filter<T, T> {
public:
    bool put(T* item) override { return condition->put(item) && then->put(item); }
    void connect(Sink<T>* sink) override { condition = sink; }
    void setThen(Sink<T>* sink) { then = sink; }

protected:
    Sink<T>* condition = nullptr;
    Sink<T>* then = nullptr;
};

// Hands the same item to every connected sink in connection order, stopping
// at the first refusal. The sinks share the item: none of them owns it.
template <class T>
class While : public Filter<T, T> {
public:
    bool put(T* item) override {
        for (Sink<T>* sink : sinks)
            if (!sink->put(item)) return false;
        return true;
    }
    void connect(Sink<T>* sink) override { sinks.push_back(sink); }

protected:
    std::vector<Sink<T>*> sinks;
};

// A pass-through stage whose observer may refuse an item before it goes on
// and may rewrite the answer afterwards (for example to emit collected
// successors once one state has been expanded).
template <class T>
class ObservableFilter : public AbstractFilter<T, T> {
public:
    class Observer {
    public:
        virtual bool before(T* item) {
            (void)item;
            return true;
        }
        virtual bool after(bool result) { return result; }

    protected:
        // Observers are owned as the filters they usually are, never deleted
        // through this interface.
        ~Observer() = default;
    };

    explicit ObservableFilter(Observer* observer = nullptr) : observer(observer) {}
    void setObserver(Observer* o) { observer = o; }

    bool put(T* item) override {
        if (observer == nullptr) return this->output->put(item);
        if (!observer->before(item)) return false;
        return observer->after(this->output->put(item));
    }

protected:
    Observer* observer;
};

// Turns a callable answering bool (a bound member function, a free function)
// into a sink.
template <class F, class T>
class FunctionToSinkAdapter : public Sink<T> {
public:
    explicit FunctionToSinkAdapter(F f) : function(std::move(f)) {}
    bool put(T* item) override { return function(item); }

protected:
    F function;
};

// A new adapter for f; the item type cannot be deduced from a lambda.
template <class T, class F>
FunctionToSinkAdapter<F, T>* makeFunctionSink(F f) {
    return new FunctionToSinkAdapter<F, T>(std::move(f));
}

}  // namespace pipeline
