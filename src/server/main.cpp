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
            // The client that starts the server may pass arguments of its
            // own: a warning, and the server serves as it always did.
            std::fprintf(stderr, "zeltra-server: ignoring unknown argument %s (usage: zeltra-server [--old-syntax])\n",
                         argv[i]);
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
