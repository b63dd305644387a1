#!/bin/bash
# Prints a syntaxCheck request for a large generated model of the given shape
# and size or, with "answer", what the server answers to it. Tools generate
# models like these; checking them must take time and memory (close to)
# linear in their size.
# usage: generate-large.sh <shape> <n> [answer]
set -eu
shape=$1
n=$2
answer=${3:-}
awk -v shape="$shape" -v n="$n" -v answer="$answer" '
function emit(s) { printf "%s", s }
function template() {
    emit("<template><name>P</name>" params "<location id=\"a\"/><init ref=\"a\"/></template>")
}
# The answer to a model without errors whose one process is `process`.
function accepted(process, instanceOf, arguments) {
    emit("ok\n.\nok\n.\n1\n.\n.\n" process "\n" instanceOf "\n" arguments ".\n.\n")
}
BEGIN {
    params = ""
    if (shape == "comments") {
        # element text split by comments into n pieces
        if (answer) { accepted("P", "P", ""); exit }
        emit("syntaxCheck\n<nta><declaration>int x")
        for (i = 0; i < n; i++) emit("<!---->x")
        emit(";</declaration>")
        template()
        emit("<system>system P;</system>")
    } else if (shape == "templates") {
        # many sibling elements of one tag, each with its own path
        if (answer) { accepted("T0", "T0", ""); exit }
        emit("syntaxCheck\n<nta><declaration></declaration>")
        for (i = 0; i < n; i++) emit("<template><name>T" i "</name><location id=\"a\"/><init ref=\"a\"/></template>")
        emit("<system>system T0;</system>")
    } else if (shape == "transitions") {
        # many sibling elements, each with an error reported at its path
        if (answer) {
            emit("ok\n.\nok\n")
            for (i = 1; i <= n; i++)
                emit("error\n/nta/template[1]/transition[" i "]/label[1].\n1 2 1 2\nsyntax error, unexpected $end.\n")
            emit(".\n0\n")
            exit
        }
        emit("syntaxCheck\n<nta><template><name>P</name><location id=\"a\"/><init ref=\"a\"/>")
        for (i = 0; i < n; i++)
            emit("<transition><source ref=\"a\"/><target ref=\"a\"/><label kind=\"guard\">(</label></transition>")
        emit("</template><system>system P;</system>")
    } else if (shape == "constant-chain") {
        # each constant defined from the previous one and used as an array size
        if (answer) { accepted("P", "P", ""); exit }
        emit("syntaxCheck\n<nta><declaration>const int c0 = 1;")
        for (i = 0; i < n; i++) emit("const int c" i + 1 " = c" i " + 1; int a" i "[c" i + 1 "];")
        emit("</declaration>")
        template()
        emit("<system>system P;</system>")
    } else if (shape == "instances") {
        # n constants and n instances of one template
        if (answer) { accepted("Q0", "P", "v\n0.\n"); exit }
        emit("syntaxCheck\n<nta><declaration>")
        for (i = 0; i < n; i++) emit("const int k" i " = " i ";")
        emit("</declaration>")
        params = "<parameter>int v</parameter>"
        template()
        emit("<instantiation>")
        for (i = 0; i < n; i++) emit("Q" i " = P(" i ");")
        emit("</instantiation><system>system Q0;</system>")
    } else if (shape == "call-chain") {
        # each function changes its own variable and calls the previous one
        if (answer) { accepted("P", "P", ""); exit }
        emit("syntaxCheck\n<nta><declaration>int v0; void f0() { v0 = 1; }")
        for (i = 1; i < n; i++) emit("int v" i "; void f" i "() { v" i " = 1; f" i - 1 "(); }")
        emit("</declaration>")
        template()
        emit("<system>system P;</system>")
    } else if (shape == "array") {
        # an uploaded array of n variables, compiled: one variable each
        if (answer) {
            emit("ok\n.\nok\n.\n1\n")
            for (i = 0; i < n; i++) emit("a[" i "] ")
            emit(".\nt(0) .\nP\nP\n.\n.\n")
            exit
        }
        emit("newXMLSystem2\n<nta><declaration>int[0,1] a[" n "];</declaration>")
        template()
        emit("<system>system P;</system>")
    } else {
        print "unknown shape: " shape > "/dev/stderr"
        exit 2
    }
    emit("</nta>\n.\n")
}'
