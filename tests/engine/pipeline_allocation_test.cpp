// Items cross a wired pipeline without any allocation by the framework: the
// global allocation functions of this binary are replaced by counting ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "allocation_count.h"
#include "engine/pipeline/filters.h"

namespace {
// Only ever incremented, so freeing memory does not hide an allocation. It is
// constant-initialised, so allocations made while other statics are constructed are counted too.
long allocations = 0;

// A request for zero bytes becomes one byte, because malloc(0) may return null and that would be
// mistaken for exhausted memory.
void* allocate(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every unaligned form is replaced, so that none pairs with the sanitizer's.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Does not go through allocate(), since this form must report failure as null and may not throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
long allocationCount() { return allocations; }

// Every replaced new gets its block from malloc, so each delete form must hand it to free; the
// compiler may pick the sized forms by itself.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace pipeline;

struct Token {
    int id;
};

class Pass : public AbstractFilter<Token, Token> {
public:
    bool put(Token* t) override { return output->put(t); }
};

class Twice : public CompoundFilter<Token, Token> {
public:
    Twice() : first(members.adopt(new Pass)), second(members.adopt(new Pass)) {}
    void init() override {
        // Wiring waits for init because output is set only when the surrounding pipeline connects
        // this compound. The base init comes last, so the members are initialised already wired.
        first->connect(second);
        second->connect(output);
        CompoundFilter::init();
    }
    bool put(Token* t) override { return first->put(t); }
    Pass* first;
    Pass* second;
};

class Accept : public ObservableFilter<Token>::Observer {};

TEST(PipelineAllocation, NoAllocationPerItem) {
    long sum = 0, checks = 0;
    Accept accept;
    ConnectableCollection collection;
    auto* observed = collection.adopt(new ObservableFilter<Token>(&accept));
    auto* compound = collection.adopt(new Twice);
    auto* fork = collection.adopt(new IfThenFork<Token>);
    auto* fan = collection.adopt(new While<Token>);
    // Always accepts. It serves both as the condition of the fork and as the second sink of the
    // fan, so it sees each token twice.
    auto* check = collection.adopt(makeFunctionSink<Token>([&checks](Token*) { return ++checks > 0; }));
    auto* total = collection.adopt(makeFunctionSink<Token>([&sum](Token* t) {
        sum += t->id;
        return true;
    }));
    observed->connect(compound);
    compound->connect(fork);
    fork->connect(check);
    fork->setThen(fan);
    fan->connect(total);
    fan->connect(check);
    collection.init();

    // Taken after wiring and init, whose allocations are allowed; from here to the comparison
    // nothing may allocate, the assertion in the loop included.
    const long before = allocations;
    for (int i = 1; i <= 1000; ++i) {
        Token t{i};
        ASSERT_TRUE(observed->put(&t));
    }
    EXPECT_EQ(allocations, before);
    collection.finish();
    // 1 + 2 + ... + 1000 = 1000 * 1001 / 2 = 500500, and two checks for each of 1000 tokens make
    // 2000.
    EXPECT_EQ(sum, 500500);
    EXPECT_EQ(checks, 2000);
}

}  // namespace
