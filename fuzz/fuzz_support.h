// Shared by the fuzz targets: the example models they compile, and the
// classification of what a command may throw into answers and faults.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "base/exceptions.h"

namespace fuzz {

// A file of the source tree, read once at start-up; a fuzz target without its
// model would test nothing, so a missing file ends the run.
inline std::string sourceFile(const char* relative) {
    const std::string path = std::string(ZELTRA_SOURCE_DIR) + "/" + relative;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
        std::abort();
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The bytes as a protocol body: a line holding only "." would end the body
// early and turn the rest into commands, which the command-loop target covers.
inline std::string asBody(std::string_view data) {
    std::string body;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        std::string_view line = data.substr(start, end - start);
        if (line != "." && line != ".\r") {
            body.append(line);
            body.push_back('\n');
        }
        start = end + 1;
    }
    body.append(".\n");
    return body;
}

// Runs one command handler as the command loop would. What the loop answers
// with an error block is fine; anything else would end the server, which
// bad input must never do.
template <class Body>
void asCommand(Body&& body) {
    try {
        body();
    } catch (const ProtocolError&) {
    } catch (const InputError&) {
    } catch (const std::bad_alloc&) {
    } catch (const base::RecoverableError&) {
    } catch (const CannotEvaluateExpression&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz: the server would end on: %s\n", e.what());
        std::abort();
    }
}

}  // namespace fuzz
