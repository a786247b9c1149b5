// The candidates a `--test` script reads: one file per slot of the judge, in
// a private folder made for the reduction and removed with everything in it
// at the end. The files keep the input's form (the snapshot writer's compact
// JSON), so a script sees what `replaykit` would read.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit_reduce {

class CandidateFiles {
public:
  // Makes the folder in the system's temporary folder.
  static std::expected<CandidateFiles, replaykit::ContextError> create();

  CandidateFiles(CandidateFiles &&other) noexcept;
  CandidateFiles &operator=(CandidateFiles &&) = delete;
  ~CandidateFiles();

  // Writes `candidate` to the slot's file and returns its path. Slots are
  // written by one thread each.
  std::expected<std::filesystem::path, replaykit::ContextError>
  write(const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate, std::size_t slot) const;

private:
  explicit CandidateFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Empty once moved from.
  std::filesystem::path folder_;
};

} // namespace replaykit_reduce
