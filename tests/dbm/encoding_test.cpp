// Minimal graphs, the encoded form in all its kinds, the tests made against
// it, and the word hash.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>

#include "dbm/dbm.h"
#include "reference.h"

using ref::le;
using ref::lt;
using ref::Matrix;

namespace {

// Fills fresh blocks, so a word that the encoder was not meant to touch can be recognised
// afterwards by its unchanged value.
constexpr uint32_t SENTINEL = 0xA5A5A5A5;

// Keeps every block, filled with a sentinel, and remembers its size.
struct TestAllocator {
    // Owns the arrays until the allocator is destroyed, so an EncodedDbm stays valid just as long.
    // Growing the vector moves the owners but not the arrays they point to.
    std::vector<std::unique_ptr<uint32_t[]>> blocks;
    // Words asked for by the latest allocation, prefix included. A later encoding overwrites it,
    // so compare it before encoding again.
    uint32_t lastSize = 0;

    // The lambdas capture nothing because they must become plain function pointers. The object
    // reaches the allocating one through the last member, which is passed back as self, so it must
    // stay in place while the callbacks are in use. Deallocation does nothing, since blocks frees
    // the memory.
    DbmAllocator callbacks() {
        return {[](uint32_t n, void* self) {
                    auto* me = static_cast<TestAllocator*>(self);
                    me->blocks.emplace_back(new uint32_t[n]);
                    std::fill_n(me->blocks.back().get(), n, SENTINEL);
                    me->lastSize = n;
                    return me->blocks.back().get();
                },
                [](uint32_t*, uint32_t, void*) {}, this};
    }
};

// The header word holds the dimension in its low 16 bits, the kind in bits 16 to 18, the index
// width code in bits 19 and 20 and the count-word flag in bit 21. For example, 0x10002 is kind 1
// in dimension 2.
uint32_t kindOf(EncodedDbm e) { return (e[0] >> 16) & 7; }

// Builds a zone from constraints with the library (for dimensions the
// reference closure is too slow for).
Matrix build(uint32_t dim, const std::vector<std::array<int32_t, 3>>& constraints) {
    Matrix z = ref::unconstrained(dim);
    // Each constraint is row, column and raw bound. One that empties the zone is reported as a
    // failure, but the loop goes on.
    for (const auto& c : constraints) {
        EXPECT_TRUE(dbmTighten(z.data(), dim, c[0], c[1], c[2]));
    }
    return z;
}

// Clocks 1..p against p+1..p+q: every x_a - x_b <= 10 and x <= 100 is an
// edge of the minimal graph, p*q + p + q of them.
Matrix bipartite(uint32_t dim, uint32_t p, uint32_t q) {
    // No edge follows from the others: going through x_b gives x_a <= 10 + 100, weaker than 100,
    // and x_a <= 100 with x_b >= 0 gives a difference of 100, weaker than 10. For p = 5 and q = 6
    // there are 30 + 11 = 41 edges.
    std::vector<std::array<int32_t, 3>> cs;
    for (uint32_t i = 1; i <= p + q; ++i) cs.push_back({int32_t(i), 0, le(100)});
    for (uint32_t a = 1; a <= p; ++a)
        for (uint32_t b = p + 1; b <= p + q; ++b) cs.push_back({int32_t(a), int32_t(b), le(10)});
    return build(dim, cs);
}

// Every x_a - x_b <= 10 and x <= 100 over all clocks: all of them are edges,
// and no graph form is smaller than the full copy.
Matrix complete(uint32_t dim) {
    // In dimension 12 this makes 11 upper bounds and 11 * 10 differences, 121 of the 132 entries
    // off the diagonal. A graph form would save few bounds and still have to record which ones it
    // holds.
    std::vector<std::array<int32_t, 3>> cs;
    for (uint32_t a = 1; a < dim; ++a) {
        cs.push_back({int32_t(a), 0, le(100)});
        for (uint32_t b = 1; b < dim; ++b)
            if (a != b) cs.push_back({int32_t(a), int32_t(b), le(10)});
    }
    return build(dim, cs);
}

// Graph edges set on an otherwise unconstrained matrix.
Matrix fromGraph(const Matrix& z, uint32_t dim, const std::vector<uint32_t>& bits, Matrix start) {
    // Bit e stands for row e / dim and column e % dim. Entries outside the graph keep the value
    // from start, and the result is not closed, so callers close it before comparing.
    for (uint32_t e = 0; e < dim * dim; ++e)
        if ((bits[e / 32] >> (e % 32)) & 1) start[e] = z[e];
    return start;
}

// Unlike ref::unconstrained, row 0 is infinite too, so clocks are not even known to be
// non-negative. A graph closed from here has to supply its own lower bounds.
Matrix allInfinite(uint32_t dim) {
    Matrix m(size_t(dim) * dim, RAW_INFINITY);
    for (uint32_t i = 0; i < dim; ++i) m[i * dim + i] = RAW_LE_ZERO;
    return m;
}

// Encodes z, checks the size, the untouched prefix, the decoding and the
// equality; answers the encoding.
EncodedDbm roundTrip(TestAllocator& alloc, const Matrix& z, uint32_t dim, bool reduce, bool allow16) {
    // The caller's words come first in the block and the encoding starts right after them.
    // dbmEncodedSize does not count them, which is why the prefix is added before comparing with
    // the allocated size.
    const uint32_t prefix = 3;
    uint32_t* block = dbmEncode(z.data(), dim, reduce, allow16, alloc.callbacks(), prefix);
    EncodedDbm e = block + prefix;
    for (uint32_t p = 0; p < prefix; ++p) {
        EXPECT_EQ(block[p], SENTINEL);
    }
    EXPECT_EQ(dbmEncodedSize(e) + prefix, alloc.lastSize);
    // Holds at least one entry, so that data() points to real storage even for dimension 0.
    Matrix back(std::max<size_t>(1, size_t(dim) * dim), 0);
    EXPECT_EQ(dbmDecode(back.data(), e), dim);
    if (dim > 0) {
        // Decoding a graph form has to derive the dropped entries again, so this comparison holds
        // only if z was closed to begin with.
        EXPECT_EQ(back, z);
    }
    EXPECT_TRUE(dbmEqualsEncoded(z.data(), dim, e));
    return e;
}

}  // namespace

