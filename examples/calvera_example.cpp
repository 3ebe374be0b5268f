// The default example: runs each solver's example in turn and prints short
// tables to standard output.
#include "examples.h"

int main() {
    run_two_by_two_example();
    run_four_by_four_example();
    return 0;
}
