// Visitors over the compiled model and over the clock-constraint and property
// objects; every operation does nothing unless a visitor overrides it.
#pragma once

class System;
class Process;
class ControlState;
class Edge;
class CDDDeadlockExpr;
class NotDeadlockExpr;
class ClockExpr;
class AndExpr;
class OrExpr;
class TCTLExpressionAdaptor;

class ModelVisitor {
public:
    virtual ~ModelVisitor() = default;
    virtual void visitSystem(System&) {}
    virtual void visitProcess(Process&) {}
    virtual void visitLocation(ControlState&) {}
    virtual void visitEdge(Edge&) {}
};

// Traversal is post-order: a system visits its processes, a process its
// locations and then its edges, before visiting itself.
class ModelElement {
public:
    virtual ~ModelElement() = default;
    virtual void accept(ModelVisitor&) {}
};

class TCTLVisitor {
public:
    virtual ~TCTLVisitor() = default;
    virtual void visitCDDDeadlockExpr(CDDDeadlockExpr&) {}
    virtual void visitNotDeadlockExpr(NotDeadlockExpr&) {}
    virtual void visitClockExpr(ClockExpr&) {}
    virtual void visitAndExpr(AndExpr&) {}
    virtual void visitOrExpr(OrExpr&) {}
    virtual void visitTCTLExpressionAdaptor(TCTLExpressionAdaptor&) {}
};
