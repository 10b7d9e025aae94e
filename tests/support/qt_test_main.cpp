// main() of the Qt layer's test programs: the engine's composition, then the common run
// (qt_test_run.h).

#include "startup/registerengine.h"
#include "tests/support/qt_test_run.h"

int main(int argc, char** argv) {
    RegisterEngine();
    return RunQtTests(argc, argv);
}
