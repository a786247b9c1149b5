// The bench's run from command line to exit status.
#pragma once

namespace replaykit {

int main_entry(int argc, char **argv);

} // namespace replaykit
