/*
 * Exercises reading, writing, identifying and renaming files against the real file system and
 * compares results as short texts such as "not_found ENOENT". FileAccessTest supplies helpers that
 * put a file in a temporary folder and read back its bytes, mode and neighbours, so a test can
 * also show what did not change. Work that needs a resource limit, another user or a private mount
 * runs through in_child, whose forked process sends its result back as a string. SharedFolderTest
 * adds a fixed order: identify the file, change the folder as one user, then save as another.
 */
#include "lib/file_access.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The expected outcome_text for a path with an embedded NUL. It is the kind alone because such a
// refusal carries code 0, and outcome_text then adds no errno name.
const std::string kNulInPath = "invalid_argument";

// Every test gets a fresh folder of its own, removed afterwards.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tessel-files-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so it needs the mutable buffer of
    // pattern, which afterwards holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload reports trouble through its argument instead of throwing, so a
    // failed cleanup does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and
    // later reads see all the bytes. An existing file is truncated and keeps its inode.
    std::ofstream(at(name), std::ios::binary) << bytes;
    // A new file's mode is cut by the umask, so the exact mode has to be set afterwards.
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }

  std::string bytes_of(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  mode_t mode_of(const std::string& name) const {
    struct stat info {};
    ::stat(at(name).c_str(), &info);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. info
    // starts zeroed, so a file that cannot be examined gives mode 0.
    return info.st_mode & 07777;
  }

  // Hidden names too, so a left-over temporary file shows.
  std::set<std::string> entries(const std::string& sub = "") const {
    std::set<std::string> names;
    // The iterator throws when the folder does not exist, so comparing entries("backups") with an
    // empty set also demands that the folder is there.
    for (const auto& entry : fs::directory_iterator(sub.empty() ? dir_ : at(sub))) {
      names.insert(entry.path().filename());
    }
    return names;
  }

  std::string dir_;
};

// Runs `body` in a forked child (for limits and identities that must not touch the test
// process) and answers the text it sends back.
std::string in_child(const std::function<std::string()>& body) {
  // The pipe carries the answer out of the child, since memory written after the fork is not
  // shared. A gtest failure recorded in the child does not reach the parent's results either, so
  // body has to report everything in the text it returns.
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The child leaves through _exit, so it neither returns into the test runner nor runs the
    // parent's exit handlers a second time.
    const std::string text = body();
    const ssize_t ignored = ::write(channel[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char chunk[512];
  // read answers 0 once no write end is open, which is why the parent closed its own copy first.
  // Reading comes before waitpid because a child with more text than the pipe holds would block in
  // write while the parent waited for it.
  for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal fails here even if it had already sent a plausible text.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally";
  return text;
}

// "ok", or the failure's kind and the errno's name ("not_found ENOENT"): never its English.
template <class T>
std::string outcome_text(const Outcome<T>& outcome) {
  if (outcome) return "ok";
  std::string text(error_kind_name(outcome.kind()));
  // strerrorname_np is a GNU extension that gives the constant's name, so a not_found failure with
  // code 2 becomes "not_found ENOENT" whatever the language of the system's messages.
  if (outcome.code() != 0) text += std::string(" ") + ::strerrorname_np(outcome.code());
  return text;
}

// The kind, then the detail a person reads (where it names a path that matters).
std::string outcome_with_detail(const Status& status) {
  // Callers look for the kind at the start of this text and for a path further on, so the kind has
  // to stay first, followed by a colon and a space.
  return status ? "ok" : std::string(error_kind_name(status.kind())) + ": " + status.error();
}

TEST(OsErrorText, IsTheSystemDescriptionThenTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
}

// ---- read_file

TEST_F(FileAccessTest, ReadFileAnswersTheBytesUnchanged) {
  // The s suffix on the NUL row makes a three-byte std::string; a plain literal would end at the
  // NUL. The row of boundaries holds characters at the edges of each UTF-8 length, where a range
  // check that is off by one would refuse valid text.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"byte-order mark kept", "\xEF\xBB\xBF# Title\n"},
      {"CRLF and CR kept", "one\r\ntwo\rthree\n\r\n"},
      {"NUL is a character", "a\0b"s},
      {"boundaries of each length", "\x7F \xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF "
                                    "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
      {"no final newline", "last line"},
  };
  for (const auto& c : cases) {
    put("doc.md", c.bytes);
    const Outcome<std::string> read = read_file(at("doc.md"));
    // ASSERT rather than EXPECT, because the next line calls value(), which needs a successful
    // outcome.
    ASSERT_TRUE(read) << c.what << ": " << read.error();
    EXPECT_EQ(read.value(), c.bytes) << c.what;
  }
  put("bom.md", "\xEF\xBB\xBFx");
  // U+FEFF takes three bytes in UTF-8, so the first three bytes of the result must be exactly the
  // mark.
  EXPECT_EQ(read_file(at("bom.md")).value().substr(0, 3), "\uFEFF");
}

TEST_F(FileAccessTest, ReadFileRefusesMalformedUtf8) {
  // An overlong form spends more bytes than its character needs: C0 AF would decode to 2F, a plain
  // slash, which UTF-8 allows only as one byte. The truncated rows check both ways a sequence can
  // stop early, at the end of the data and at a byte that does not continue it.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lone continuation byte", "a\x80z"},
      {"overlong two bytes", "\xC0\xAF"},
      {"overlong two bytes C1", "\xC1\xBF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"overlong four bytes", "\xF0\x80\x80\xAF"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead byte F5", "\xF5\x80\x80\x80"},
      {"byte FF", "ok \xFF"},
      {"Latin-1 text", "caf\xE9\n"},
      {"truncated at end", "euro \xE2\x82"},
      {"truncated before ASCII", "\xF0\x9F\x98x"},
      {"lead byte alone at end", "x\xC3"},
  };
  for (const auto& c : cases) {
    put("doc.md", c.bytes);
    const Outcome<std::string> read = read_file(at("doc.md"));
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.kind(), ErrorKind::not_utf8) << c.what;
  }
}

