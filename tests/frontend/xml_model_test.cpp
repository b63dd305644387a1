// Loading whole model documents into a system: the bundled examples in both
// syntaxes, and documents the builder refuses parts of.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frontend/system.h"
#include "frontend/xml_reader.h"

using namespace TRELVO;

namespace {

// The macro must expand to a string literal, because it is joined to "/examples/" by literal
// concatenation. The trailing slash lets a bare file name be appended.
const std::string kExamples = ZELTRA_SOURCE_DIR "/examples/";

// Copies the stream buffer in one go, so blanks and line breaks stay as they are. A file that
// cannot be opened gives an empty string rather than a failure here, and the problem shows up in
// the result of the load that follows.
std::string readFile(const std::string& name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Flattens the records to strings so that a test can compare them with an expected list in one
// step. A failed comparison then prints the actual paths and messages instead of a bare count.
std::vector<std::string> messages(const ErrorCollector& errors) {
    std::vector<std::string> list;
    for (const TRELVO::error_t& e : errors.getErrors()) list.push_back(e.xpath + ": " + e.message);
    return list;
}

}  // namespace

// Each example goes through both entry points, the one taking text and the one taking a file name,
// and must give the same processes. The flag in the table picks the syntax the document is written
// in.
TEST(XmlModel, ExamplesLoadInTheirSyntax) {
    struct Case {
        const char* file;
        bool newSyntax;
        std::vector<std::string> processes;
    } cases[] = {
        {"fischer.xml", true, {"P1", "P2", "P3"}},
        {"alternating-bit.xml", true, {"Sender", "Receiver", "Medium0", "Medium1"}},
        {"fischer-old.xml", false, {"P1", "P2"}},
    };
    for (const Case& c : cases) {
        for (bool fromFile : {false, true}) {
            // A fresh collector and system for each pass keep the errors and processes of one load
            // out of the checks of the next.
            ErrorCollector errors;
            TimedAutomataSystem system;
            std::string path = kExamples + c.file;
            int32_t result = fromFile ? loadXmlModelFile(path.c_str(), errors, system, c.newSyntax)
                                      : loadXmlModel(readFile(path), errors, system, c.newSyntax);
            EXPECT_EQ(result, 0) << c.file;
            EXPECT_EQ(messages(errors), std::vector<std::string>{}) << c.file;
            std::vector<std::string> names;
            for (const process_t& p : system.getProcesses()) names.push_back(p.symbol.getName());
            // Comparing whole vectors checks number and order too: the processes must come as P1,
            // P2, P3 and not merely contain these names.
            EXPECT_EQ(names, c.processes) << c.file;
        }
    }
}

TEST(XmlModel, UnreadableDocumentsAreFaultyModels) {
    // The length 3 is needed for the NUL bytes: without it the string constructor would stop at
    // the first one and repeat the empty case.
    for (std::string text : {std::string(), std::string("\0\0\0", 3), std::string("<nta>")}) {
        ErrorCollector errors;
        TimedAutomataSystem system;
        loadXmlModel(text, errors, system, true);
        // Must be an ASSERT, since the next line indexes the first record.
        ASSERT_EQ(errors.getErrors().size(), 1u);
        EXPECT_EQ(errors.getErrors()[0].message, "Unexpected end of XML document");
    }
    ErrorCollector errors;
    TimedAutomataSystem system;
    // A file that cannot be opened is told apart by the return value -1, without a look at the
    // collector.
    EXPECT_EQ(loadXmlModelFile("no-such-model.xml", errors, system, true), -1);
}

TEST(XmlModel, LocationLabelsOtherThanInvariantsLeaveNoInvariant) {
    ErrorCollector errors;
    TimedAutomataSystem system;
    // One template holds both kinds of label, so the location with the comment is checked next to
    // one whose invariant is really set.
    loadXmlModel("<nta><template><name>P</name>"
                 "<location id='a'><name>A</name><label kind='comments'>note</label></location>"
                 "<location id='b'><name>B</name><label kind='invariant'>true</label></location>"
                 "<init ref='a'/></template><system>system P;</system></nta>",
                 errors, system, true);
    ASSERT_EQ(messages(errors), std::vector<std::string>{});
    const template_t& p = system.getTemplates().front();
    ASSERT_EQ(p.states.size(), 2u);
    // States keep document order, so the front one is 'a' with the comments label and the back one
    // is 'b'.
    EXPECT_TRUE(p.states.front().invariant.empty());
    // The literal true is printed as 1, so the expected text differs from the text of the label.
    EXPECT_EQ(p.states.back().invariant.toString(), "1");
}

TEST(XmlModel, BuilderRefusalsCarryNoPositionOfAnEarlierText) {
    // The builder's own checks run on structure, not on a text: a position
    // left over from the last parsed label would point into another element.
    const char* cases[] = {
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1000</label></location>"
        "<location id='b'><name>A</name></location><init ref='a'/>",
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1000</label><urgent/><committed/></location>"
        "<init ref='a'/>",
    };
    for (const char* body : cases) {
        ErrorCollector errors;
        TimedAutomataSystem system;
        // The shared declaration makes x a clock, so the invariant labels parse without complaint
        // and the builder's refusal is the single error left to count.
        loadXmlModel(std::string("<nta><declaration>clock x; int i;</declaration><template><name>P</name>") + body +
                         "</template><system>system P;</system></nta>",
                     errors, system, true);
        ASSERT_EQ(errors.getErrors().size(), 1u) << body;
        // Four times -1 is the position of an error that belongs to no text. A leftover from "x <=
        // 1000" would show real lines and columns here.
        EXPECT_EQ(errors.getErrors()[0].position, position_t(-1, -1, -1, -1))
            << body << ": " << errors.getErrors()[0].message;
    }
}

TEST(XmlModel, BuilderReportsBeforeTheFirstTextReachTheCollector) {
    // The location's flags go to the builder straight from the structure;
    // whether any text was parsed before must not decide if they are checked.
    struct Case {
        const char* name;
        const char* declaration;
        const char* parameter;
        const char* local;
        // The default lets most rows stop after four values. The parameter row replaces it,
        // because a template with a parameter has to be instantiated before it can be run as a
        // process.
        const char* system = "<system>system P;</system>";
    } cases[] = {
        {"no text at all", "", "", ""},
        {"empty declaration elements", "<declaration/>", "", "<declaration></declaration>"},
        {"a declaration holding only a comment", "<declaration>// none</declaration>", "", ""},
        {"a global declaration", "<declaration>int i;</declaration>", "", ""},
        {"a parameter", "", "<parameter>int p</parameter>", "",
         "<instantiation>Q = P(1);</instantiation><system>system Q;</system>"},
        {"a template declaration", "", "", "<declaration>int j;</declaration>"},
    };
    for (const Case& c : cases) {
        ErrorCollector errors;
        TimedAutomataSystem system;
        loadXmlModel(std::string("<nta>") + c.declaration + "<template><name>P</name>" + c.parameter + c.local +
                         "<location id='a'><name>A</name><urgent/><committed/></location>"
                         "<init ref='a'/></template>" +
                         c.system + "</nta>",
                     errors, system, true);
        // The path ends in committed, the second of the two flags: urgent is taken first, and the
        // clash arises when the other one arrives.
        EXPECT_EQ(messages(errors),
                  std::vector<std::string>{"/nta/template[1]/location[1]/committed: "
                                           "States cannot be committed and urgent at the same time."})
            << c.name;
        const template_t& p = system.getTemplates().front();
        ASSERT_EQ(p.states.size(), 1u) << c.name;
        // The report does not drop the later flag: the location ends up committed, and the earlier
        // urgent is gone.
        EXPECT_TRUE(p.states.front().symbol.getType().hasPrefix(PREFIX_COMMITTED)) << c.name;
        EXPECT_FALSE(p.states.front().symbol.getType().hasPrefix(PREFIX_URGENT)) << c.name;
    }
}
