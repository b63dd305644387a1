// The recording view behind the enabling zone of a transition.
#include "runtime/region_recorder.h"

#include <cstddef>

RegionRecorder::RegionRecorder(GlobalState& source)
    : source_(source),
      integers_(source.getIntegers(), source.getIntegers() + source.getIntegerCount()),
      metas_(source.getMetaVariables(), source.getMetaVariables() + source.getMetaCount()) {}

bool RegionRecorder::constrain(const int32_t* constraints, int count) {
    constraints_.insert(constraints_.end(), constraints, constraints + 3 * size_t(count));
    return true;
}
