// Reading model documents: element paths, the builder calls a document
// produces, and how broken documents are reported.
#include <gtest/gtest.h>

#include <libxml/xmlreader.h>

#include "frontend/xml_reader.h"
#include "parser_recorder.h"

using namespace TRELVO;
using TRELVO::test::RecordingBuilder;

namespace {

// What one reading left behind, flattened to strings so that tests compare plain text and need
// neither the builder nor the collector afterwards.
struct Read {
    std::string calls;
    std::vector<std::string> errors;  // "path|first line:first column|message"
};

// Runs the reader over a document held in memory. The builder comes in by reference, so a test can
// pass a subclass that refuses certain calls. The size is passed along, so odd bytes in a document
// do not cut it short. XML_PARSE_NOCDATA turns CDATA sections into ordinary text, and
// XML_PARSE_NONET forbids network access while parsing.
Read readDocument(const std::string& xml, RecordingBuilder& builder, bool newSyntax = true) {
    ErrorCollector errors;
    xmlTextReader* reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "", nullptr,
                                               XML_PARSE_NOCDATA | XML_PARSE_NONET);
    readXmlDocument(reader, builder, errors, newSyntax);
    Read result{builder.transcript(), {}};
    for (const TRELVO::error_t& e : errors.getErrors())
        result.errors.push_back(e.xpath + "|" + std::to_string(e.position.first_line) + ":" +
                                std::to_string(e.position.first_column) + "|" + e.message);
    // Stands in the helper so that it is checked after every reading, including those that broke
    // off in the middle of an element.
    EXPECT_EQ(errors.getCurrentPath(), nullptr) << "the path must not outlive the reader";
    return result;
}

// The builder may die with this call, since the result holds its own copy of the transcript.
Read readDocument(const std::string& xml) {
    RecordingBuilder builder;
    return readDocument(xml, builder);
}

// Wraps the body in the smallest valid surroundings, so an error a test sees comes from the body.
// The template is always the first one, hence the /nta/template[1] in the expected paths.
std::string templateWith(const std::string& body) {
    return "<nta><template><name>P</name>" + body + "</template><system>system P;</system></nta>";
}

}  // namespace

// Walks a path by hand through two templates. The number in brackets counts elements of the same
// tag under the same parent, starting at 1, while nta and declaration carry no number.
TEST(XmlPath, NumbersRepeatedElementsAmongTheirSiblings) {
    Path path;
    EXPECT_EQ(path.get(), "");
    path.push(TAG_NTA);
    path.push(TAG_DECLARATION);
    EXPECT_EQ(path.get(), "/nta/declaration");
    EXPECT_EQ(path.pop(), TAG_DECLARATION);
    for (int t = 0; t < 2; ++t) {
        path.push(TAG_TEMPLATE);
        // The first template is pushed and popped empty. It still counts, so the second one
        // becomes template[2].
        if (t == 1) {
            path.push(TAG_NAME);
            path.pop();
            for (int e = 0; e < 3; ++e) {
                path.push(TAG_TRANSITION);
                // The third transition stays open, because the label has to be pushed beneath it.
                if (e < 2) path.pop();
            }
            path.push(TAG_LABEL);
            // The name pushed earlier does not raise the transition count, and the label count
            // starts afresh inside the new transition.
            EXPECT_EQ(path.get(), "/nta/template[2]/transition[3]/label[1]");
            EXPECT_EQ(path.pop(), TAG_LABEL);
            EXPECT_EQ(path.pop(), TAG_TRANSITION);
        }
        EXPECT_EQ(path.pop(), TAG_TEMPLATE);
    }
    EXPECT_EQ(path.pop(), TAG_NTA);
    // Popping an empty path gives -1 instead of a tag, so one pop too many can be noticed.
    EXPECT_EQ(path.pop(), -1);
}

