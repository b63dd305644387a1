// Fuzz target: the property parser, builder and checker on example models.
// The first byte picks the model and the search options, the rest is the
// property text sent with "modelCheck" after the upload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "server/server.h"

namespace {

std::string upload(const char* example) { return "newXMLSystem2\n" + fuzz::sourceFile(example) + "\n.\n"; }

const std::string& model(int which) {
    static const std::string models[] = {upload("examples/fischer.xml"), upload("examples/alternating-bit.xml")};
    return models[which];
}

std::string options(uint8_t bits) {
    std::string text = "setOptions\norder ";
    text += char('0' + bits % 3);
    text += "\ntrace ";
    text += char('0' + (bits >> 2) % 4);
    text += "\nrepresentation ";
    text += char('0' + (bits >> 4) % 4);
    text += "\nreuse ";
    text += char('0' + (bits >> 6) % 2);
    text += "\n.\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string session = options(data[0]);
    session += model(data[0] >> 7);
    session += "modelCheck\n";
    session += fuzz::asBody(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::istringstream in(session);
    std::ostringstream out;
    int status;
    {
        server::Server server(in, out);
        status = server.run();
    }
    if (status != 0) {
        const std::string answer = out.str();
        std::fprintf(stderr, "fuzz: the server ended on a property:\n%s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
