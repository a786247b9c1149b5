// Replacing a file through a temporary sibling and a rename, which the system
// performs as one step: readers see either the old file or the whole new one.
#include "codegen/exchange/snapshot/file_replacement.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fmt/format.h>

namespace vexa_codegen::exchange {
namespace {

// The system's own limit on links followed while resolving one path.
constexpr int max_symbolic_links = 40;

// Where the text goes: the file to replace, or a target to write directly.
struct Destination {
  std::filesystem::path path;
  bool direct = false;
};

// Whether `path` lies in the process file system, whose links (/dev/stdout
// leads to /proc/self/fd/1) name open files rather than folder entries:
// replacing what they resolve to would not replace what they stand for.
bool in_process_file_system(const std::filesystem::path &path) {
  struct statfs file_system {};
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  return ::statfs(folder.c_str(), &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC;
}

// Follows the symbolic links in the path's last component, so that the file
// a link points to is replaced rather than the link. A path that does not
// exist (yet) is its own destination; a device, a pipe or a link into the
// process file system is written directly.
std::expected<Destination, int> resolve_destination(std::filesystem::path path) {
  for (int hop = 0; hop < max_symbolic_links; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
      return Destination{std::move(path), false};
    if (!S_ISLNK(status.st_mode))
      return Destination{std::move(path), !S_ISREG(status.st_mode)};
    if (in_process_file_system(path))
      return Destination{std::move(path), true};
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
      return std::unexpected(error.value());
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
  return std::unexpected(ELOOP);
}

// Creates a fresh file beside `destination` that no one else has opened. The
// mode 0666 lets the process's umask decide a new file's permissions, as
// creating the target directly would.
std::expected<std::pair<int, std::filesystem::path>, int>
create_temporary_beside(const std::filesystem::path &destination) {
  static std::uint64_t counter = 0;
  const std::filesystem::path folder =
      destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temporary =
        folder /
        fmt::format(".{}.tmp.{}.{}", destination.filename().string(), ::getpid(), counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return std::pair{fd, std::move(temporary)};
    if (errno != EEXIST)
      return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

} // namespace

std::expected<FileReplacement, int> FileReplacement::open(const std::filesystem::path &target) {
  auto destination = resolve_destination(target);
  if (!destination)
    return std::unexpected(destination.error());
  if (destination->direct) {
    // A device or a pipe has no folder entry to replace: write it as it is.
    std::FILE *stream = std::fopen(destination->path.c_str(), "wb");
    if (stream == nullptr)
      return std::unexpected(errno);
    return FileReplacement(stream, {}, std::move(destination->path));
  }

  struct stat existing {};
  const bool exists = ::stat(destination->path.c_str(), &existing) == 0;
  auto created = create_temporary_beside(destination->path);
  if (!created)
    return std::unexpected(created.error());
  auto [fd, temporary] = std::move(*created);
  const auto fail = [&](int error_number) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(error_number);
  };
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
    return fail(errno);
  std::FILE *stream = ::fdopen(fd, "wb");
  if (stream == nullptr)
    return fail(errno);
  return FileReplacement(stream, std::move(temporary), std::move(destination->path));
}

FileReplacement::FileReplacement(FileReplacement &&other) noexcept
    : stream_(other.stream_), temporary_(std::move(other.temporary_)),
      destination_(std::move(other.destination_)) {
  other.stream_ = nullptr;
  other.temporary_.clear();
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (stream_ != nullptr)
    std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::expected<void, int> FileReplacement::commit() {
  const auto fail = [&](int error_number) {
    discard();
    return std::unexpected(error_number);
  };
  if (std::fflush(stream_) != 0)
    return fail(errno);
  // The rename must not reach the disk before the text it publishes.
  if (!temporary_.empty() && ::fsync(::fileno(stream_)) != 0)
    return fail(errno);
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0)
    return fail(errno);
  if (temporary_.empty())
    return {};
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
    return fail(errno);
  temporary_.clear();
  return {};
}

} // namespace vexa_codegen::exchange
