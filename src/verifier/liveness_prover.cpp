// The breadth-first search of the liveness proof and its cycle test.
//
// Why a proof here never changes a verdict. A counterexample is a run of the
// model, from a valuation of a start, whose every state lies in the region,
// that is infinite, or ends in a deadlock, or ends in waiting for ever.
//  1. The stored zones and their arrows cover every such run. The starts pass
//     the same delay and extrapolation stages as in the depth-first search,
//     and a step of a run from a valuation of a stored zone Z by edges e ends
//     in the exact successor of Z by e, delayed inside the region (one of its
//     pieces where the region is a union), which holds the end of the step
//     and the delays after it; the extrapolation only widens, and the zone
//     it yields is stored, or included in a stored one, with an arrow from Z
//     to that zone either way. The delays before a step stay inside Z, which
//     the depth-first search relies on too: its zones are closed under the
//     delays a run takes. So the run maps to a path along the arrows whose
//     every zone holds the run's state there. Nothing needs the widening to
//     keep the behaviour of the valuations it adds: they only add paths.
//  2. A run ending in a deadlock or in waiting for ever ends in a valuation of
//     a stored zone. The detectors, which the depth-first search uses too,
//     decide per valuation whether it is stuck or may wait for ever inside
//     the region, and fire on a zone holding one: they fire here.
//  3. An infinite run, zeno or not, maps to an infinite path in a finite
//     graph, which must close a cycle.
// So no cycle and no detector firing mean no counterexample from any
// valuation of the starts; since the depth-first search reports one whenever
// one exists, and reports nothing else that stands (a run it finds in a
// widened zone is decided again exactly), it would report none either. A
// cycle proves nothing: it may run through valuations only the widening or
// the covering added.
//   With a scope (a leads-to p --> q with p and q clock-free), the search
// follows every state from the starts, letting time pass as the invariants
// allow, and the proof covers the nodes that satisfy not q and are reached
// from a node satisfying p and not q along arrows between nodes satisfying
// not q. Both operands hold on a whole zone or on none of it, so a node
// decides them for all its valuations, and so does the node covering it.
// Every reachable valuation lies in a node (the argument of the reachability
// search: exact successors, only widened), so every reachable p-state of a
// counterexample lies in such a node; where not q holds, letting time pass
// inside not q is letting it pass, so its run maps to a path along arrows as
// in 1, through nodes satisfying not q: all inside the scope. The detectors
// test the nodes of the scope, and the cycles are looked for among them.
#include "verifier/liveness_prover.h"

#include <algorithm>

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "engine/state_set.h"
#include "engine/transition_filter.h"
#include "runtime/tctl_expressions.h"
#include "verifier/delay_filters.h"
#include "verifier/detectors.h"
#include "verifier/job.h"
#include "verifier/liveness_checker.h"

LivenessProver::LivenessProver(const FilterConfiguration& configuration) {
    using Pairs = pipeline::AbstractFilter<Transition, Transition>;
    successor_ = members.adopt(configuration.createAs<Pairs>("new-successor-filter"));
    if (successor_ == nullptr) throw Bug("No filter \"new-successor-filter\" for the liveness proof");
    auto* extrapolation = configuration.createAs<pipeline::AbstractFilter<GlobalState, GlobalState>>("normalisation-filter");
    normalise_ = extrapolation != nullptr ? members.adopt(new SuccessorWrapperFilter(extrapolation)) : nullptr;
    transitions_ = members.adopt(new EnumeratingTransitionFilter());
    convex_ = members.adopt(new ConvexDelayFilter());
    restricted_ = members.adopt(new RestrictedDelayFilter());
    unrestricted_ = members.adopt(new ConvexDelayFilter(false));
    delay_ = convex_;
    deadlocks_ = members.adopt(new DeadlockDetector());
    unbounded_ = members.adopt(new UnboundednessDetector());
}

LivenessProver::~LivenessProver() { forget(); }

void LivenessProver::set(const void* key, void* value) {
    CompoundFilter::set(key, value);
    if (key == pipeline::keys::SYSTEM) {
        system_ = static_cast<System*>(value);
    } else if (key == pipeline::keys::STOP) {
        stop_ = true;
    } else if (key == pipeline::keys::JOB) {
        job_ = static_cast<AbstractJob*>(value);
    } else if (key == pipeline::keys::EXPRESSION) {
        auto* expression = static_cast<TCTLExpression*>(value);
        region_ = expression;
        if (left_) delay_ = unrestricted_;
        else if (expression == nullptr || expression->isConvex()) delay_ = convex_;
        else delay_ = restricted_;
    }
}

