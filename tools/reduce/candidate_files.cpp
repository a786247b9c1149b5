// A candidate file is written directly rather than through the bench's file
// replacement: the folder is the reducer's own, no earlier file there is
// worth keeping, and each slot's file is written by one thread only.
#include "tools/reduce/candidate_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::os_error_text;

// Writes all of `text` to `fd`; an errno value on failure.
std::expected<void, int> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

} // namespace

std::expected<CandidateFiles, replaykit::ContextError> CandidateFiles::create() {
  std::error_code error;
  const std::filesystem::path system_folder = std::filesystem::temp_directory_path(error);
  if (error)
    return std::unexpected(replaykit::ContextError{"find the temporary folder", {error.message()}});
  std::string pattern = (system_folder / "replaykit-reduce.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(replaykit::ContextError{
        fmt::format("create a folder for candidates in {}", system_folder.string()),
        {os_error_text(errno)}});
  return CandidateFiles(pattern);
}

CandidateFiles::CandidateFiles(CandidateFiles &&other) noexcept
    : folder_(std::move(other.folder_)) {
  other.folder_.clear();
}

CandidateFiles::~CandidateFiles() {
  if (folder_.empty())
    return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::expected<std::filesystem::path, replaykit::ContextError>
CandidateFiles::write(const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate,
                      std::size_t slot) const {
  std::filesystem::path path = folder_ / fmt::format("candidate-{}.json", slot);
  const auto failure = [&](int error_number) {
    return std::unexpected(replaykit::ContextError{fmt::format("write {}", path.string()),
                                                   {os_error_text(error_number)}});
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return failure(errno);
  const auto written = write_all(fd, vexa_codegen::exchange::snapshot_to_json(candidate));
  if (::close(fd) != 0 && written)
    return failure(errno);
  if (!written)
    return failure(written.error());
  return path;
}

} // namespace replaykit_reduce