TEST(DbmMinimalGraph, RebuildsTheZoneAndEveryEdgeIsNeeded) {
    ref::ZoneMaker maker(40);
    for (uint32_t dim = 1; dim <= 12; ++dim)
        for (int round = 0; round < 40; ++round) {
            const Matrix z = maker.zone(dim);
            // The bits start as ones, so a word that dbmMinimalGraph failed to clear would raise
            // the population count above n. The spare last word is removed before counting.
            std::vector<uint32_t> bits((dim * dim + 31) / 32 + 1, 0xFFFFFFFF);
            const uint32_t n = dbmMinimalGraph(z.data(), dim, bits.data());
            bits.pop_back();
            uint32_t set = 0;
            for (uint32_t w : bits) set += uint32_t(__builtin_popcount(w));
            ASSERT_EQ(n, set);
            if (dim < 2) continue;
            // Closing the graph edges alone, from a matrix with no other knowledge, must give back
            // each entry of the zone.
            EXPECT_EQ(ref::close(fromGraph(z, dim, bits, allInfinite(dim)), dim), z);
            for (uint32_t e = 0; e < dim * dim && dim > 2; ++e) {
                if (!((bits[e / 32] >> (e % 32)) & 1)) continue;
                // Takes one edge out of a copy and closes again. Getting z back would mean the
                // edge follows from the others and the graph was not minimal.
                std::vector<uint32_t> fewer = bits;
                fewer[e / 32] &= ~(1u << (e % 32));
                EXPECT_NE(ref::close(fromGraph(z, dim, fewer, allInfinite(dim)), dim), z) << "edge " << e;
            }
            // Zero lower bounds hold in the unconstrained start of decoding.
            const uint32_t m = dbmDropZeroLowerBounds(z.data(), dim, bits.data(), n);
            for (uint32_t j = 1; j < dim; ++j)
                if (z[j] == RAW_LE_ZERO) {
                    EXPECT_FALSE((bits[j / 32] >> (j % 32)) & 1);
                }
            set = 0;
            for (uint32_t w : bits) set += uint32_t(__builtin_popcount(w));
            EXPECT_EQ(m, set);
            EXPECT_EQ(ref::close(fromGraph(z, dim, bits, ref::unconstrained(dim)), dim), z);
        }
}