void LivenessProver::scopeTo(TCTLExpression* left) {
    left_ = left;
    delay_ = unrestricted_;
}

void LivenessProver::init() {
    pipeline::Filter<Transition, Transition>* p = successor_;
    p->connect(delay_);
    p = delay_;
    if (normalise_ != nullptr) {
        p->connect(normalise_);
        p = normalise_;
    }
    p->connect(members.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* t) { return arrive(t); })));
    auto* detected = members.adopt(pipeline::makeFunctionSink<Verdict>([this](Verdict*) {
        detected_ = true;
        return true;
    }));
    deadlocks_->connect(detected);
    unbounded_->connect(detected);
    transitions_->connect(members.adopt(pipeline::makeFunctionSink<Transition>([this](Transition* t) {
        // The enumeration ends with an empty transition, which is no step.
        if (*t->second != nullptr) enabled_.push_back(internEdges(t->second));
        return true;
    })));
    CompoundFilter::init();
}

void LivenessProver::finish() {
    forget();
    CompoundFilter::finish();
}

void LivenessProver::forget() {
    queue_.clear();
    scope_.clear();
    nodes_.clear();
    arrows_.clear();
    byKey_.clear();
    if (scratch_ != nullptr) scratch_->release();
    scratch_ = nullptr;
    if (probe_ != nullptr) probe_->release();
    probe_ = nullptr;
    inRegion_.clear();
    zones_.reset();
    discrete_.reset();
    allocator_.reset();
}

LivenessProver::Node LivenessProver::encode(const GlobalState& s) {
    if (zones_ == nullptr) {
        allocator_ = std::make_unique<DataAllocator>();
        discrete_ = storage::makeDiscreteStorage(*allocator_, 0, 1);
        zones_ = storage::makeZoneStorage(*allocator_, 0, 4);
    }
    Node node;
    node.handles = CompactState::store(*discrete_, *zones_, s);
    return node;
}

bool LivenessProver::sameDiscrete(const Node& node, const GlobalState& s) {
    const CompactState& handles = node.handles;
    if (matched_ && handles.control == matchedControl_ && handles.integers == matchedIntegers_) return true;
    if (!handles.sameDiscrete(*discrete_, s)) return false;
    matched_ = true;
    matchedControl_ = handles.control;
    matchedIntegers_ = handles.integers;
    return true;
}

GlobalState& LivenessProver::decode(int32_t n, bool withZone) {
    if (scratch_ == nullptr) scratch_ = system_->newState();
    decodeInto(*scratch_, n, withZone);
    return *scratch_;
}

void LivenessProver::decodeInto(GlobalState& s, int32_t n, bool withZone) {
    nodes_[size_t(n)].handles.decode(*discrete_, *zones_, s, withZone);
}

void LivenessProver::Group::add(const Candidate& candidate) {
    list(keyOf(candidate.signature)).push_back(candidate);
    if (++size_ >= spreadAt_) spread();
}

uint32_t LivenessProver::Group::keyOf(uint64_t signature) const {
    if (!spread_) return 0;
    uint32_t key = 0;
    for (uint32_t b = 0; b < spread_->width; ++b) key |= uint32_t((signature >> spread_->positions[b]) & 1) << b;
    return key;
}

// By the bits that split the group most evenly; a bit all or none of it has
// does not split it. Without any, the group stays as it is until it doubles.
void LivenessProver::Group::spread() {
    spreadAt_ = 2 * size_;
    if (spread_) return;
    size_t count[64] = {};
    for (const Candidate& c : flat_)
        for (uint64_t bits = c.signature; bits != 0; bits &= bits - 1) ++count[__builtin_ctzll(bits)];
    std::vector<std::pair<size_t, uint8_t>> order;
    const size_t n = flat_.size();
    for (uint8_t b = 0; b < 64; ++b)
        if (count[b] > 0 && count[b] < n) order.emplace_back(count[b] * 2 > n ? count[b] * 2 - n : n - count[b] * 2, b);
    if (order.empty()) return;
    std::sort(order.begin(), order.end());
    spread_ = std::make_unique<Spread>();
    spread_->width = uint32_t(std::min<size_t>(BITS, order.size()));
    for (uint32_t b = 0; b < spread_->width; ++b) spread_->positions[b] = order[b].second;
    spread_->buckets.resize(size_t(1) << spread_->width);
    for (const Candidate& c : flat_) spread_->buckets[keyOf(c.signature)].push_back(c);
    std::vector<Candidate>().swap(flat_);
}

