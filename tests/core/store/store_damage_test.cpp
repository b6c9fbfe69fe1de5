// Store files damaged the ways disks and USB keys damage them: each either
// opens fully or is refused with its true cause, is left byte for byte as it
// was, and loses no record (a backup made before restores everything).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "../temp_store.h"
#include "core/store/backup.h"
#include "core/store/collections.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Builds real store files in temporary folders, spoils them or their surroundings, and checks how
// KvStore answers. The damage cases fill a store, close it so that one file holds everything,
// alter its raw bytes, then reopen it and compare cause, message, bytes and records with what was
// taken before. The permission and file-size cases reopen the store in a forked child, which
// answers through its exit code and a pipe, so that dropped rights and limits end with the child.
constexpr size_t kPage = 65536;  // page size of new stores

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put_bytes(const fs::path& p, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller reopens the path.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> snapshot(const KvStore& kv) {
  std::map<std::string, std::string> out;
  // A key that is listed but whose value cannot be read keeps its place under a marker, so
  // comparing two snapshots shows the loss.
  for (const auto& k : kv.keys()) out[k] = kv.get(k).value_or("<illisible>");
  return out;
}

// Large collections: overflow chains, several table pages and an interior page.
void fill(KvStore& kv) {
  for (int c = 0; c < 24; ++c) {
    Collection list;
    // List c holds 300 + 10c records, from 300 in the first to 530 in the last, each with 70 to
    // 119 characters of notes.
    for (int i = 0; i < 300 + c * 10; ++i)
      list.push_back(Record{{"id", new_record_id()}, {"code", "CUL-" + std::to_string(1000 + i)},
                            {"notes", std::string(70 + (i % 50), 'a' + c % 26)}, {"surface", i * 1.5}});
    // ASSERT leaves only this function. The calling test is marked failed but carries on with a
    // partly filled store.
    ASSERT_TRUE(write_collection(kv, "zekora-mar-registre-" + std::to_string(c) + "-v1", list));
  }
  ASSERT_TRUE(write_collection(kv, keys::stocks, {Record{{"id", "s1"}, {"quantite", 12}}}));
}

// Page numbers (1-based) whose first header byte says `type` (5: interior
// table, 13: leaf table, 2/10: index), or overflow pages (type 0).
std::vector<size_t> pages_of_type(const std::string& bytes, unsigned char type) {
  std::vector<size_t> out;
  // Page 1 is skipped because it starts with the 100-byte file header, not a page type. Page n
  // starts at (n - 1) * kPage, so page 2 is at byte 65536; a partial last page is not counted.
  for (size_t n = 2; n * kPage <= bytes.size(); ++n)
    if (static_cast<unsigned char>(bytes[(n - 1) * kPage]) == type) out.push_back(n);
  return out;
}

// One way to spoil a file: apply edits the whole file's bytes in memory, and name becomes part of
// the test's name, so it may hold only letters and digits.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
};

// Inverting all eight bits guarantees a change whatever the byte held: 0x0d becomes 0xf2. The
// offset must lie inside the string.
void flip(std::string& b, size_t at) { b[at] = static_cast<char>(~static_cast<unsigned char>(b[at])); }

size_t first_page(const std::string& b, unsigned char type) {
  auto pages = pages_of_type(b, type);
  EXPECT_FALSE(pages.empty()) << "no page of type " << int(type);
  // With no such page the test is already marked failed; page 2 only gives the caller a number to
  // compute an offset from.
  return pages.empty() ? 2 : pages.front();
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"truncatedToHalf", [](std::string& b) { b.resize(b.size() / 2); }},
      {"truncatedToThreePages", [](std::string& b) { b.resize(3 * kPage); }},
      {"truncatedInsideAPage", [](std::string& b) { b.resize(5 * kPage + 1234); }},
      {"truncatedToTheHeader", [](std::string& b) { b.resize(100); }},
      {"interiorPageHeader", [](std::string& b) { flip(b, (first_page(b, 5) - 1) * kPage); }},
      {"indexPageHeader",
       [](std::string& b) {
         auto idx = pages_of_type(b, 10);
         // Bytes 3 and 4 of a page header hold the cell count, high byte first. Inverting a zero
         // high byte adds 65280 to the count, far more cells than a page can hold.
         flip(b, (idx.empty() ? first_page(b, 2) - 1 : idx.front() - 1) * kPage + 3);  // cell count
       }},
      {"leafCellPointers",
       [](std::string& b) {
         // A leaf page's header takes 8 bytes, then come 2-byte cell pointers. The two flips hit
         // the high byte of the first pointer and the low byte of the second.
         size_t at = (first_page(b, 13) - 1) * kPage + 8;
         flip(b, at);
         flip(b, at + 3);
       }},
      {"overflowChainPointer",
       [](std::string& b) {
         auto over = pages_of_type(b, 0);
         ASSERT_GE(over.size(), 3u);
         // The number takes the page's first four bytes, high byte first. Inverting a zero second
         // byte adds 0xff0000, or 16711680, which points far past the end of this file.
         flip(b, (over[over.size() / 2] - 1) * kPage + 1);  // the next page's number
       }},
      {"pageCountInFileHeader", [](std::string& b) { b[28] = 0x7f; b[31] ^= 0x55; }},
  };
  // Built once and shared: the test and the name generator both look a case up by its index here.
  return all;
}