TEST(XmlReader, DrivesTheBuilderThroughADocument) {
    // The XML declaration must follow the opening parenthesis directly, since it may stand only at
    // the very start of a document.
    const std::string xml = R"(<?xml version="1.0"?>
<nta>
  <declaration>int v;</declaration>
  <template>
    <name x="1" y="2"> P </name>
    <parameter>int &amp;a, const int b</parameter>
    <declaration>clock x;</declaration>
    <location id="id0"><name>A</name><label kind="invariant">x &lt;= b</label></location>
    <location id="id1"><label kind="comments">nothing here</label><committed/></location>
    <location id="id2"><name>C</name><urgent/></location>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id1"/>
      <label kind="select">i : int[0,2]</label><label kind="guard">x > 1</label>
      <label kind="synchronisation">c!</label><label kind="assignment">x = 0</label>
      <nail x="1" y="1"/><nail x="2" y="2"/></transition>
    <transition><source ref="id1"/><target ref="id2"/><label kind="comments">a.b</label></transition>
  </template>
  <instantiation><![CDATA[Q = P(v, 1);]]></instantiation>
  <system>system Q;</system>
</nta>)";
    Read read = readDocument(xml);
    EXPECT_EQ(read.errors, std::vector<std::string>{});
    // The whole transcript is compared, so order matters as much as content. Parameters are parsed
    // before procBegin, which needs their number, 2. An invariant's expression calls come before
    // procState, whose flag tells that one is waiting. The location without a name is called _id1
    // after its id. Labels of kind comments and the nails lead to no call.
    EXPECT_EQ(read.calls,
              "typeName(0,int,0) declVar(v,0,false) declVarEnd() "
              "typeName(0,int,0) declParameter(a,true,0) declParameterEnd() "
              "typeName(1,int,0) declParameter(b,false,0) declParameterEnd() "
              "procBegin(P,2) "
              "typeName(0,clock,0) declVar(x,0,false) declVarEnd() "
              "exprId(x) exprId(b) exprBinary(<=) procState(A,true) "
              "procState(_id1,false) procStateCommit(_id1) "
              "procState(C,false) procStateUrgent(C) "
              "procStateInit(A) "
              "procEdgeBegin(A,_id1) exprNar(0) exprNar(2) typeName(0,int,2) procSelect(i) "
              "exprId(x) exprNar(1) exprBinary(>) procGuard((x > 1)) "
              "exprId(c) procSync(c!) "
              "exprId(x) exprNar(0) exprAssignment(=) procUpdate((x = 0)) "
              "procEdgeEnd(A,_id1) "
              "procEdgeBegin(_id1,C) procEdgeEnd(_id1,C) "
              "procEnd() "
              "instantiationBegin(Q,P) exprId(v) exprArg(0) exprNar(1) exprArg(1) instantiationEnd(Q,P,2) "
              "process(Q) done()");
}

// Blanks around a name are dropped and characters such as $ and # pass, while a keyword like
// system, a leading digit, an inner blank or a minus sign is refused. A refused name reaches the
// builder as an empty one, just as a missing name does, but only the refused one is reported.
TEST(XmlReader, NamesOfTemplatesAndLocations) {
    struct Case {
        std::string name;
        std::string procBegin;  // the name the template gets
        // Empty when the name must be accepted without an error.
        std::string error;
    } cases[] = {
        {"<name> P1 </name>", "procBegin(P1,0)", ""},
        {"<name>select</name>", "procBegin(select,0)", ""},
        {"<name>a$b#c</name>", "procBegin(a$b#c,0)", ""},
        {"<name>system</name>", "procBegin(,0)", "/nta/template[1]/name|-1:-1|Keywords are not allowed here"},
        {"<name>imply</name>", "procBegin(,0)", "/nta/template[1]/name|-1:-1|Keywords are not allowed here"},
        {"<name>1P</name>", "procBegin(,0)", "/nta/template[1]/name|-1:-1|Invalid identifier"},
        {"<name>P Q</name>", "procBegin(,0)", "/nta/template[1]/name|-1:-1|Invalid identifier"},
        {"<name>P-</name>", "procBegin(,0)", "/nta/template[1]/name|-1:-1|Invalid identifier"},
        {"<name><!-- none --></name>", "procBegin(,0)", ""},
        {"", "procBegin(,0)", ""},
    };
    for (const Case& c : cases) {
        Read read = readDocument("<nta><template>" + c.name +
                                 "<location id='l'/><init ref='l'/></template><system>system P;</system></nta>");
        // The search covers the run from procBegin to procEnd, which shows that a refused name
        // does not stop the rest of the template. The location has an id but no name and so
        // becomes _l.
        EXPECT_NE(read.calls.find(c.procBegin + " procState(_l,false) procStateInit(_l) procEnd()"), std::string::npos)
            << c.name << ": " << read.calls;
        std::vector<std::string> expected;
        // With an empty error the expected list stays empty, so the comparison also demands that
        // nothing was reported.
        if (!c.error.empty()) expected.push_back(c.error);
        EXPECT_EQ(read.errors, expected) << c.name;
    }
}

