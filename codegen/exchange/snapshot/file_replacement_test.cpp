// Writing snapshot files through a replacement: failures leave the earlier
// file intact, replaced files keep their mode, links and special files work.
#include "codegen/exchange/snapshot/file_replacement.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace vexa_codegen::exchange {
namespace {

namespace fs = std::filesystem;

// A fresh, empty folder per test, removed afterwards.
class FileReplacementTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) /
              (std::string("replacement_") +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> folder_entries(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ExchangeScheduleSnapshot snapshot_with(std::size_t transfers) {
  ExchangeScheduleSnapshot snapshot{3, 4, {}};
  ExchangeScheduleProblem problem{7, {}};
  for (std::size_t i = 0; i < transfers; ++i)
    problem.transfers.push_back({0,
                                 {static_cast<std::uint32_t>(8 * i)},
                                 {{1, 64}, {2, 128}},
                                 2,
                                 ExchangeItemWidth::Word32});
  snapshot.phases.push_back(problem);
  return snapshot;
}

// Makes every write past `limit` bytes of one file fail with EFBIG, as a full
// disk or a quota would, for the lifetime of the guard.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit) {
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(FileReplacementTest, FailedWriteLeavesTheEarlierFileByteForByte) {
  // A small document fails when it is flushed at the end; a large one while
  // its blocks are written.
  for (std::size_t transfers : {1u, 20000u}) {
    const fs::path target = folder_ / "selected.json";
    const std::string earlier = "{\"earlier\":\"snapshot\"}\n";
    write_text(target, earlier);
    std::expected<void, std::string> written;
    {
      FileSizeLimit limit(earlier.size() - 1);
      written = write_snapshot_file(target, snapshot_with(transfers));
    }
    ASSERT_FALSE(written) << transfers;
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    EXPECT_EQ(contents(target), earlier) << transfers;
    EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"selected.json"}) << transfers;
  }
}

TEST_F(FileReplacementTest, ReplacedFileKeepsItsPermissionBits) {
  const fs::path target = folder_ / "selected.json";
  write_text(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_snapshot_file(target, snapshot_with(2)));
  EXPECT_EQ(contents(target), snapshot_to_json(snapshot_with(2)));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_entries(folder_), std::vector<std::string>{"selected.json"});
}

TEST_F(FileReplacementTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  fs::create_directories(folder_ / "data");
  const fs::path file = folder_ / "data" / "real.json";
  write_text(file, "old");
  const fs::path link = folder_ / "link.json";
  fs::create_symlink("data/real.json", link);
  ASSERT_TRUE(write_snapshot_file(link, snapshot_with(1)));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(file), snapshot_to_json(snapshot_with(1)));
  EXPECT_EQ(folder_entries(folder_ / "data"), std::vector<std::string>{"real.json"});

  // A link to a file that does not exist yet creates that file.
  const fs::path dangling = folder_ / "dangling.json";
  fs::create_symlink("data/new.json", dangling);
  ASSERT_TRUE(write_snapshot_file(dangling, snapshot_with(1)));
  EXPECT_EQ(contents(folder_ / "data" / "new.json"), snapshot_to_json(snapshot_with(1)));
}

TEST_F(FileReplacementTest, SpecialFilesAreWrittenInPlace) {
  ASSERT_TRUE(write_snapshot_file("/dev/null", snapshot_with(3)));
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  // A pipe behind an open descriptor, as /dev/stdout is in a pipeline.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string expected = snapshot_to_json(snapshot_with(1));
  ASSERT_TRUE(write_snapshot_file(fmt::format("/proc/self/fd/{}", ends[1]), snapshot_with(1)));
  ::close(ends[1]);
  std::string received(expected.size() + 1, '\0');
  received.resize(static_cast<std::size_t>(::read(ends[0], received.data(), received.size())));
  ::close(ends[0]);
  EXPECT_EQ(received, expected);
}

TEST_F(FileReplacementTest, OpenFileLinksAreNotReplaced) {
  // /dev/stdout redirected to a file: the link names the open file, which is
  // written as it is instead of being swapped for a new one.
  const fs::path output = folder_ / "output.txt";
  write_text(output, "");
  const int fd = ::open(output.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(::stat(output.c_str(), &before), 0);
  ASSERT_TRUE(write_snapshot_file(fmt::format("/proc/self/fd/{}", fd), snapshot_with(1)));
  ::close(fd);
  struct stat after {};
  ASSERT_EQ(::stat(output.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(contents(output), snapshot_to_json(snapshot_with(1)));
}

TEST_F(FileReplacementTest, MissingFolderFailsWithTheOperatingSystemError) {
  auto written = write_snapshot_file(folder_ / "absent" / "selected.json", snapshot_with(1));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(folder_entries(folder_).empty());
}

} // namespace
} // namespace vexa_codegen::exchange
