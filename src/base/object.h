// Counted objects: the base of every shared, reference-counted object
// (compiled systems, checkers, traces, ...) and the smart reference to them.
#pragma once

#include <cstddef>
#include <utility>

namespace base {

class Object {
public:
    Object() = default;
    Object(const Object&) : refs_(0) {}  // a copy is a new object with no holders
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    void retain() const { ++refs_; }
    void release() const {
        if (--refs_ == 0) delete this;
    }
    int references() const { return refs_; }

private:
    mutable int refs_ = 0;
};

// Counted reference: copying shares the object, the last release destroys it.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : Ref(o.get()) {}
    ~Ref() { reset(); }

    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

}  // namespace base
