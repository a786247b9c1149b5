// replaykit-reduce from command line to exit status.
#pragma once

namespace replaykit_reduce {

int main_entry(int argc, char **argv);

} // namespace replaykit_reduce
