// The in-memory trace store and the filter that fills it during a search.
#include "verifier/trace_store.h"

#include "base/exceptions.h"
#include "engine/pipeline/filter_configuration.h"
#include "engine/pipeline/keys.h"
#include "state/global_state.h"

int MemoryTraceStore::add(ConstEdgeArray edges, int parent) {
    // A parent at or after the new entry could close a cycle and hang every
    // later walk: refuse it here, where it costs one comparison.
    if (parent < -1 || parent >= size_) throw Bug("Invalid parent %d in a trace store of %d entries", parent, size_);
    if (size_ == int(blocks_.size()) * BLOCK) blocks_.emplace_back(new Entry[BLOCK]);
    blocks_[std::size_t(size_ / BLOCK)][size_ % BLOCK] = Entry{edges, parent};
    return size_++;
}

void MemoryTraceStore::removeLast() {
    if (size_ > 0) --size_;
}

base::Ref<Trace> MemoryTraceStore::createTrace(int e) {
    if (!valid(e)) return base::Ref<Trace>(new NullTrace());
    base::Ref<MTSTrace> trace(new MTSTrace());
    for (int i = e; at(i).parent != -1; i = at(i).parent) trace->prepend(at(i).edges);
    trace->reset();
    return trace;
}

base::Ref<Trace> MemoryTraceStore::createTrace(int e, int b) {
    if (e == b || !valid(e) || !valid(b)) return base::Ref<Trace>(new NullTrace());
    base::Ref<MTSTrace> trace(new MTSTrace());
    for (int i = b; i != e; i = at(i).parent) {
        if (at(i).parent == -1) throw Bug("Invalid arguments in call to MemoryTraceStore::createTrace");
        trace->prepend(at(i).edges);
    }
    trace->reset();
    return trace;
}

void TraceStoreFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::TRACESTORE) store_ = static_cast<TraceStore*>(value);
}

bool TraceStoreFilter::put(Transition* item) {
    if (!store_) return output->put(item);
    const int index = store_->add(item->second, item->first->traceIndex);
    item->first->traceIndex = index;
    const bool accepted = output->put(item);
    // Stages further down may have added entries of their own meanwhile;
    // then this one stays, unreferenced, rather than taking theirs.
    if (!accepted && store_->size() == index + 1) store_->removeLast();
    return accepted;
}

void registerTraceStoreFilter() {
    FilterConfiguration::setDefault("tracestore-filter", [] { return new TraceStoreFilter(); });
}
