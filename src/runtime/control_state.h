// A location of a compiled process, as states and Location variables name it.
#pragma once

#include <cstdint>
#include <string>

class ControlState {
public:
    int32_t processIndex = 0;
    int32_t id = 0;             // position in the system's location vector
    int32_t locationIndex = 0;  // number within its template
    bool committed = false;
    bool urgent = false;
    std::string name;
};