TEST_F(FileAccessTest, ReadFileChecksEveryByteOfALargeFile) {
  // Several MiB of mixed text, so reads and the ASCII fast path run many times.
  std::string large;
  while (large.size() < (5u << 20)) large += "Plain ASCII line, then some \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 text.\n";
  put("large.md", large);
  const Outcome<std::string> whole = read_file(at("large.md"));
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole.value(), large);

  // The first byte, one near the middle and the last byte are tried in turn. FF cannot occur
  // anywhere in valid UTF-8, so the position need not fall on the start of a character.
  for (const std::size_t where : {std::size_t{0}, large.size() / 2 + 3, large.size() - 1}) {
    // Each round starts from a clean copy, so exactly one byte is wrong and the refusal must come
    // from that position.
    std::string broken = large;
    broken[where] = '\xFF';
    put("large.md", broken);
    const Outcome<std::string> read = read_file(at("large.md"));
    ASSERT_FALSE(read) << "invalid byte at " << where;
    EXPECT_EQ(read.kind(), ErrorKind::not_utf8);
  }
}

TEST_F(FileAccessTest, ReadFileReadsPastTheSizeTheSystemReports) {
  // Files under /proc report size 0 but have content.
  const Outcome<std::string> status = read_file("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  // "Name:" is a field of this file, so finding it shows that content was read. A reader that
  // stopped at the reported size of 0 would answer an empty string without any error.
  EXPECT_NE(status.value().find("Name:"), std::string::npos);
}

TEST_F(FileAccessTest, ReadFileRefusesWhatIsNotARegularFileWithoutWaiting) {
  // A pipe nobody writes to would block an ordinary open for good; devices never end.
  ASSERT_EQ(::mkfifo(at("next.md").c_str(), 0600), 0);
  // The links check that the type is taken from what the path leads to, not from the directory
  // entry.
  ASSERT_EQ(::symlink("/dev/zero", at("zero.md").c_str()), 0);
  ASSERT_EQ(::symlink("next.md", at("link-to-pipe.md").c_str()), 0);
  for (const char* name : {"next.md", "zero.md", "link-to-pipe.md"}) {
    // If read_file waited for a writer, this call would hang instead of failing an expectation.
    const Outcome<std::string> read = read_file(at(name));
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.kind(), ErrorKind::not_a_regular_file) << name;
  }
  EXPECT_EQ(read_file("/dev/null").kind(), ErrorKind::not_a_regular_file);
}

TEST_F(FileAccessTest, ReadFileRefusesAFileOverTheLimit) {
  // Sparse: the size is there without the disk space.
  put("huge.md", "");
  // One byte over the limit is refused; the second truncate below removes that byte, and a file of
  // exactly kReadLimitBytes is accepted. The limit is therefore inclusive.
  ASSERT_EQ(::truncate(at("huge.md").c_str(), static_cast<off_t>(kReadLimitBytes) + 1), 0);
  const Outcome<std::string> read = read_file(at("huge.md"));
  ASSERT_FALSE(read);
  EXPECT_EQ(outcome_text(read), "too_large EFBIG");
  ASSERT_EQ(::truncate(at("huge.md").c_str(), static_cast<off_t>(kReadLimitBytes)), 0);
  const Outcome<std::string> at_limit = read_file(at("huge.md"));
  ASSERT_TRUE(at_limit) << at_limit.error();  // NUL bytes are valid UTF-8
  EXPECT_EQ(at_limit.value().size(), kReadLimitBytes);
}

TEST_F(FileAccessTest, ReadFileFailuresAnswerTheErrorText) {
  ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
  put("doc.md", "text");
  // doc.md exists, which gives the NUL row its point: a C call would stop at the NUL and open
  // doc.md successfully, so the path has to be refused before it reaches the system.
  // "doc.md/inside" treats a regular file as a folder and gives ENOTDIR instead of ENOENT.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {at("missing.md"), "not_found ENOENT"},
      {at("missing-folder/doc.md"), "not_found ENOENT"},
      {at("folder"), "is_a_folder EISDIR"},
      {at("doc.md/inside"), "not_a_folder ENOTDIR"},
      {at("doc.md") + "\0.txt"s, kNulInPath},
      {"", "not_found ENOENT"},
  };
  for (const auto& c : cases) {
    const Outcome<std::string> read = read_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(outcome_text(read), c.error) << c.path;
  }
}

// ---- write_file

TEST_F(FileAccessTest, WriteFileCreatesANewFileWithTheUmaskAppliedToReadWrite) {
  // Read and write for all is 0666, and a umask of 027 clears group write and all rights of
  // others, which leaves the 0640 expected below. The umask belongs to the whole process, so the
  // old one is kept for restoring.
  const mode_t previous = ::umask(027);
  const Status written = write_file(at("new.md"), "# New\n");
  const Status empty = write_file(at("empty.md"), "");
  // The longest name a folder entry may have still leaves room for the temporary file's name.
  const std::string longest(255, 'l');
  const Status long_name = write_file(at(longest), "long");
  ::umask(previous);
  // The checks wait until the umask is back, because a failing ASSERT returns at once and would
  // leave 027 in force for later tests.
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(empty) << empty.error();
  ASSERT_TRUE(long_name) << long_name.error();
  EXPECT_EQ(bytes_of("new.md"), "# New\n");
  EXPECT_EQ(mode_of("new.md"), 0640u);
  EXPECT_EQ(bytes_of("empty.md"), "");
  EXPECT_EQ(bytes_of(longest), "long");
  // This second write finds the file present, so the longest name is tried for replacing as well
  // as for creating.
  EXPECT_EQ(outcome_text(write_file(at(longest), "longer")), "ok");
  EXPECT_EQ(bytes_of(longest), "longer");
  // An exact comparison of the folder's entries also catches a temporary file left behind by any
  // of the four writes.
  EXPECT_EQ(entries(), (std::set<std::string>{"new.md", "empty.md", longest}));
}