TEST(DbmMinimalGraph, DimensionTwo) {
    uint32_t bits = 0;
    Matrix z = ref::unconstrained(2);
    EXPECT_EQ(dbmMinimalGraph(z.data(), 2, &bits), 1u);
    // Bit 1 is entry (0,1), the lower bound 0 of the clock. The infinite upper bound is no edge,
    // and neither are the diagonal bits 0 and 3.
    EXPECT_EQ(bits, 0b10u);
    // Writing the entry directly keeps the matrix closed, because with a single clock and a
    // consistent pair of bounds nothing else can be derived.
    z[2] = le(3);
    EXPECT_EQ(dbmMinimalGraph(z.data(), 2, &bits), 2u);
    EXPECT_EQ(bits, 0b110u);
}

TEST(DbmMinimalGraph, FixedDifferencesFormOneCycle) {
    // x1 = x2 = x3 = 4: one class with the reference clock.
    Matrix z = ref::unconstrained(4);
    for (uint32_t k = 1; k < 4; ++k) ASSERT_TRUE(dbmPinClock(z.data(), 4, k, 4));
    uint32_t bits = 0;
    // All differences within the class are fixed, so one cycle through its four members replaces
    // the 12 entries off the diagonal. Edge (i,j) is bit 4 * i + j, so (2,3) is bit 11.
    EXPECT_EQ(dbmMinimalGraph(z.data(), 4, &bits), 4u);
    // (0,1), (1,2), (2,3), (3,0)
    EXPECT_EQ(bits, (1u << 1) | (1u << 6) | (1u << 11) | (1u << 12));
}

struct KindCase {
    const char* name;
    uint32_t dim;
    // A function rather than a matrix, so the zone is built inside the running test, where the
    // expectations in build have a test to report to.
    std::function<Matrix()> zone;
    bool reduce, allow16;
    uint32_t kind;
    bool countWord;
    // Index width of the couples kinds: 0 for 4 bits, 1 for 8 and 2 for 16. The test looks at it
    // only for kinds 6 and 7.
    uint32_t widthCode;
};

class DbmEncodingKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DbmEncodingKinds, RoundTripsInTheExpectedForm) {
    const KindCase& c = GetParam();
    TestAllocator alloc;
    const Matrix z = c.zone();
    EncodedDbm e = roundTrip(alloc, z, c.dim, c.reduce, c.allow16);
    EXPECT_EQ(kindOf(e), c.kind) << std::hex << e[0];
    EXPECT_EQ((e[0] >> 21) & 1, c.countWord ? 1u : 0u);
    if (c.kind >= 6) {
        EXPECT_EQ((e[0] >> 19) & 3, c.widthCode);
    }

    // The caller's graph gives the same words and the same equality.
    std::vector<uint32_t> bits((c.dim * c.dim + 31) / 32);
    const uint32_t n = dbmMinimalGraph(z.data(), c.dim, bits.data());
    // The unreduced cases are full copies, which an encoding made from a graph need not match word
    // for word.
    if (c.reduce) {
        uint32_t* again = dbmEncodeWithGraph(z.data(), c.dim, bits.data(), n, c.allow16, alloc.callbacks(), 0);
        EXPECT_TRUE(std::equal(e, e + dbmEncodedSize(e), again));
    }
    EXPECT_TRUE(dbmEqualsEncodedWithGraph(z.data(), c.dim, bits.data(), n, e));

    // One bound changed is seen by equality and relation.
    Matrix other = z;
    const uint32_t i = c.dim - 1;
    // Takes one raw step off the last clock's upper bound, so le(5) becomes lt(5). The cap at
    // le(50) gives an unbounded clock a small finite bound, and the result is a strict subset that
    // is still not empty.
    ASSERT_TRUE(dbmTighten(other.data(), c.dim, i, 0, std::min<RawBound>(other[i * c.dim], le(50)) - 1));
    EXPECT_FALSE(dbmEqualsEncoded(other.data(), c.dim, e));
    Matrix scratch(size_t(c.dim) * c.dim);
    EXPECT_EQ(dbmCompareEncoded(other.data(), c.dim, e, scratch.data()), Subset);
    EXPECT_EQ(dbmCompareEncoded(z.data(), c.dim, e, scratch.data()), Equal);
}

