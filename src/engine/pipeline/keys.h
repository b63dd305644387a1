// The configuration keys through which set() hands collaborators to filters.
// Filters compare a key by address: always pass these constants, never a
// string with the same text.
#pragma once

namespace pipeline::keys {

// Gives each configuration key one object whose address identifies it. Inline constexpr arrays
// have the same address in every translation unit, so the set() methods of the state sets can pick
// out their key with a plain pointer comparison and never read the text.
inline constexpr char SYSTEM[] = "old-quarvel:SYSTEM";
inline constexpr char EXPRESSION[] = "old-quarvel:EXPRESSION";
inline constexpr char EXPRESSION_INFO[] = "old-quarvel:EXPRESSION_INFO";
inline constexpr char PWLISTFACTORY[] = "old-quarvel:PWLISTFACTORY";
inline constexpr char PWLIST[] = "old-quarvel:PWLIST";
inline constexpr char PASSEDLISTFACTORY[] = "old-quarvel:PASSEDLISTFACTORY";
inline constexpr char PASSEDLIST[] = "old-quarvel:PASSEDLIST";
inline constexpr char TRACESTORE[] = "old-quarvel:TRACESTORE";
inline constexpr char STOP[] = "old-quarvel:STOP";
inline constexpr char REUSE[] = "old-quarvel:REUSE";
inline constexpr char SILENT[] = "old-quarvel:SILENT";
inline constexpr char JOB[] = "old-quarvel:JOB";
inline constexpr char STATISTICS[] = "old-quarvel:STATISTICS";
inline constexpr char PASSEDSIZE[] = "old-quarvel:PASSEDSIZE";
inline constexpr char REDUCE[] = "old-quarvel:REDUCE";
inline constexpr char PRUNING[] = "old-quarvel:PRUNING";
inline constexpr char MINCOST[] = "old-quarvel:MINCOST";
inline constexpr char SUPCOST[] = "old-quarvel:SUPCOST";
inline constexpr char INFCOST[] = "old-quarvel:INFCOST";
inline constexpr char SIMULATION[] = "old-quarvel:SIMULATION";

// Each array decays to its own address here, so an element compares equal to the constant it was
// made from. A new key has to be added to this list by hand, or a loop over it will miss the key.
inline constexpr const char* ALL[] = {
    SYSTEM, EXPRESSION, EXPRESSION_INFO, PWLISTFACTORY, PWLIST, PASSEDLISTFACTORY, PASSEDLIST,
    TRACESTORE, STOP, REUSE, SILENT, JOB, STATISTICS, PASSEDSIZE, REDUCE, PRUNING, MINCOST,
    SUPCOST, INFCOST, SIMULATION};

}  // namespace pipeline::keys