TEST_F(FileAccessTest, WriteFileReplacesContentAndKeepsModeAndOwner) {
  // Giving a file to another user needs privilege, so the ownership checks run just when the test
  // runs as root; content and mode are checked either way.
  const bool privileged = ::geteuid() == 0;
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"longer", std::string(100000, 'x') + "\r\n\xEF\xBB\xBF"},
      {"shorter", "short"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // Every round puts the old content and mode back, so no case builds on what the previous one
    // saved.
    put("doc.md", "the old content of the file\n", 0640);
    if (privileged) {
      ASSERT_EQ(::chown(at("doc.md").c_str(), 4242, 4343), 0);
    }
    const Status written = write_file(at("doc.md"), c.content);
    ASSERT_TRUE(written) << c.what << ": " << written.error();
    EXPECT_EQ(bytes_of("doc.md"), c.content) << c.what;
    EXPECT_EQ(mode_of("doc.md"), 0640u) << c.what;
    if (privileged) {
      struct stat info {};
      ::stat(at("doc.md").c_str(), &info);
      EXPECT_EQ(info.st_uid, 4242u) << c.what;
      EXPECT_EQ(info.st_gid, 4343u) << c.what;
    }
    EXPECT_EQ(entries(), std::set<std::string>{"doc.md"}) << c.what;
  }
}

TEST_F(FileAccessTest, WriteFileThroughSymbolicLinksReplacesTheTargetNotTheLinks) {
  ASSERT_EQ(::mkdir(at("real").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("links").c_str(), 0755), 0);
  put("real/doc.md", "old", 0600);
  // links/second -> first -> ../real/doc.md, all relative to the folder holding each link.
  ASSERT_EQ(::symlink("../real/doc.md", at("links/first").c_str()), 0);
  // Each relative target is resolved from the folder of the link that holds it. Resolving
  // "../real/doc.md" from the working directory instead would miss the file.
  ASSERT_EQ(::symlink("first", at("links/second").c_str()), 0);

  const Status written = write_file(at("links/second"), "new");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(bytes_of("real/doc.md"), "new");
  EXPECT_EQ(mode_of("real/doc.md"), 0600u);
  // read_symlink reads one link without following it, so these two checks show that both links in
  // the chain still hold their original text.
  EXPECT_EQ(fs::read_symlink(at("links/second")), "first");
  EXPECT_EQ(fs::read_symlink(at("links/first")), "../real/doc.md");
  EXPECT_EQ(entries("real"), std::set<std::string>{"doc.md"});
  EXPECT_EQ(entries("links"), (std::set<std::string>{"first", "second"}));

  // A dangling link gets its target created, as opening it for writing would.
  ASSERT_EQ(::symlink("../real/later.md", at("links/dangling").c_str()), 0);
  ASSERT_TRUE(write_file(at("links/dangling"), "made"));
  EXPECT_EQ(bytes_of("real/later.md"), "made");
  EXPECT_TRUE(fs::is_symlink(at("links/dangling")));

  // Two links that name each other have no final target; following them ends in ELOOP, which is
  // reported under the general io kind.
  ASSERT_EQ(::symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", at("loop-b").c_str()), 0);
  EXPECT_EQ(outcome_text(write_file(at("loop-a"), "x")), "io ELOOP");
}

TEST_F(FileAccessTest, WriteFileRefusesPipesAndDevicesBeforeWritingAnything) {
  // A pipe somebody holds open but never reads would take the write and never finish it.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  // With O_NONBLOCK the read end opens at once although nobody writes yet. An open reader also
  // lets a writer open the pipe without waiting, so only a check of the file type can stop
  // write_file from sending the 1 MiB below.
  const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::symlink("/dev/null", at("null.html").c_str()), 0);
  for (const char* name : {"pipe", "null.html"})
    EXPECT_EQ(outcome_text(write_file(at(name), std::string(1 << 20, 'x'))), "not_a_regular_file") << name;
  char got[16];
  // A result of 0 means that no bytes are queued and no write end is open. Queued bytes would give
  // a positive count, and a writer still holding the pipe would give -1.
  EXPECT_EQ(::read(reader, got, sizeof got), 0);  // nothing arrived
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_EQ(entries(), (std::set<std::string>{"null.html", "pipe"}));
}

TEST_F(FileAccessTest, WriteFileFailuresChangeNothing) {
  ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
  put("folder/inside.md", "inside");
  put("doc.md", "doc");
  // A trailing slash asks for a folder, so "new-folder/" is refused with EISDIR although nothing
  // of that name exists. In the row that ends in a NUL, cutting the path there would name the
  // existing doc.md and overwrite it.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {at("missing/new.md"), "not_found ENOENT"},
      {at("missing/deeper/new.md"), "not_found ENOENT"},
      {at("folder"), "is_a_folder EISDIR"},
      {at("folder/"), "is_a_folder EISDIR"},
      {at("new-folder/"), "is_a_folder EISDIR"},
      {at("doc.md/inside"), "not_a_folder ENOTDIR"},
      {at("doc.md") + "\0"s, kNulInPath},
      {at("new\0.md"s), kNulInPath},
      {"", "not_found ENOENT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_text(write_file(c.path, "content")), c.error) << c.path;
    // Checked after every case, so a stray file is blamed on the path that left it.
    EXPECT_EQ(entries(), (std::set<std::string>{"folder", "doc.md"})) << c.path;
    EXPECT_EQ(entries("folder"), std::set<std::string>{"inside.md"}) << c.path;
    EXPECT_EQ(bytes_of("doc.md"), "doc") << c.path;
  }
}

