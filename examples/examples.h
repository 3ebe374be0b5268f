// The examples that calvera_example runs, one function per solver.
#ifndef CALVERA_EXAMPLES_EXAMPLES_H
#define CALVERA_EXAMPLES_EXAMPLES_H

// A quarter-wave plate between crossed polarisers through the two-by-two solver.
void run_two_by_two_example();

// A tilted uniaxial film between glass and air through the four-by-four solver.
void run_four_by_four_example();

#endif