template <class Visit>
void LivenessProver::Group::visitRelated(uint64_t signature, Visit visit, std::vector<uint32_t>& visited) {
    const uint32_t width = spread_ ? spread_->width : 0;
    const uint32_t key = keyOf(signature), all = (uint32_t(1) << width) - 1;
    // Buckets that may include the zone first: their keys are among its key's
    // bits; then those it may include, whose keys have all of its bits.
    visited.clear();
    for (uint32_t b = key;; b = (b - 1) & key) {
        visited.push_back(b);
        if (b == 0) break;
    }
    const uint32_t rest = all & ~key;
    for (uint32_t t = rest; t != 0; t = (t - 1) & rest) visited.push_back(key | t);
    bool dropped = false;
    for (uint32_t b : visited) {
        std::vector<Candidate>& candidates = list(b);
        bool more = true;
        for (size_t k = candidates.size(); more && k-- > 0;) {
            more = visit(candidates[k]);
            dropped |= candidates[k].node < 0;
        }
        if (!more) break;
    }
    if (!dropped) return;
    for (uint32_t b : visited) {
        std::vector<Candidate>& candidates = list(b);
        const size_t before = candidates.size();
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.node < 0; }),
                         candidates.end());
        size_ -= uint32_t(before - candidates.size());
    }
}

// A state the search reached by a step from source_ (none for a start).
bool LivenessProver::arrive(Transition* item) {
    GlobalState* s = item->first;
    const uint32_t dim = s->getDimension();
    Group& candidates = byKey_[AbstractStateSet::hashOf(*s)];
    const uint64_t signature = dbmOrderSignature(s->getZoneMatrix(), dim);
    int32_t target = -1;
    matched_ = false;
    // Newest first: a later zone of a discrete part tends to be the larger.
    // Zones a new one includes leave the candidates and are forwarded to the
    // node that covers them: any covering zone will do as an arrow's target
    // (the valuations of a run there lie in the covering zone too, whose own
    // arrows cover their steps), and as a start, so a forwarded node that
    // was not expanded yet never is. The order signatures skip most zones
    // that cannot be related.
    covered_.clear();
    candidates.visitRelated(signature, [&](Candidate& candidate) {
        const uint64_t other = candidate.signature;
        const bool inside = (other & ~signature) == 0, outside = (signature & ~other) == 0;
        if (!inside && !outside) return true;
        const Node& stored = nodes_[size_t(candidate.node)];
        if (!sameDiscrete(stored, *s)) return true;
        const ZoneRelation relation = zones_->relation(s->getZoneMatrix(), dim, stored.handles.zone);
        if ((relation & Subset) != 0) {
            target = candidate.node;
            return false;
        }
        if (relation == Superset) {
            covered_.push_back(candidate.node);
            candidate.node = -1;
        }
        return true;
    }, visited_);
    if (target < 0) {
        target = int32_t(nodes_.size());
        nodes_.push_back(encode(*s));
        candidates.add(Candidate{target, signature});
        ++stored_;
        queue_.push_back(target);
        // With a scope, only its nodes are tested, as they enter it.
        if (left_) classify(target, *s);
        else detect(*s);
    }
    for (int32_t n : covered_) {
        nodes_[size_t(n)].forward = target;
        // The node standing in for one of the scope is in it too.
        if (left_ && scope_[size_t(n)]) enterScope(target);
    }
    s->release();
    if (left_ && source_ >= 0 && scope_[size_t(source_)] && inRegion_[size_t(target)]) enterScope(target);
    // With a scope, only arrows inside the region are followed, by the scope
    // and by the cycles among its nodes.
    if (source_ >= 0 && (!left_ || (inRegion_[size_t(source_)] && inRegion_[size_t(target)]))) {
        Node& from = nodes_[size_t(source_)];
        const auto first = arrows_.begin() + std::ptrdiff_t(from.firstArrow);
        const Arrow arrow{item->second, target};
        if (std::find(first, arrows_.end(), arrow) == arrows_.end()) {
            arrows_.push_back(arrow);
            ++from.arrowCount;
        }
    }
    return true;
}