TEST_F(FileAccessTest, WriteFileCreateNewRefusesAnythingAlreadyThere) {
  put("doc.md", "keep me");
  ASSERT_EQ(::symlink("doc.md", at("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.md", at("dangling").c_str()), 0);
  // The third argument of write_file asks for creation only. A link takes up its name whether or
  // not it leads anywhere, so the dangling one is a conflict too, unlike in an ordinary write,
  // which creates the missing target.
  for (const char* name : {"doc.md", "link", "dangling"}) {
    EXPECT_EQ(outcome_text(write_file(at(name), "replacement", true)), "conflict EEXIST") << name;
  }
  EXPECT_EQ(bytes_of("doc.md"), "keep me");
  // symlink_status does not follow links, so this asks whether the name nowhere.md itself came
  // into being through the dangling link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("nowhere.md"))));
  EXPECT_EQ(entries(), (std::set<std::string>{"doc.md", "link", "dangling"}));

  const Status created = write_file(at("fresh.md"), "fresh", true);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(bytes_of("fresh.md"), "fresh");
  EXPECT_EQ(entries(), (std::set<std::string>{"doc.md", "link", "dangling", "fresh.md"}));
}

TEST_F(FileAccessTest, WriteFileThatFailsPartWayLeavesTheOriginalIntact) {
  // A file-size limit makes the write fail after some bytes, as a full disk would.
  const std::string original = "# Notes\r\nthe original, byte for byte\n";
  put("notes.md", original, 0640);
  const std::string content(256 * 1024, 'n');
  // Runs in a child because the limit applies to a whole process, and lowering the hard limit
  // cannot be undone without privilege.
  const auto write_limited = [&](const std::string& path, bool create_new) {
    return in_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      // The content is 256 KiB and the limit 16 KiB, so writing stops part way. SIGXFSZ would kill
      // the process by default; with it ignored, write fails with EFBIG and write_file gets to
      // clean up.
      const struct rlimit limit = {16 * 1024, 16 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
      return outcome_text(write_file(path, content, create_new));
    });
  };

  EXPECT_EQ(write_limited(at("notes.md"), false), "too_large EFBIG");
  EXPECT_EQ(bytes_of("notes.md"), original);
  EXPECT_EQ(mode_of("notes.md"), 0640u);
  // The same failure with no file to replace, first as an ordinary write and then as create_new.
  // Neither may leave a partial file under the requested name or a temporary one.
  EXPECT_EQ(write_limited(at("other.md"), false), "too_large EFBIG");
  EXPECT_EQ(write_limited(at("third.md"), true), "too_large EFBIG");
  EXPECT_EQ(entries(), std::set<std::string>{"notes.md"});
}

TEST_F(FileAccessTest, WriteFileOnAFullDiskLeavesTheOriginalIntact) {
  // A tiny file system of our own, mounted over the test folder in a private mount namespace.
  const std::string report = in_child([&] {
    // The new namespace starts with mounts that may still pass changes back to the host; marking
    // the whole tree private stops that before the tmpfs is mounted. The steps need privilege, and
    // a refusal comes back as a "skip: " text.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tessel-test", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return "skip: " + std::string(std::strerror(errno));
    }
    const std::string original = "# Notes\n" + std::string(8192, 'o');
    // Written after the mount, so the file lives in the 64 KiB file system and goes away with the
    // child's namespace.
    put("notes.md", original);
    // 1 MiB cannot fit into 64 KiB, so the write must fail while the original of 8200 bytes is
    // still there.
    const std::string error = outcome_text(write_file(at("notes.md"), std::string(1 << 20, 'n')));
    const char* state = bytes_of("notes.md") == original ? "intact" : "changed";
    std::string names;
    for (const auto& name : entries()) names += name + " ";
    // The space the temporary file took is free again: the same write fits once it is small.
    const std::string again = outcome_text(write_file(at("notes.md"), std::string(32768, 'a')));
    // The size is read after the second write and so gives 32768, while state and names were taken
    // before it and describe the failed one.
    return error + "\n" + state + "\n" + names + "\n" + std::to_string(bytes_of("notes.md").size()) + "\n" + again;
  });
  // The skip is issued here because one issued inside the child would not reach the test runner's
  // results.
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot mount a small file system here: " << report;
  EXPECT_EQ(report, "disk_full ENOSPC\nintact\nnotes.md \n32768\nok");
}

TEST_F(FileAccessTest, WriteFileHonoursTheFilesOwnWritePermission) {
  // The folder allows replacing the file; the file itself says it may not be written.
  put("locked.md", "locked", 0444);
  // Lets the user chosen below create and rename files in this folder, so nothing but the file's
  // own mode 0444 stands in the way.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const std::string text = in_child([&] {
    // Root passes permission checks regardless of the mode, so the child gives up that identity
    // first. Without root the test runs as the file's owner, whom 0444 also denies writing.
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return std::string("setresuid failed");
    return outcome_text(write_file(at("locked.md"), "changed"));
  });
  EXPECT_EQ(text, "permission EACCES");
  EXPECT_EQ(bytes_of("locked.md"), "locked");
  EXPECT_EQ(entries(), std::set<std::string>{"locked.md"});
}

// ---- what a save keeps of the file it replaces

std::string xattr_of(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  // The size is passed along because a value may contain NUL bytes. An error becomes text in angle
  // brackets, so a missing attribute cannot be mistaken for an empty one.
  return size < 0 ? "<" + std::string(std::strerror(errno)) + ">" : std::string(value, static_cast<std::size_t>(size));
}

ino_t inode_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_ino;
}

// A POSIX ACL in the kernel's xattr form: owner rw, user 4321 rw, group r, mask rw, others r.
std::string acl_with_user_4321() {
  // The layout is a four-byte version followed by entries of eight bytes: tag, permissions and id.
  // Five entries give 4 + 5 * 8 = 44 bytes.
  std::string acl;
  // Writes the lowest byte first, as the format requires on any machine: 4321 is 0x10E1 and
  // becomes E1 10 00 00.
  const auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF); };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl += static_cast<char>(tag & 0xFF);
    acl += static_cast<char>(tag >> 8);
    acl += static_cast<char>(perm & 0xFF);
    acl += static_cast<char>(perm >> 8);
    put32(id);
  };
  put32(2);                      // version
  // Entries other than the named user's have no id of their own and carry 0xFFFFFFFF in its place.
  // The kernel expects the entries in this order of tags.
  entry(0x01, 6, 0xFFFFFFFF);    // owner
  entry(0x02, 6, 4321);          // a named user
  entry(0x04, 4, 0xFFFFFFFF);    // owning group
  entry(0x10, 6, 0xFFFFFFFF);    // mask
  entry(0x20, 4, 0xFFFFFFFF);    // others
  return acl;
}

