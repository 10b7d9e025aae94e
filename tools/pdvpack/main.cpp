// pdvpack SWF OUT.pdv
// Builds a resource package from the self-contained shape clips a movie places (directly or
// through its symbols), with a 40 x 40 thumbnail of each. Exit status 0 on success, 1 when the
// movie cannot be read or imported or the package cannot be written (said on standard error),
// 2 on wrong arguments.

#include <cstdio>
#include <exception>

#include "library/respackage.h"
#include "startup/registerengine.h"

int main(int argc, char** argv) {
    RegisterEngine();
    if (argc != 3) {
        std::fprintf(stderr, "usage: pdvpack SWF OUT.pdv\n");
        return 2;
    }
    try {
        if (!WriteResourcePackage(argv[1], argv[2])) {
            std::fprintf(stderr, "pdvpack: cannot make a package of %s into %s\n", argv[1], argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdvpack: %s\n", e.what());
        return 1;
    }
    return 0;
}
