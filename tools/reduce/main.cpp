// Entry point of replaykit-reduce.
#include "tools/reduce/reduce_run.hpp"

int main(int argc, char **argv) { return replaykit_reduce::main_entry(argc, argv); }
