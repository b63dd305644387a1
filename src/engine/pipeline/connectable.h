// The roots of every pipeline: stages that take configuration, sinks that
// take items by pointer, sources, filters, and the collection owning them.
#pragma once

#include <forward_list>
#include <memory>

namespace pipeline {

// Life cycle shared by every stage; the defaults do nothing, so a stage only
// overrides what it needs and ignores keys it does not know.
class Connectable {
public:
    virtual ~Connectable() = default;
    virtual void init() {}
    virtual void finish() {}
    // key is compared by address with the constants of keys.h.
    virtual void set(const void* key, void* value) {
        (void)key;
        (void)value;
    }
};

template <class T>
class Sink : public virtual Connectable {
public:
    // Receives the item (and its ownership unless the receiver says otherwise);
    // false when it could not take it.
    virtual bool put(T* item) = 0;
};

template <class T>
class Generator {
public:
    virtual ~Generator() = default;
    virtual void connect(Sink<T>* sink) = 0;
};

template <class T>
class Source : public virtual Connectable {
public:
    // Stores the next item into *out; false when there is none.
    virtual bool get(T* out) = 0;
};

template <class A, class B>
class Filter : public Sink<A>, public Generator<B> {};

template <class A, class B>
class AbstractFilter : public Filter<A, B> {
public:
    void connect(Sink<B>* sink) override { setOutput(sink); }
    virtual void setOutput(Sink<B>* sink) { output = sink; }
    Sink<B>* getOutput() const { return output; }

protected:
    Sink<B>* output = nullptr;  // null until connected
};

template <class A, class B>
class Buffer : public Sink<A>, public Source<B> {};

// Owns its members; every forwarding visits them newest first.
class ConnectableCollection {
public:
    ConnectableCollection() = default;
    ConnectableCollection(const ConnectableCollection&) = delete;
    ConnectableCollection& operator=(const ConnectableCollection&) = delete;
    ~ConnectableCollection();

    // Takes ownership (even when adding fails); null is ignored, so a filter
    // missing from a configuration can be added unchecked.
    void add(Connectable* member);
    template <class C>
    C* adopt(C* member) {
        add(member);
        return member;
    }

    void init();
    void finish();
    void set(const void* key, void* value);

private:
    // Members added while forwarding (a list created on a key) are not
    // visited by that forwarding: prepending keeps the iteration valid.
    std::forward_list<std::unique_ptr<Connectable>> members_;
};

}  // namespace pipeline
