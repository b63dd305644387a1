// zeltra-server: serves one client over standard input and output.
// Usage: zeltra-server [--old-syntax]
#include <cstdio>
#include <cstring>
#include <iostream>

#include "server/server.h"

int main(int argc, char** argv) {
    bool oldSyntax = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--old-syntax") == 0) {
            oldSyntax = true;
        } else {
            std::fprintf(stderr, "zeltra-server: unknown argument %s\nusage: zeltra-server [--old-syntax]\n", argv[i]);
            return 2;
        }
    }
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    int status;
    {
        server::Server server(std::cin, std::cout);
        server.options.oldSyntax = oldSyntax;
        status = server.run();
    }
    std::cout.flush();
    return status;
}