// The path in each record shows how far the reader had come. An unknown tag is not part of it, so
// <colour/> is reported at the declaration before it. A missing target is noticed when the next
// element is read, and the path is then /nta/system. A document that breaks off inside an element
// keeps that element's path.
TEST(XmlReader, StructureErrorsEndTheReadingAsErrorRecords) {
    struct Case {
        std::string xml;
        std::string error;
    } cases[] = {
        {"<model><system>system P;</system></model>", "|-1:-1|Missing nta element"},
        {"<template/>", "/template[1]|-1:-1|Missing nta element"},
        {"<!-- old format --><model/>", "|-1:-1|Missing nta element"},
        {"<!DOCTYPE model><model><nta/></model>", "|-1:-1|Missing nta element"},
        {"<nta><declaration>int x;</declaration><colour/></nta>", "/nta/declaration|-1:-1|Unknown tag in XML file"},
        {templateWith("<location id='a'/><init ref='a'/><transition><source ref='b'/><target ref='a'/></transition>"),
         "/nta/template[1]/transition[1]/source|-1:-1|Missing reference"},
        {templateWith("<location id='a'/><init ref='a'/><transition><target ref='a'/></transition>"),
         "/nta/template[1]/transition[1]/target|-1:-1|Missing source element"},
        {templateWith("<location id='a'/><init ref='a'/><transition><source ref='a'/></transition>"),
         "/nta/system|-1:-1|Missing target element"},
        {"<nta><declaration>int x;", "/nta/declaration|-1:-1|Unexpected end of XML document"},
        {"<nta><declaration>int x;</nta>", "|-1:-1|Unexpected end of XML document"},
        {"\x01\x02\xff garbage", "|-1:-1|Unexpected end of XML document"},
        {"\n", "|-1:-1|Unexpected end of XML document"},
    };
    for (const Case& c : cases) {
        Read read = readDocument(c.xml);
        // A list of exactly one record shows that the first structure error ends the reading, with
        // no further errors in its wake.
        EXPECT_EQ(read.errors, std::vector<std::string>{c.error}) << c.xml;
    }
}