TEST_F(FileAccessTest, WriteFileKeepsExtendedAttributesAndTheAcl) {
  put("doc.md", "old", 0640);
  if (::setxattr(at("doc.md").c_str(), "user.tessel.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system refuses user attributes: " << std::strerror(errno);
  const std::string acl = acl_with_user_4321();
  // The file system may lack ACL support, so the result decides whether the ACL is compared later;
  // the user attribute is checked in either case.
  const bool has_acl = ::setxattr(at("doc.md").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // Read after the ACL is set, because setting it changes the mode: with mask rw and others r, the
  // 0640 from above reads as 0664.
  const mode_t mode = mode_of("doc.md");  // the ACL's mask shows as the group bits

  const Status written = write_file(at("doc.md"), "new", false, at("backups"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(bytes_of("doc.md"), "new");
  EXPECT_EQ(xattr_of(at("doc.md"), "user.tessel.note"), "kept");
  if (has_acl) {
    EXPECT_EQ(xattr_of(at("doc.md"), "system.posix_acl_access"), acl);
  }
  EXPECT_EQ(mode_of("doc.md"), mode);
  // The backup folder passed above did not exist, and its absence here shows that it was not
  // created for a plain replacement.
  EXPECT_EQ(entries(), std::set<std::string>{"doc.md"});  // replaced, no backup needed
}

TEST_F(FileAccessTest, WriteFileKeepsHardLinksAndSharedLinksByWritingInPlace) {
  put("doc.md", "old content", 0644);
  // Two names now share one inode. Renaming a new file over doc.md would split them and leave
  // other-name.md with the old content, so the write has to go into the existing file.
  ASSERT_EQ(::link(at("doc.md").c_str(), at("other-name.md").c_str()), 0);
  const ino_t inode = inode_of(at("doc.md"));
  ASSERT_TRUE(write_file(at("doc.md"), "new", false, at("backups")));
  EXPECT_EQ(bytes_of("other-name.md"), "new");
  EXPECT_EQ(inode_of(at("doc.md")), inode);
  // The folder did not exist before the save, so this also shows that write_file made it for the
  // backup.
  EXPECT_EQ(entries("backups"), std::set<std::string>{});  // the backup goes once the write succeeded

  // A link in a folder others may write: the file it names is written where it is.
  ASSERT_EQ(::mkdir(at("shared").c_str(), 01777), 0);
  // mkdir applies the umask and could drop write permission for group and others, without which
  // the folder would not count as shared.
  ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
  put("target.md", "target", 0644);
  ASSERT_EQ(::symlink(at("target.md").c_str(), at("shared/link.md").c_str()), 0);
  const ino_t target_inode = inode_of(at("target.md"));
  ASSERT_TRUE(write_file(at("shared/link.md"), "through the link", false, at("backups")));
  EXPECT_EQ(bytes_of("target.md"), "through the link");
  // An unchanged inode shows that the target was written in place and not replaced by a new file.
  EXPECT_EQ(inode_of(at("target.md")), target_inode);
  EXPECT_TRUE(fs::is_symlink(at("shared/link.md")));
}

TEST_F(FileAccessTest, WriteFileInPlaceThatFailsIsUndoneFromTheBackup) {
  const std::string original = "# Notes\nthe original\n";
  put("notes.md", original, 0644);
  // The second name forces writing in place, where a failure part way has already damaged the only
  // copy outside the backup.
  ASSERT_EQ(::link(at("notes.md").c_str(), at("linked.md").c_str()), 0);
  ASSERT_EQ(::mkdir(at("backups").c_str(), 0700), 0);
  const std::string content(256 * 1024, 'n');
  const std::string text = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The original is 21 bytes, far below 16 KiB, so both the backup and the copy back fit within
    // the limit that stops the 256 KiB write.
    const struct rlimit limit = {16 * 1024, 16 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return outcome_text(write_file(at("notes.md"), content, false, at("backups")));
  });
  EXPECT_EQ(text, "too_large EFBIG");
  EXPECT_EQ(bytes_of("notes.md"), original);
  // The backup is removed after it has been used for restoring, just as after a successful save.
  EXPECT_EQ(entries("backups"), std::set<std::string>{});

  // With no place for a backup, nothing is written at all.
  put("backups-blocker", "a file where the folder would be");
  // A regular file stands where a parent folder is needed, so the backup folder cannot be made and
  // the save must stop before it touches notes.md. Reading linked.md below checks the shared
  // inode.
  EXPECT_NE(outcome_text(write_file(at("notes.md"), "new", false, at("backups-blocker/b"))), "ok");
  EXPECT_EQ(bytes_of("linked.md"), original);
}

// Runs `body` as user `uid` (its group the same number, in group 4000 besides), as setpriv would.
std::string as_user(uid_t uid, const std::function<std::string()>& body) {
  return in_child([&] {
    const gid_t groups[] = {4000};
    // Groups go first because a process that has given up user id 0 may no longer change them.
    // Setting the real, effective and saved ids together leaves no way back to root within the
    // child.
    if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
      return "could not change user: " + std::string(std::strerror(errno));
    return body();
  });
}

// The user who saves (uid 4001).
std::string as_other_user(const std::function<std::string()>& body) { return as_user(4001, body); }

TEST_F(FileAccessTest, WriteFileKeepsAnotherOwnersFileAndSavesInAFolderItCannotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  // mkdtemp makes the folder with mode 0700, so other users could not even reach the files in it
  // without this.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("backups").c_str(), 0700), 0);
  ASSERT_EQ(::chown(at("backups").c_str(), 4001, 4001), 0);

  // Someone else's file, writable by a group the saver is in, in a folder the saver may write.
  ASSERT_EQ(::mkdir(at("team").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(at("team").c_str(), 0777), 0);
  put("team/plan.md", "plan", 0664);
  // User 4001 may write this file through group 4000 but cannot give a new file to user 4002.
  // Keeping the owner therefore means writing into the existing file, although the folder would
  // allow replacing it.
  ASSERT_EQ(::chown(at("team/plan.md").c_str(), 4002, 4000), 0);
  // The saver's own file in a folder only root may write.
  ASSERT_EQ(::mkdir(at("locked").c_str(), 0755), 0);
  put("locked/mine.md", "mine", 0644);
  // The folder belongs to root with mode 0755, so user 4001 can create no temporary file beside
  // mine.md; the file's own permission is enough to write into it.
  ASSERT_EQ(::chown(at("locked/mine.md").c_str(), 4001, 4001), 0);

  const std::string text = as_other_user([&] {
    return outcome_text(write_file(at("team/plan.md"), "new plan", false, at("backups"))) + " " +
           outcome_text(write_file(at("locked/mine.md"), "new mine", false, at("backups")));
  });
  EXPECT_EQ(text, "ok ok");
  struct stat info {};
  ASSERT_EQ(::stat(at("team/plan.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4002u);
  EXPECT_EQ(info.st_gid, 4000u);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_EQ(bytes_of("team/plan.md"), "new plan");
  EXPECT_EQ(bytes_of("locked/mine.md"), "new mine");
  EXPECT_EQ(entries("team"), std::set<std::string>{"plan.md"});
  EXPECT_EQ(entries("locked"), std::set<std::string>{"mine.md"});
}

// A folder everyone may write, without the sticky bit: the kernel follows any link in it.
// User 4001 edits doc.md there and keeps private/notes.md in a folder only it may enter;
// user 4002 swaps things while the document is open.
class SharedFolderTest : public FileAccessTest {
 protected:
  static constexpr uid_t kSaver = 4001, kOther = 4002;

  void SetUp() override {
    // The base class creates dir_, which everything below relies on.
    FileAccessTest::SetUp();
    // Skipping in SetUp keeps the test body from running. The swaps and saves need root to become
    // users 4001 and 4002.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    make_folder("shared", 0777, kSaver);
    make_folder("shared/sub", 0777, kSaver);
    make_folder("private", 0700, kSaver);
    make_folder("backups", 0700, kSaver);
    own("private/notes.md", "my private notes\n", 0600, kSaver);
    own("shared/doc.md", "# Draft\n", 0600, kSaver);
    own("shared/sub/doc.md", "# Draft\n", 0600, kSaver);
  }
  void make_folder(const std::string& name, mode_t mode, uid_t owner) const {
    ASSERT_EQ(::mkdir(at(name).c_str(), mode), 0);
    // Sets the mode again because mkdir applied the umask, which would turn 0777 into 0755 under a
    // umask of 022 and stop the other user from swapping anything.
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
    ASSERT_EQ(::chown(at(name).c_str(), owner, owner), 0);
  }
  void own(const std::string& name, const std::string& bytes, mode_t mode, uid_t owner) const {
    put(name, bytes, mode);
    ASSERT_EQ(::chown(at(name).c_str(), owner, owner), 0);
  }
  // The saver's save of `name`, opened before `swap` ran as the other user.
  std::string save_after(const std::string& name, const std::function<std::string()>& swap) const {
    // Must come before the swap: the record describes what stood at the path when the document was
    // opened, and the save is judged against it.
    const Outcome<OpenedFile> opened = identify(at(name));
    if (!opened) return "could not identify: " + opened.error();
    const std::string swapped = as_user(kOther, swap);
    // An empty text means that the swap worked. Anything else is returned under its own prefix, so
    // a broken setup is not taken for a refused save.
    if (swapped != "") return "swap failed: " + swapped;
    return as_user(kSaver, [&] {
      // opened is const, so the child passes write_file a copy of its own.
      OpenedFile file = opened.value();
      return outcome_with_detail(write_file(at(name), "# Saved\n", false, at("backups"), &file));
    });
  }
  // The swaps chain system calls with ||, which stops at the first nonzero result. errno then
  // still belongs to the call that failed, and a chain where all calls return 0 gives 0 and so an
  // empty text.
  static std::string check(int result) { return result == 0 ? "" : std::strerror(errno); }
};

TEST_F(SharedFolderTest, ALinkSwappedInAfterOpeningIsRefusedAndNamed) {
  const std::string notes = at("private/notes.md");
  const std::string text = save_after("shared/doc.md", [&] {
    return check(::unlink(at("shared/doc.md").c_str()) || ::symlink(notes.c_str(), at("shared/doc.md").c_str()));
  });
  // rfind with position 0 can match just at the start, so this tests for the prefix; the detail
  // after it is examined separately.
  EXPECT_EQ(text.rfind("changed_on_disk: ", 0), 0u) << text;
  EXPECT_NE(text.find("\u201c" + notes + "\u201d"), std::string::npos) << "the detail names where the link leads";
  EXPECT_EQ(bytes_of("private/notes.md"), "my private notes\n");
  EXPECT_TRUE(fs::is_symlink(at("shared/doc.md")));
  EXPECT_EQ(entries("backups"), std::set<std::string>{});
}

TEST_F(SharedFolderTest, AFolderSwappedForALinkIsRefused) {
  const std::string text = save_after("shared/sub/doc.md", [&] {
    // The name doc.md is not touched, but the folder above it now leads into private, which has no
    // doc.md. Following the new link would create one there, and the last check would show it
    // beside notes.md.
    return check(::rename(at("shared/sub").c_str(), at("shared/old-sub").c_str()) ||
                 ::symlink(at("private").c_str(), at("shared/sub").c_str()));
  });
  EXPECT_EQ(text.rfind("changed_on_disk: ", 0), 0u) << text;
  EXPECT_NE(text.find("\u201c" + at("private") + "\u201d"), std::string::npos) << "the detail names where it leads";
  // Nothing was created in the folder the link leads to, neither a document nor a temporary file.
  EXPECT_EQ(entries("private"), std::set<std::string>{"notes.md"});
}

TEST_F(SharedFolderTest, AnotherUsersFileSwappedInIsNeitherWrittenIntoNorTakenOver) {
  // Readable by its owner: written into, it would hand them the saver's text.
  const std::string text = save_after("shared/doc.md", [&] {
    if (::unlink(at("shared/doc.md").c_str()) != 0) return std::string("unlink");
    std::ofstream(at("shared/doc.md")) << "bait";
    // Mode 0666 lets the saver write the file, so the refusal cannot come from permissions and
    // must come from comparing the file with the one opened.
    return check(::chmod(at("shared/doc.md").c_str(), 0666));
  });
  EXPECT_EQ(text.rfind("changed_on_disk: ", 0), 0u) << text;
  EXPECT_EQ(bytes_of("shared/doc.md"), "bait");
}

TEST_F(SharedFolderTest, SavesAfterAnotherProgramReplacedTheFileAndThroughALinkThatWasOpened) {
  // Another program of the saver's own saved by renaming a new file over the old one.
  const Outcome<OpenedFile> opened = identify(at("shared/doc.md"));
  ASSERT_TRUE(opened);
  // The new file has the saver as its owner but a different inode from the one identified above.
  // It must be accepted, while the file of another user in the test before is refused, so a
  // changed inode alone is no reason to refuse.
  own("shared/.doc.new", "# From elsewhere\n", 0600, kSaver);
  ASSERT_EQ(::rename(at("shared/.doc.new").c_str(), at("shared/doc.md").c_str()), 0);
  // The saver's own link, opened as a link: saves go where it points, and keep going there.
  ASSERT_EQ(::symlink(at("private/notes.md").c_str(), at("shared/notes-link.md").c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it and change notes.md.
  ASSERT_EQ(::lchown(at("shared/notes-link.md").c_str(), kSaver, kSaver), 0);
  const Outcome<OpenedFile> link = identify(at("shared/notes-link.md"));
  ASSERT_TRUE(link);
  EXPECT_TRUE(link.value().through_link);
  const std::string text = as_user(kSaver, [&] {
    OpenedFile doc = opened.value(), notes = link.value();
    std::string out = outcome_text(write_file(at("shared/doc.md"), "saved", false, at("backups"), &doc));
    out += " " + outcome_text(write_file(at("shared/notes-link.md"), "through", false, at("backups"), &notes));
    // Uses the same record as the save before it, so the first save must not make the record stale
    // for the next one.
    out += " " + outcome_text(write_file(at("shared/notes-link.md"), "again", false, at("backups"), &notes));
    return out;
  });
  EXPECT_EQ(text, "ok ok ok");
  EXPECT_EQ(bytes_of("shared/doc.md"), "saved");
  EXPECT_EQ(bytes_of("private/notes.md"), "again");
  EXPECT_TRUE(fs::is_symlink(at("shared/notes-link.md")));

  // That link replaced by another one: not the link that was opened.
  const std::string swapped = save_after("shared/notes-link.md", [&] {
    return check(::unlink(at("shared/notes-link.md").c_str()) ||
                 ::symlink(at("shared/doc.md").c_str(), at("shared/notes-link.md").c_str()));
  });
  EXPECT_EQ(swapped.rfind("changed_on_disk: ", 0), 0u) << swapped;
  // The link leads to doc.md, a file the saver owns and may write, yet its content must stay as
  // the earlier save left it.
  EXPECT_EQ(bytes_of("shared/doc.md"), "saved");
}

// ---- moving to another file system

// Runs `body` with two small file systems of its own mounted at `first` and `second`.
std::string with_two_mounts(const std::string& first, const std::string& second, const char* second_size,
                            const std::function<std::string()>& body) {
  return in_child([&] {
    // Only the second file system varies in size, so a caller can make the destination too small
    // while the source keeps 4 MiB. Both folders must exist beforehand to serve as mount points.
    const std::string options = "size=" + std::string(second_size);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tessel-a", first.c_str(), "tmpfs", 0, "size=4m") != 0 ||
        ::mount("tessel-b", second.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return "skip: " + std::string(std::strerror(errno));
    return body();
  });
}

TEST_F(FileAccessTest, RenameMovesAFileToAnotherFileSystem) {
  ASSERT_EQ(::mkdir(at("a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("b").c_str(), 0755), 0);
  const std::string report = with_two_mounts(at("a"), at("b"), "4m", [&] {
    put("a/doc.md", "# Moved\n" + std::string(300000, 'm'), 0640);
    if (::setxattr(at("a/doc.md").c_str(), "user.tessel.note", "kept", 4, 0) != 0) return std::string("no xattr");
    put("b/taken.md", "taken");
    // The system cannot rename across mounts, so the file has to be copied and the original
    // removed. Mode and attribute are compared below because a plain copy of the bytes would lose
    // them.
    const std::string moved = outcome_text(rename_file(at("a/doc.md"), at("b/doc.md")));
    // Both paths lie on the second file system, the target spelled by way of the first, so this
    // checks the conflict for an ordinary rename. The next rename checks it across mounts, where a
    // copy could overwrite taken.md.
    const std::string onto_taken = outcome_text(rename_file(at("b/doc.md"), at("a/../b/taken.md")));
    put("a/other.md", "other");
    const std::string refused = outcome_text(rename_file(at("a/other.md"), at("b/taken.md")));
    std::string names;
    for (const auto& name : entries("a")) names += name + " ";
    names += "|";
    for (const auto& name : entries("b")) names += " " + name;
    return moved + "\n" + onto_taken + "\n" + refused + "\n" + names + "\n" +
           std::to_string(bytes_of("b/doc.md").size()) + " " + std::to_string(mode_of("b/doc.md")) + " " +
           xattr_of(at("b/doc.md"), "user.tessel.note") + "\n" + bytes_of("b/taken.md");
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot mount file systems here: " << report;
  // 8 bytes of heading and 300000 of filler give 300008, and 0640 prints in decimal as 416. The
  // listing shows doc.md gone from the first folder and the refused other.md still in it.
  EXPECT_EQ(report, "ok\nconflict EEXIST\nconflict EEXIST\nother.md | doc.md taken.md\n" +
                        std::to_string(8 + 300000) + " " + std::to_string(0640) + " kept\ntaken");
}

TEST_F(FileAccessTest, RenameToAFullFileSystemKeepsTheOriginalAndLeavesNoCopy) {
  ASSERT_EQ(::mkdir(at("a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("b").c_str(), 0755), 0);
  const std::string report = with_two_mounts(at("a"), at("b"), "64k", [&] {
    const std::string original = std::string(1 << 20, 'o');
    put("a/doc.md", original);
    // 1 MiB cannot fit into the 64 KiB destination, so the copy fails part way. The original may
    // be removed only after a complete copy, and the partial one must go, hence the count of 0
    // entries.
    const std::string error = outcome_text(rename_file(at("a/doc.md"), at("b/doc.md")));
    return error + "\n" + (bytes_of("a/doc.md") == original ? "intact" : "changed") + "\n" +
           std::to_string(entries("b").size());
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << "cannot mount file systems here: " << report;
  EXPECT_EQ(report, "disk_full ENOSPC\nintact\n0");
}

// ---- rename_file, and the fallback used where the file system lacks RENAME_NOREPLACE

struct RenameVariant {
  const char* name;
  // A plain function pointer, so both ways of renaming must share this signature and answer
  // failures alike.
  Status (*rename)(const std::string&, const std::string&);
};

class RenameTest : public FileAccessTest, public ::testing::WithParamInterface<RenameVariant> {
 protected:
  // Hides the C library's rename inside the tests below, so an unqualified call there runs the
  // variant under test.
  Status rename(const std::string& from, const std::string& to) { return GetParam().rename(from, to); }
};

TEST_P(RenameTest, MovesAFileOrFolderToAFreeName) {
  put("old.md", "content", 0600);
  ASSERT_TRUE(rename(at("old.md"), at("new.md")));
  EXPECT_EQ(entries(), std::set<std::string>{"new.md"});
  EXPECT_EQ(bytes_of("new.md"), "content");
  EXPECT_EQ(mode_of("new.md"), 0600u);

  ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
  put("folder/inside.md", "inside");
  ASSERT_TRUE(rename(at("folder"), at("moved")));
  EXPECT_EQ(bytes_of("moved/inside.md"), "inside");

  ASSERT_TRUE(rename(at("new.md"), at("moved/new.md")));
  EXPECT_EQ(entries(), std::set<std::string>{"moved"});
  EXPECT_EQ(entries("moved"), (std::set<std::string>{"inside.md", "new.md"}));
}

TEST_P(RenameTest, RefusesToReplaceAnotherFile) {
  put("a.md", "first");
  put("b.md", "second");
  ASSERT_EQ(::mkdir(at("empty-folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("b.md", at("link").c_str()), 0);
  // A plain rename would silently replace b.md and the link, so success here would mean lost data.
  // The link counts as taken in its own right, whatever it points to.
  for (const char* to : {"b.md", "empty-folder", "link"}) {
    EXPECT_EQ(outcome_text(rename(at("a.md"), at(to))), "conflict EEXIST") << to;
  }
  EXPECT_EQ(bytes_of("a.md"), "first");
  EXPECT_EQ(bytes_of("b.md"), "second");
  EXPECT_EQ(entries(), (std::set<std::string>{"a.md", "b.md", "empty-folder", "link"}));
}

TEST_P(RenameTest, RenamingAFileOntoItselfSucceedsAndChangesNothing) {
  put("doc.md", "same");
  // The system's rename that refuses existing targets would report EEXIST for a file moved onto
  // itself, so the same file has to be recognised. The next line spells the path differently,
  // which comparing the two strings would not catch.
  EXPECT_EQ(outcome_text(rename(at("doc.md"), at("doc.md"))), "ok");
  EXPECT_EQ(outcome_text(rename(at("doc.md"), dir_ + "/./doc.md")), "ok");
  // Another name of the same file: the case a case-insensitive folder presents for "Doc.md".
  ASSERT_EQ(::link(at("doc.md").c_str(), at("Doc.md").c_str()), 0);
  // Both names belong to one inode, so this counts as the same file and both stay; the later move
  // from Doc.md relies on that name still being there.
  EXPECT_EQ(outcome_text(rename(at("doc.md"), at("Doc.md"))), "ok");
  EXPECT_EQ(bytes_of("Doc.md"), "same");
  // On a case-sensitive folder another case is simply a free name.
  ASSERT_TRUE(rename(at("Doc.md"), at("DOC.md")));
  EXPECT_EQ(bytes_of("DOC.md"), "same");
}

TEST_P(RenameTest, FailuresAnswerTheErrorTextAndChangeNothing) {
  put("doc.md", "doc");
  // The second row names the same missing file twice: equal paths must not count as success before
  // the file is known to exist. In the NUL rows a cut path would name the existing doc.md or a
  // free name and the rename would go through.
  const struct {
    std::string from, to, error;
  } cases[] = {
      {at("missing.md"), at("new.md"), "not_found ENOENT"},
      {at("missing.md"), at("missing.md"), "not_found ENOENT"},
      {at("doc.md"), at("missing-folder/doc.md"), "not_found ENOENT"},
      {at("doc.md\0"s), at("new.md"), kNulInPath},
      {at("doc.md"), at("new\0.md"s), kNulInPath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_text(rename(c.from, c.to)), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(entries(), std::set<std::string>{"doc.md"});
    EXPECT_EQ(bytes_of("doc.md"), "doc");
  }
}

// Runs every RenameTest case once for each variant, so the fallback is held to the same results as
// rename_file. The lambda puts the variant's name into the test's name, where gtest accepts just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FileCommands, RenameTest,
                         ::testing::Values(RenameVariant{"renameat2", rename_file},
                                           RenameVariant{"fallback", detail::rename_without_replacing_fallback}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel
