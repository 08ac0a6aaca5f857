/*
 * Passes the arguments, as console::Arguments yields them, to RunCommandLine and exits with its
 * result.
 */
#include "cli/console.h"
#include "cli/program.h"

int main(int argc, char* argv[]) {
    return RunCommandLine(console::Arguments(argc, argv));
}
