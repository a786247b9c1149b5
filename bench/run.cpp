#include "bench/run.hpp"

namespace replaykit {

int main_entry(int, char **) { return 0; }

} // namespace replaykit