// Kinds 0 and 1 are full copies, 4 and 5 bit matrices, 6 and 7 couples; the odd ones store 16-bit
// bounds. Copy32 and Couples16Bit allow 16 bits but hold a bound too large for them. The
// count-word cases have 1024 + 64 = 1088 and 1089 + 66 = 1155 edges, against 41 in the plain
// matrix cases.
INSTANTIATE_TEST_SUITE_P(
    Dbm, DbmEncodingKinds,
    ::testing::Values(
        KindCase{"Copy32", 5, [] { return build(5, {{1, 0, le(40000)}, {2, 3, lt(-7)}}); }, false, true, 0, false, 0},
        KindCase{"Copy16", 5, [] { return build(5, {{1, 0, le(400)}, {2, 3, lt(-7)}}); }, false, true, 1, false, 0},
        KindCase{"Matrix32", 12, [] { return bipartite(12, 5, 6); }, true, false, 4, false, 0},
        KindCase{"Matrix16", 12, [] { return bipartite(12, 5, 6); }, true, true, 5, false, 0},
        KindCase{"Couples4Bit32", 12, [] { return build(12, {{1, 0, le(5)}, {2, 3, le(2)}, {0, 11, lt(-3)}}); }, true, false, 6, false, 0},
        KindCase{"Couples4Bit16", 12, [] { return build(12, {{1, 0, le(5)}, {2, 3, le(2)}, {0, 11, lt(-3)}}); }, true, true, 7, false, 0},
        KindCase{"Couples8Bit", 20, [] { return build(20, {{19, 0, le(5)}, {2, 17, le(2)}}); }, true, true, 7, false, 1},
        KindCase{"Couples16Bit", 260, [] { return build(260, {{259, 0, le(5)}, {2, 258, le(2)}, {0, 3, lt(-70000)}}); }, true, true, 6, false, 2},
        KindCase{"MatrixCountWord", 65, [] { return bipartite(65, 32, 32); }, true, true, 5, true, 0},
        KindCase{"CouplesCountWord", 200, [] { return bipartite(200, 33, 33); }, true, true, 7, true, 1},
        KindCase{"CopyWhenNoGraphIsSmaller", 12, [] { return complete(12); }, true, true, 1, false, 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(DbmEncoding, SpecialForms) {
    TestAllocator alloc;
    RawBound one = RAW_LE_ZERO;
    // Dimension 1 has no bound worth storing, so the encoding is the header alone: kind 0 and
    // dimension 1.
    EXPECT_EQ(roundTrip(alloc, Matrix{RAW_LE_ZERO}, 1, true, true)[0], 1u);
    EXPECT_EQ(dbmEncodedSize(roundTrip(alloc, Matrix{RAW_LE_ZERO}, 1, false, false)), 1u);
    // Without a scratch matrix the comparison does not tell Equal from Subset and answers Subset
    // for equal zones.
    EXPECT_EQ(dbmCompareEncoded(&one, 1, roundTrip(alloc, Matrix{one}, 1, true, true), nullptr), Subset);
    Matrix scratch(4);
    EXPECT_EQ(dbmCompareEncoded(&one, 1, roundTrip(alloc, Matrix{one}, 1, true, true), scratch.data()), Equal);

    for (bool reduce : {false, true}) {
        // Kind 6 with no edges: the header alone stands for the unconstrained zone, with or
        // without reduction.
        EXPECT_EQ(roundTrip(alloc, ref::unconstrained(2), 2, reduce, true)[0], 0x60002u);
        EncodedDbm small = roundTrip(alloc, build(2, {{1, 0, le(9)}}), 2, reduce, true);
        EXPECT_EQ(small[0], 0x10002u);
        // A copy leaves out the diagonal, so both bounds share one word, entry (0,1) in the low
        // half and entry (1,0) in the high half.
        EXPECT_EQ(small[1], uint32_t(RAW_LE_ZERO) | (uint32_t(le(9)) << 16));
        EncodedDbm lower = roundTrip(alloc, build(2, {{0, 1, lt(-3)}}), 2, reduce, true);
        // The cast to uint16_t cuts off the sign extension of the negative bound, which would
        // otherwise set the whole upper half. 0x7FFE is infinity in 16 bits.
        EXPECT_EQ(lower[1], uint32_t(uint16_t(lt(-3))) | (0x7FFEu << 16));
        EncodedDbm wide = roundTrip(alloc, build(2, {{1, 0, 32767}}), 2, reduce, true);
        EXPECT_EQ(wide[0], 2u);
        // The header and two 32-bit bounds.
        EXPECT_EQ(dbmEncodedSize(wide), 3u);
    }
    for (uint32_t dim = 3; dim <= 40; dim += 37) {
        EncodedDbm e = roundTrip(alloc, ref::unconstrained(dim), dim, true, true);
        EXPECT_EQ(e[0], dim | 0x60000);
        EXPECT_EQ(dbmEncodedSize(e), 1u);
    }
}

TEST(DbmEncoding, CoupleIndexWidthFollowsTheDimension) {
    // Clock dim - 1 appears as a row and as a column: an index width one
    // step too narrow would cut it.
    for (uint32_t dim : {16u, 17u, 256u, 257u}) {
        TestAllocator alloc;
        const int32_t last = int32_t(dim - 1);
        // In dimension 16 the last clock is 15 and fits 4 bits; in 17 it is 16 and does not. The
        // same step comes between 255 and 256 for 8 bits. A cut index would make the decoding
        // inside roundTrip differ from z.
        const Matrix z = build(dim, {{last, 0, le(5)}, {1, last, le(2)}, {0, last, lt(-3)}});
        EncodedDbm e = roundTrip(alloc, z, dim, true, true);
        EXPECT_EQ(kindOf(e), 7u) << dim;
        EXPECT_EQ((e[0] >> 19) & 3, dim < 17 ? 0u : dim < 257 ? 1u : 2u) << dim;
    }
}

TEST(DbmEncoding, SixteenBitCutOffInEveryForm) {
    // The largest magnitude sits on a clock of its own: an upper bound
    // (positive raw value) or a lower bound (negative); the other entries
    // only add bits the values below already have. Magnitudes up to 32765
    // fit 16 bits; 32766 would be read back as infinity.
    struct Form {
        const char* name;
        uint32_t dim;
        bool reduce;
        std::vector<std::array<int32_t, 3>> others;
        // The kind expected when the bounds fit 16 bits, and the one when they do not or when 16
        // bits are not allowed.
        uint32_t kind16, kind32;
    };
    // Twenty-five differences make the encoder pick the bit matrix in dimension 12, where the
    // single one of the last form gives couples.
    std::vector<std::array<int32_t, 3>> many;
    for (int32_t a = 1; a <= 5; ++a)
        for (int32_t b = 6; b <= 10; ++b) many.push_back({a, b, le(10)});
    const std::vector<Form> forms = {
        {"dimension 2", 2, true, {}, 1, 0},
        {"full copy", 4, false, {{1, 2, le(10)}}, 1, 0},
        {"bit matrix", 12, true, many, 5, 4},
        {"couples", 12, true, {{1, 2, le(10)}}, 7, 6},
    };
    struct Cut {
        RawBound raw;
        bool fits;
    };
    // Raw 32766 as an upper bound has magnitude 32766 only without the
    // diagonal's bit, which the dimension-2 form leaves out.
    const Cut cuts[] = {{32765, true}, {32766, false}, {32767, false},
                        {-32766, true}, {-32767, false}, {-32768, false}};
    for (const Form& f : forms)
        for (const Cut& c : cuts) {
            SCOPED_TRACE(std::string(f.name) + " raw " + std::to_string(c.raw));
            TestAllocator alloc;
            // The last clock does not occur in others, so its bound neither tightens those
            // constraints nor contradicts them.
            const int32_t k = int32_t(f.dim - 1);
            std::vector<std::array<int32_t, 3>> cs = f.others;
            if (c.raw > 0) {
                cs.push_back({k, 0, c.raw});
                if (f.dim == 2) cs.push_back({0, k, RAW_LT_ZERO});  // keeps bit 0 out
            } else {
                // A negative raw value v counts with magnitude -v - 1, which is why -32766 still
                // fits, as 32765, and -32767 does not.
                cs.push_back({0, k, c.raw});
            }
            const Matrix z = build(f.dim, cs);
            EXPECT_EQ(kindOf(roundTrip(alloc, z, f.dim, f.reduce, true)), c.fits ? f.kind16 : f.kind32);
            // The dimension-2 form chooses by the magnitude alone.
            EXPECT_EQ(kindOf(roundTrip(alloc, z, f.dim, f.reduce, false)),
                      f.dim == 2 && c.fits ? f.kind16 : f.kind32);
        }
}

// A zone without clocks (dimension 0) has no entry to write.
TEST(DbmEncoding, DimensionZeroDecodesIntoNothing) {
    // A zero header is a complete encoding of dimension 0.
    const uint32_t zero = 0;
    // An array of length zero gives a pointer that is not null but must not be written through.
    std::unique_ptr<RawBound[]> none(new RawBound[0]);
    EXPECT_EQ(dbmDecode(none.get(), &zero), 0u);
    EXPECT_EQ(dbmEncodedSize(&zero), 1u);
}

TEST(DbmEncoding, SixteenBitOnlyWhileTheMagnitudesFit) {
    TestAllocator alloc;
    // The magnitudes are joined bit by bit, not compared one at a time: 16383 | 16384 is 32767,
    // above the limit of 32765, although each alone would fit. With -16383 below, the magnitude is
    // 16382 and the union stays at 16383.
    Matrix z = build(3, {{1, 0, 16383}, {0, 2, -16385}});  // magnitudes 16383 | 16384
    EXPECT_EQ(kindOf(roundTrip(alloc, z, 3, false, true)), 0u);
    z = build(3, {{1, 0, 16383}, {0, 2, -16383}});
    EXPECT_EQ(kindOf(roundTrip(alloc, z, 3, false, true)), 1u);
    EXPECT_EQ(kindOf(roundTrip(alloc, z, 3, false, false)), 0u);
}

// Equality, relation and union on the encoded form agree with the matrix
// operations on the decoded zone, for every kind the encoder picks.
TEST(DbmEncoding, EncodedTestsAgreeWithDecodedOnes) {
    ref::ZoneMaker maker(50);
    std::set<uint32_t> kinds;
    for (uint32_t dim = 1; dim <= 12; ++dim)
        for (int round = 0; round < 40; ++round) {
            const Matrix a = maker.zone(dim, maker.below(3) == 0 ? 20000 : 20);
            Matrix b = a;
            switch (maker.below(4)) {
                case 0: break;
                case 1: dbmTighten(b.data(), dim, maker.below(dim), maker.below(dim), RawBound(maker.between(-20, 20))); break;
                case 2: dbmDelay(b.data(), dim); break;
                default: b = maker.zone(dim);
            }
            // Tightening may have emptied b, and the comparisons below are meant for zones with
            // points, so such a round compares a with itself.
            if (dbmIsEmpty(b.data(), dim)) b = a;
            // Bit 0 of form asks for reduction and bit 1 allows 16-bit bounds, which gives all
            // four combinations.
            for (int form = 0; form < 4; ++form) {
                SCOPED_TRACE("dim " + std::to_string(dim) + " round " + std::to_string(round) + " form " + std::to_string(form));
                TestAllocator alloc;
                EncodedDbm e = roundTrip(alloc, a, dim, form & 1, form & 2);
                kinds.insert(kindOf(e));
                const ZoneRelation r = dbmCompare(b.data(), dim, a.data());
                EXPECT_EQ(dbmEqualsEncoded(b.data(), dim, e), b == a);
                Matrix scratch(size_t(dim) * dim);
                EXPECT_EQ(dbmCompareEncoded(b.data(), dim, e, scratch.data()), r);
                // With no scratch matrix the answer is one-sided: Equal also carries the Subset
                // bit and comes back as Subset, while a strict superset is reported as Different.
                EXPECT_EQ(dbmCompareEncoded(b.data(), dim, e, nullptr), (r & Subset) ? Subset : Different);
                Matrix joined = b, want = b;
                dbmConvexUnion(want.data(), dim, a.data());
                dbmConvexUnionEncoded(joined.data(), dim, e, scratch.data());
                EXPECT_EQ(joined, want);
                // Stops at the first mismatch instead of repeating it over up to 12 * 40 * 4
                // encodings.
                if (HasFailure()) return;
            }
        }
    // Makes sure the random zones really reached each kind the encoder can pick, so that agreement
    // above is not agreement on a few forms only.
    EXPECT_EQ(kinds, (std::set<uint32_t>{0, 1, 4, 5, 6, 7}));
}

TEST(DbmEncoding, ZonesOfOtherDimensionsDiffer) {
    TestAllocator alloc;
    EncodedDbm e = roundTrip(alloc, ref::unconstrained(4), 4, false, true);
    const Matrix z = ref::unconstrained(3);
    // Sized for the encoded dimension, 4 * 4, the larger of the two.
    Matrix scratch(16);
    EXPECT_FALSE(dbmEqualsEncoded(z.data(), 3, e));
    EXPECT_EQ(dbmCompareEncoded(z.data(), 3, e, scratch.data()), Different);
    RawBound one = RAW_LE_ZERO;
    EXPECT_FALSE(dbmEqualsEncoded(&one, 1, e));
}

TEST(DbmEncodingDeathTest, CouplesWithoutGraphAreFatal) {
    // The header says kind 2 and dimension 3. The arrays are as long as full copies would be, six
    // 32-bit bounds here and six 16-bit ones in three words below.
    const uint32_t kind2[] = {3 | 0x20000, 0, 0, 0, 0, 0, 0};
    const uint32_t kind3[] = {3 | 0x30000, 0, 0, 0};
    Matrix z = ref::unconstrained(3), out(9);
    // The anchors require the message, with its terminal colour codes, to be all that is written
    // to standard error.
    const std::string on = "^\x1b\\[1;31mZELTRA 3\\.5\\.8 fatal error: ";
    const std::string off = "\x1b\\[0;0m\n$";
    for (const uint32_t* bad : {kind2, kind3}) {
        // Each call runs in a child process, since the fatal error ends the process with status 2.
        EXPECT_EXIT(dbmDecode(out.data(), bad), ::testing::ExitedWithCode(2), on + "invalid encoded DBM to read" + off);
        EXPECT_EXIT(dbmEqualsEncoded(z.data(), 3, bad), ::testing::ExitedWithCode(2),
                    on + "invalid encoded DBM to compare with" + off);
        EXPECT_EXIT(dbmCompareEncoded(z.data(), 3, bad, out.data()), ::testing::ExitedWithCode(2),
                    on + "invalid encoded DBM to compute relation with" + off);
    }
}

// Expected values computed separately from the published mix.
TEST(HashWords, KnownValuesAndChaining) {
    const uint32_t w[] = {1, 2, 3, 4, 5, 6, 7};
    const uint32_t ones[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t bounds[] = {0x7FFFFFFE, 1, 1, 0x7FFFFFFE};
    // With no words to mix in, the seed comes back unchanged, as the next line shows with another
    // seed.
    EXPECT_EQ(hashWords(w, 0, 0), 0u);
    EXPECT_EQ(hashWords(w, 0, 0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(hashWords(w, 1, 0), 0xAF93DEA3u);
    EXPECT_EQ(hashWords(w, 2, 0), 0x980E05A5u);
    EXPECT_EQ(hashWords(w, 3, 0), 0x7C2BA399u);
    EXPECT_EQ(hashWords(ones, 4, 7), 0x5E907B35u);
    EXPECT_EQ(hashWords(w, 7, 0x12345678), 0xC34AE49Au);
    EXPECT_EQ(hashWords(bounds, 4, 0), 0x12DAB340u);
    const uint32_t first[] = {3, 4}, second[] = {5, 6, 7};
    // The result for the first two words becomes the seed for the next three, which is how a hash
    // is carried over separate arrays.
    EXPECT_EQ(hashWords(second, 3, hashWords(first, 2, 0)), 0x5290E60Cu);
}
