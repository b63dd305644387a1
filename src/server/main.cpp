// zeltra-server: serves one client over standard input and output.
#include <cstdio>
#include <iostream>

#include "server/server.h"

int main() {
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    int status;
    {
        server::Server server(std::cin, std::cout);
        status = server.run();
    }
    std::cout.flush();
    return status;
}
