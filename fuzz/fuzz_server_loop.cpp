// Fuzz target: the whole command loop fed arbitrary bytes, one server per
// input. A server that ends with a failure status stopped serving on bad
// input, which is a fault as much as a crash is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "server/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    int status;
    {
        server::Server server(in, out);
        status = server.run();
    }
    if (status != 0) {
        const std::string answer = out.str();
        std::fprintf(stderr, "fuzz: the server ended on bad input:\n%s\n", answer.c_str());
        std::abort();
    }
    return 0;
}