class DamagedFile : public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedFile, IsRefusedAsDamagedUntouchedAndRestorable) {
  const Damage& d = damages()[GetParam()];
  TempDir dir;
  const fs::path file = dir.path / kStoreFileName;
  std::map<std::string, std::string> before;
  std::string backup_text;
  {
    std::string error;
    auto kv = KvStore::open(file.string(), &error);
    ASSERT_TRUE(kv) << error;
    fill(*kv);
    before = snapshot(*kv);
    backup_text = build_backup(*kv, BackupKind::Manuelle).contenu;
  }  // closed: the write-ahead log is folded into the file
  // The damage is applied to the main file alone, so no record may still be waiting in a log
  // beside it.
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));
  std::string bytes = file_bytes(file);
  d.apply(bytes);
  put_bytes(file, bytes);

  std::string error;
  OpenFailure cause = OpenFailure::None;
  // The damaged store may still open, since some damage can go unnoticed; the branch below then
  // demands identical records and ends the test.
  auto kv = KvStore::open(file.string(), &error, &cause);
  if (kv) {
    // Damage SQLite does not see at all must at least read back every record.
    EXPECT_EQ(snapshot(*kv), before) << d.name;
    return;
  }
  EXPECT_EQ(cause, OpenFailure::Damaged) << d.name << ": " << error;
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find("endommagé"), std::string::npos) << error;
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
  EXPECT_TRUE(file_bytes(file) == bytes) << d.name << ": a refused file is never changed";

  // The way back: the damaged file is set aside (kept) and the backup restored.
  std::string aside = KvStore::set_aside(file.string());
  ASSERT_FALSE(aside.empty());
  EXPECT_TRUE(file_bytes(aside) == bytes);
  auto fresh = KvStore::open(file.string(), &error);
  ASSERT_TRUE(fresh) << error;
  auto checked = check_backup_file(backup_text);
  ASSERT_TRUE(checked.backup) << checked.error;
  EXPECT_EQ(restore_backup(*fresh, *checked.backup, nullptr), std::nullopt);  // empty store: no safety copy
  EXPECT_EQ(snapshot(*fresh), before);
}

// The upper bound is excluded and must equal the number of entries in damages(): 0 to 8 covers the
// nine there now, and a tenth would not run until it is raised.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::Range<size_t>(0, 9),
                         [](const auto& info) { return std::string(damages()[info.param].name); });

// Runs `body` in a child process (as an ordinary user when we are root, so
// that file permissions hold) and returns its exit code and what it wrote.
std::pair<int, std::string> in_child(const fs::path& dir, const std::function<int(std::string&)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Exit code 99 marks a failure to drop root.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    std::string said;
    int code = body(said);
    ssize_t ignored = write(fds[1], said.data(), said.size());
    (void)ignored;
    // _exit skips the exit handlers and buffered output inherited from the test process, which
    // would otherwise run twice.
    _exit(code);
  }
  // The parent must drop its own write end, or the read loop would never see the end of the pipe.
  close(fds[1]);
  std::string said;
  char buf[4096];
  // The pipe is drained before waitpid, so a child with more to say than the pipe can hold does
  // not block forever.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  (void)dir;
  // A child killed by a signal gives 128 plus its number, so a segmentation fault (11) shows as
  // 139.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

// file_mode is applied only when file_exists is true, which is why the new-store case can leave it
// at 0.
struct PermissionCase {
  const char* name;
  mode_t file_mode, dir_mode;
  bool file_exists;
  OpenFailure cause;
  const char* words;  // part of the message
};

class Permissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permissions, NameTheTrueCauseAndChangeNothing) {
  const auto& c = GetParam();
  TempDir dir;
  const fs::path file = dir.path / kStoreFileName;
  if (c.file_exists) {
    std::string error;
    auto kv = KvStore::open(file.string(), &error);
    ASSERT_TRUE(kv) << error;
    ASSERT_TRUE(write_collection(*kv, keys::stocks, {Record{{"id", "s1"}, {"quantite", 3}}}));
  }
  // Read after the store is closed and before the modes change, while the file is still readable.
  const std::string bytes = c.file_exists ? file_bytes(file) : "";
  if (c.file_exists) chmod(file.c_str(), c.file_mode);
  chmod(dir.path.c_str(), c.dir_mode);
  auto [code, said] = in_child(dir.path, [&](std::string& out) {
    OpenFailure cause = OpenFailure::None;
    auto kv = KvStore::open(file.string(), &out, &cause);
    // 200 reports an open that should have been refused; an exit code keeps only eight bits, so
    // the values must stay below 256.
    return kv ? 200 : static_cast<int>(cause);
  });
  // Gives the folder back its write permission, which the reopening below needs when the tests do
  // not run as root.
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(code, static_cast<int>(c.cause)) << said;
  EXPECT_NE(said.find(c.words), std::string::npos) << said;
  EXPECT_EQ(said.find("pas une base de données"), std::string::npos) << said;
  if (c.file_exists) {
    EXPECT_TRUE(file_bytes(file) == bytes);
    chmod(file.c_str(), 0644);
    std::string error;
    auto kv = KvStore::open(file.string(), &error);
    ASSERT_TRUE(kv) << error;
    EXPECT_EQ(read_collection(*kv, keys::stocks).size(), 1u);
  } else {
    EXPECT_FALSE(fs::exists(file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Permissions,
    ::testing::Values(PermissionCase{"readOnlyFile", 0444, 0777, true, OpenFailure::ReadOnlyFile, "lecture seule"},
                      PermissionCase{"readOnlyFolder", 0666, 0555, true, OpenFailure::ReadOnlyFolder,
                                     "dossier"},
                      PermissionCase{"readOnlyFolderNewStore", 0, 0555, false, OpenFailure::ReadOnlyFolder,
                                     "lecture seule"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file-size limit (a full disk, a FAT key's 4 GB) stops a save midway: the
// save reports failure, the file keeps every previous record.
TEST(FileSizeLimit, RefusedSaveKeepsThePreviousText) {
  TempDir dir;
  // The child may run as another user, who must be able to create the store's side files here.
  chmod(dir.path.c_str(), 0777);
  const fs::path file = dir.path / kStoreFileName;
  std::map<std::string, std::string> before;
  {
    std::string error;
    auto kv = KvStore::open(file.string(), &error);
    ASSERT_TRUE(kv) << error;
    fill(*kv);
    before = snapshot(*kv);
  }
  chmod(file.c_str(), 0666);
  const std::string bytes = file_bytes(file);
  auto [code, said] = in_child(dir.path, [&](std::string& out) {
    // By default this signal kills a process that writes past the limit. Ignored, it lets the
    // write fail with an error the store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4 * kPage;  // the -wal file cannot grow past it
    setrlimit(RLIMIT_FSIZE, &limit);
    auto kv = KvStore::open(file.string(), &out);
    if (!kv) return 1;
    Collection big;
    // The notes alone come to 20000 * 60 = 1200000 bytes, well over the limit of 4 * 65536 =
    // 262144.
    for (int i = 0; i < 20000; ++i) big.push_back(Record{{"id", std::to_string(i)}, {"notes", std::string(60, 'z')}});
    // Code 2 means the save went through despite the limit, code 1 that the store did not open;
    // only 0 is the expected refusal.
    if (write_collection(*kv, keys::stocks, big)) return 2;
    out = kv->last_error();
    return 0;
  });
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("disque est plein"), std::string::npos) << "[" << said << "]";
  EXPECT_TRUE(file_bytes(file) == bytes);
  std::string error;
  auto kv = KvStore::open(file.string(), &error);
  ASSERT_TRUE(kv) << error;
  EXPECT_EQ(snapshot(*kv), before);
}

TEST(FileSizeLimit, NewStoreOnAFullDiskSaysSo) {
  TempDir dir;
  chmod(dir.path.c_str(), 0777);
  const fs::path file = dir.path / kStoreFileName;
  auto [code, said] = in_child(dir.path, [&](std::string& out) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Less than one 65536-byte page, so even the first page of a new store cannot be written.
    limit.rlim_cur = limit.rlim_max = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    OpenFailure cause = OpenFailure::None;
    auto kv = KvStore::open(file.string(), &out, &cause);
    return kv ? 200 : static_cast<int>(cause);
  });
  EXPECT_EQ(code, static_cast<int>(OpenFailure::DiskFull)) << said;
  EXPECT_NE(said.find("disque est plein"), std::string::npos) << said;
}

TEST(OtherFiles, AreNotADatabaseAndStayAsTheyWere) {
  TempDir dir;
  const fs::path file = dir.path / kStoreFileName;
  // The explicit length of 18 keeps the zero byte and what follows it. This header differs from
  // SQLite's own by one digit, and the 70000 zero bytes fill more than one page.
  for (std::string bytes : {std::string("{\"format\":\"zekora-sauvegarde\"}"), std::string("SQLite format 2\0xx", 18),
                            std::string(70000, '\0')}) {
    put_bytes(file, bytes);
    std::string error;
    OpenFailure cause = OpenFailure::None;
    EXPECT_FALSE(KvStore::open(file.string(), &error, &cause));
    EXPECT_TRUE(cause == OpenFailure::NotADatabase) << error;
    EXPECT_NE(error.find("pas une base de données"), std::string::npos) << error;
    EXPECT_TRUE(file_bytes(file) == bytes);
  }
}

}  // namespace