TEST(XmlReader, ReportsAndGoesOn) {
    // Parse errors carry the path of the element whose text was wrong.
    Read label = readDocument(
        "<nta><template><name>P</name><location id='a'/><init ref='a'/>"
        "<transition><source ref='a'/><target ref='a'/></transition>"
        "<transition><source ref='a'/><target ref='a'/><label kind='select'>i : int[0,1]</label>"
        "<label kind='comments'>x</label><label kind='guard'>x &gt;</label></transition>"
        "</template><system>system P;</system></nta>");
    // The number of errors is left open here. The check guards the access to the first record
    // below.
    ASSERT_FALSE(label.errors.empty());
    // Column 4 lies just behind the three characters of "x >", so positions count in the decoded
    // text and not in "x &gt;". The select and comments labels count as siblings, which makes the
    // guard label[3].
    EXPECT_EQ(label.errors[0], "/nta/template[1]/transition[2]/label[3]|1:4|syntax error, unexpected $end");

    // A template without init is reported and still built; a missing system
    // element is reported when another element stands in its place.
    Read noInit = readDocument("<nta><template><name>P</name><location id='a'/></template>"
                               "<template><name>Q</name><location id='b'/><init ref='x'/></template>"
                               "<declaration/><system/></nta>");
    // An init that refers to an unknown location gets the same message as no init at all. The path
    // tells them apart: the first ends at the template, the second at the init element.
    EXPECT_EQ(noInit.errors, (std::vector<std::string>{"/nta/template[1]|-1:-1|Missing initial state",
                                                       "/nta/template[2]/init|-1:-1|Missing initial state",
                                                       "/nta/declaration|-1:-1|Missing system tag"}));
    // Neither template has a procStateInit call, yet both are closed by procEnd.
    EXPECT_NE(noInit.calls.find("procBegin(P,0) procState(_a,false) procEnd() procBegin(Q,0) procState(_b,false) procEnd()"),
              std::string::npos)
        << noInit.calls;

    // A builder's refusal is reported and the template counts as read.
    struct RefusingBuilder : RecordingBuilder {
        // Throws before anything is recorded, so a refused edge leaves no trace in the transcript.
        // Other edges go on to the recording base class.
        void procEdgeBegin(const char* source, const char* target) override {
            // The conversion to std::string makes this a comparison of characters; comparing the
            // pointers would say nothing about the name.
            if (std::string(source) == "B") throw TypeException("No such location (source)");
            RecordingBuilder::procEdgeBegin(source, target);
        }
    } builder;
    Read refused = readDocument(
        templateWith("<location id='a'><name>A</name></location><location id='b'><name>B</name></location>"
                     "<init ref='a'/><transition><source ref='b'/><target ref='a'/></transition>"
                     "<transition><source ref='a'/><target ref='a'/></transition>"),
        builder);
    ASSERT_EQ(refused.errors.size(), 1u);
    // Searches for the message alone, so the path and position of the refusal are not fixed by
    // this test.
    EXPECT_NE(refused.errors[0].find("No such location (source)"), std::string::npos) << refused.errors[0];
    // The edge from B is missing, while the one after it arrives and the template is closed: the
    // exception ended one call and not the reading.
    EXPECT_NE(refused.calls.find("procEdgeBegin(A,A) procEdgeEnd(A,A) procEnd()"), std::string::npos) << refused.calls;
}

// An XML comment splits an element's text into several nodes. The reader has to join them before
// parsing, or it would see just the first piece.
TEST(XmlReader, TextRunsOnAcrossComments) {
    Read read = readDocument(
        "<nta><declaration><!-- globals -->int v;<!-- more -->\nint w;</declaration>"
        "<template><name><!-- called -->P</name><location id='a'/><init ref='a'/>"
        "<transition><source ref='a'/><target ref='a'/>"
        "<label kind='guard'>v &gt; 1<!-- and --> &amp;&amp; w</label>"
        "<label kind='assignment'><!-- reset -->v = 0</label></transition>"
        "</template><system>system P;</system></nta>");
    EXPECT_EQ(read.errors, std::vector<std::string>{});
    // The declaration of w stands behind the second comment, so it appears only if the text after
    // that comment is read too.
    EXPECT_NE(read.calls.find("declVar(v,0,false) declVarEnd() typeName(0,int,0) declVar(w,0,false)"),
              std::string::npos)
        << read.calls;
    EXPECT_NE(read.calls.find("procBegin(P,0)"), std::string::npos) << read.calls;
    // With the first piece alone the guard would be (v > 1). The && comes from the second piece,
    // so both must be parsed as one expression.
    EXPECT_NE(read.calls.find("procGuard(((v > 1) && w))"), std::string::npos) << read.calls;
    // Here the comment comes first, so a reader expecting text as the very first node would find
    // no update.
    EXPECT_NE(read.calls.find("procUpdate((v = 0))"), std::string::npos) << read.calls;
}
