// main() of a Qt test program that links only part of the engine (the template chooser's worker
// test under ThreadSanitizer): the registrations of the folders it links (compiled for it by
// plindoria_linked_main), then the common run (qt_test_run.h).

#include "startup/registerfolders.h"
#include "tests/support/qt_test_run.h"

int main(int argc, char** argv) {
    RegisterLinkedFolders();
    return RunQtTests(argc, argv);
}