void LivenessProver::addStart(GlobalState* s) {
    // A detector fired: the proof has failed already.
    if (detected_) return;
    source_ = -1;
    Transition first(s->clone(), emptyEdgeArray());
    delay_->put(&first);
}

bool LivenessProver::search() {
    while (!queue_.empty() && !detected_ && !stop_) {
        const int32_t n = queue_.front();
        queue_.pop_front();
        if (nodes_[size_t(n)].forward >= 0) continue;
        nodes_[size_t(n)].expanded = true;
        // Storing the successors encodes them; nothing decodes meanwhile.
        GlobalState& s = decode(n, true);
        if (left_ && scope_[size_t(n)]) {
            detect(s);
            if (detected_) break;
        }
        enabled_.clear();
        transitions_->put(&s);
        source_ = n;
        nodes_[size_t(n)].firstArrow = uint32_t(arrows_.size());
        for (ConstEdgeArray edges : enabled_) {
            if (job_ != nullptr) job_->progress();
            Transition step(s.clone(), edges);
            successor_->put(&step);
        }
        ++explored_;
    }
    source_ = -1;
    return !detected_ && !stop_;
}

int32_t LivenessProver::standIn(int32_t n) {
    int32_t last = n;
    while (nodes_[size_t(last)].forward >= 0) last = nodes_[size_t(last)].forward;
    // Every node on the chain now forwards straight to its end.
    while (n != last) n = std::exchange(nodes_[size_t(n)].forward, last);
    return last;
}

namespace {

// An operand that cannot be evaluated ends the proof: the depth-first search
// reports it as it meets it.
bool evaluate(TCTLExpression& expression, GlobalState& s, bool& holds) {
    try {
        holds = expression.satisfies(s);
        return true;
    } catch (const CannotEvaluateExpression&) {
        return false;
    }
}

}  // namespace

void LivenessProver::classify(int32_t n, GlobalState& s) {
    bool region = false, left = false;
    scope_.push_back(0);
    inRegion_.push_back(0);
    if (!evaluate(*region_, s, region) || (region && !evaluate(*left_, s, left))) {
        detected_ = true;
        return;
    }
    inRegion_[size_t(n)] = region;
    if (region && left) enterScope(n);
}

void LivenessProver::detect(GlobalState& s) {
    Transition item(&s, emptyEdgeArray());
    deadlocks_->put(&item);
    unbounded_->put(&item);
}

void LivenessProver::enterScope(int32_t n) {
    if (probe_ == nullptr) probe_ = system_->newState();
    entering_.push_back(n);
    while (!entering_.empty()) {
        const int32_t m = standIn(entering_.back());
        entering_.pop_back();
        if (scope_[size_t(m)]) continue;
        scope_[size_t(m)] = 1;
        const Node& node = nodes_[size_t(m)];
        if (!node.expanded) continue;
        decodeInto(*probe_, m, true);
        detect(*probe_);
        for (uint32_t a = node.firstArrow; a < node.firstArrow + node.arrowCount; ++a)
            if (inRegion_[size_t(arrows_[a].target)]) entering_.push_back(arrows_[a].target);
    }
}

