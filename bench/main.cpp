// Entry point of the replaykit bench.
#include "bench/run.hpp"

int main(int argc, char **argv) { return replaykit::main_entry(argc, argv); }