// The strongly connected components with a cycle (Tarjan, without recursion),
// over the nodes that are not forwarded, once every arrow's target is.
std::vector<std::vector<int32_t>> LivenessProver::components() const {
    const size_t count = nodes_.size();
    std::vector<int32_t> index(count, -1), low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<int32_t> stack;
    std::vector<std::pair<int32_t, size_t>> calls;
    std::vector<std::vector<int32_t>> found;
    int32_t counter = 0;
    for (size_t root = 0; root < count; ++root) {
        if (index[root] >= 0 || nodes_[root].forward >= 0 || (!scope_.empty() && !scope_[root])) continue;
        auto open = [&](int32_t v) {
            index[size_t(v)] = low[size_t(v)] = counter++;
            stack.push_back(v);
            onStack[size_t(v)] = 1;
            calls.emplace_back(v, 0);
        };
        open(int32_t(root));
        while (!calls.empty()) {
            const int32_t v = calls.back().first;
            const Node& node = nodes_[size_t(v)];
            const Arrow* next = arrows_.data() + node.firstArrow;
            if (calls.back().second < node.arrowCount) {
                const int32_t w = next[calls.back().second++].target;
                if (!scope_.empty() && !scope_[size_t(w)]) continue;
                if (index[size_t(w)] < 0) open(w);
                else if (onStack[size_t(w)]) low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const int32_t u = calls.back().first;
                low[size_t(u)] = std::min(low[size_t(u)], low[size_t(v)]);
            }
            if (low[size_t(v)] != index[size_t(v)]) continue;
            std::vector<int32_t> component;
            for (;;) {
                const int32_t w = stack.back();
                stack.pop_back();
                onStack[size_t(w)] = 0;
                component.push_back(w);
                if (w == v) break;
            }
            const bool loop =
                std::any_of(next, next + node.arrowCount, [v](const Arrow& arrow) { return arrow.target == v; });
            if (component.size() > 1 || loop) found.push_back(std::move(component));
        }
    }
    return found;
}

namespace {

// Whether two closed, non-empty zones share no valuation: then some pair of
// their bounds contradicts (a cycle of length two). Only a fast way out: an
// intersection it lets through may still turn out empty.
bool disjoint(const std::vector<int32_t>& a, const std::vector<int32_t>& b, uint32_t dim) {
    const RawBound* x = a.data() + 1;
    const RawBound* y = b.data() + 1;
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            if (i == j) continue;
            const RawBound u = x[i * dim + j], v = y[j * dim + i];
            if (u == RAW_INFINITY || v == RAW_INFINITY) continue;
            const int32_t sum = rawValue(u) + rawValue(v);
            if (sum < 0 || (sum == 0 && (rawIsStrict(u) || rawIsStrict(v)))) return true;
        }
    return false;
}

}  // namespace

// The valuations of the component's zones from which a step along an arrow
// of the component is always possible again: each node keeps a union of
// zones, cut down to the valuations from which some arrow leads, after its
// target's delays, into what its target keeps, until nothing changes. The
// valuations at which an infinite run staying in the component takes its
// steps form such a set, so they survive; an empty fixed point shows there
// is no such run. The delays are let pass through valuations outside the
// region and the invariants, which only keeps more.
bool LivenessProver::fixedPointEmpty(const std::vector<int32_t>& component, int64_t& budget) {
    std::unordered_map<int32_t, size_t> slot;
    for (size_t i = 0; i < component.size(); ++i) slot.emplace(component[i], i);
    const size_t count = component.size();
    // The pre-images along an arrow stay valid until its target changes:
    // version counts the changes of each node, seen the one they were
    // computed for.
    struct Step {
        ConstEdgeArray edges;
        size_t target;
        uint32_t seen;
        std::vector<Zone> pre;
        std::unique_ptr<System::Enabling> enabling;  // recorded when first needed
    };
    std::vector<std::vector<Zone>> kept(count);
    std::vector<std::vector<Step>> arrows(count);
    std::vector<std::vector<size_t>> in(count);
    std::vector<uint32_t> version(count, 0);
    std::vector<char> delays(count);
    for (size_t i = 0; i < count; ++i) {
        GlobalState& s = decode(component[i], true);
        const int32_t* area = s.getZoneArea();
        kept[i].emplace_back(area, area + 1 + size_t(s.getDimension()) * s.getDimension());
        delays[i] = delayAllowed(*system_, s);
        const Node& node = nodes_[size_t(component[i])];
        for (uint32_t a = node.firstArrow; a < node.firstArrow + node.arrowCount; ++a) {
            auto j = slot.find(arrows_[a].target);
            if (j == slot.end()) continue;
            arrows[i].push_back(Step{arrows_[a].edges, j->second, ~0u, {}, nullptr});
            in[j->second].push_back(i);
        }
    }
    const auto dim = uint32_t(kept[0][0][0]);
    std::deque<size_t> work;
    std::vector<char> queued(count, 1);
    // Root first: on crossing-07 this takes 12% fewer steps than the order
    // in which the component was closed. Any order reaches the same fixed
    // point.
    for (size_t i = count; i-- > 0;) work.push_back(i);
    std::vector<const Zone*> step;
    std::vector<Zone> next;
    Zone cut;
    while (!work.empty()) {
        if (stop_ || budget < 0) return false;
        if (job_ != nullptr) job_->progress();
        const size_t i = work.front();
        work.pop_front();
        queued[i] = 0;
        if (kept[i].empty()) continue;
        // Only the discrete part is read: by the enabling zones.
        GlobalState* s = nullptr;
        step.clear();
        for (Step& arrow : arrows[i]) {
            const size_t j = arrow.target;
            if (arrow.seen != version[j]) {
                if (arrow.enabling == nullptr) {
                    if (s == nullptr) s = &decode(component[i], false);
                    arrow.enabling = std::make_unique<System::Enabling>(system_->enabling(*s, arrow.edges));
                }
                arrow.seen = version[j];
                // The zones of the last pre-image are written over.
                size_t used = 0;
                for (const Zone& zone : kept[j]) {
                    if (used == arrow.pre.size()) arrow.pre.emplace_back();
                    Zone& d = arrow.pre[used];
                    d.assign(zone.begin(), zone.end());
                    if (delays[j]) dbmPast(d.data() + 1, dim, 1);
                    System::applyEnabling(*arrow.enabling, d.data());
                    if (!dbmIsEmpty(d.data() + 1, dim)) ++used;
                }
                arrow.pre.resize(used);
            }
            for (const Zone& d : arrow.pre) step.push_back(&d);
        }
        // A zone of the step that another includes adds no valuation, and
        // would only cut the kept zones into more pieces.
        for (size_t a = 0; a < step.size();) {
            bool inside = false;
            for (size_t b = 0; b < step.size() && !inside; ++b) {
                if (a == b) continue;
                const ZoneRelation relation = dbmCompare(step[a]->data() + 1, dim, step[b]->data() + 1);
                inside = relation == Subset || (relation == Equal && b < a);
            }
            if (inside) {
                step[a] = step.back();
                step.pop_back();
            } else {
                ++a;
            }
        }
        // A zone inside one zone of the step stays whole; any other is cut
        // into its parts inside the step's zones. A zone only a union covers
        // is split although the set stays the same, and found unchanged the
        // next time, since each part lies in one zone of the step.
        bool changed = false;
        next.clear();
        for (Zone& z : kept[i]) {
            const bool whole = std::any_of(step.begin(), step.end(), [&](const Zone* p) {
                return (dbmCompare(z.data() + 1, dim, p->data() + 1) & Subset) != 0;
            });
            if (whole) {
                next.push_back(std::move(z));
                continue;
            }
            changed = true;
            const size_t first = next.size();
            for (const Zone* p : step) {
                if (disjoint(z, *p, dim)) continue;
                --budget;
                cut.assign(z.begin(), z.end());
                if (!dbmIntersect(cut.data() + 1, dim, p->data() + 1)) continue;
                bool inside = false;
                for (size_t k = first; k < next.size() && !inside; ++k) {
                    const ZoneRelation relation = dbmCompare(cut.data() + 1, dim, next[k].data() + 1);
                    if ((relation & Subset) != 0) {
                        inside = true;
                    } else if (relation == Superset) {
                        next[k] = std::move(next.back());
                        next.pop_back();
                        --k;
                    }
                }
                if (!inside) next.push_back(cut);
            }
        }
        kept[i].swap(next);
        if (!changed) continue;
        ++version[i];
        for (size_t before : in[i])
            if (!queued[before]) {
                queued[before] = 1;
                work.push_back(before);
            }
    }
    return std::all_of(kept.begin(), kept.end(), [](const std::vector<Zone>& zones) { return zones.empty(); });
}

bool LivenessProver::prove() {
    bool proven = search();
    if (proven) {
        for (Arrow& arrow : arrows_) arrow.target = standIn(arrow.target);
        // A bound on the work of the fixed points, in zones intersected: past
        // it the proof gives up (which never changes a verdict) rather than
        // outlast the search it would save.
        int64_t budget = 64 * (int64_t(nodes_.size()) + 1000);
        for (const std::vector<int32_t>& component : components()) {
            proven = fixedPointEmpty(component, budget);
            if (!proven) break;
        }
    }
    forget();
    detected_ = false;
    stop_ = false;
    return proven;
}
