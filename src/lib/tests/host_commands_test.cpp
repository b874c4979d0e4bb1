#include "lib/host_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeShell;

struct Host {
  FakeShell shell;
  AppState state{17000};
  UnsavedWork unsaved;
  CommandRouter router{localhost_capability(17000)};
  Host() { add_host_commands(router, shell, state, unsaved); }

  // The answer as "ok:<json>" or "error:<kind>". Commands that answer later (file access
  // runs off the main thread) are waited for, running the main-loop tasks meanwhile.
  std::string call(const std::string& name, const json& args, const std::string& label = "win-0",
                   const std::string& uri = "http://127.0.0.1:17000/", bool proven = true) {
    auto answer = std::make_shared<std::string>("unanswered");
    auto code = std::make_shared<int>(0);
    auto detail = std::make_shared<std::string>();
    router.call(name, args, {label, uri, proven}, [answer, code, detail](Outcome<std::string> result) {
      *answer = result ? "ok:" + result.value() : "error:" + std::string(error_kind_name(result.kind()));
      *code = result ? 0 : result.code();
      if (!result) *detail = result.error();
    });
    for (int waited = 0; *answer == "unanswered" && waited < 10000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      shell.run_tasks();
    }
    last_code = *code;
    last_detail = *detail;
    return *answer;
  }
  int last_code = 0;  // of the last call's failure: errno, or 0
  std::string last_detail;  // of the last call's failure
};

TEST(CommandRouter, RefusesOtherOriginsUnknownNamesAndBadArguments) {
  Host host;
  const std::vector<std::pair<std::string, std::string>> refused_origins = {
      {"http://127.0.0.1:17001/", "port"},          {"http://127.0.0.1:170001/", "longer port"},
      {"http://127.0.0.1:17000@evil.example/", "userinfo"}, {"https://127.0.0.1:17000/", "scheme"},
      {"http://localhost:17000/", "a name for the address"}, {"about:blank", "blank"},
      {"", "no document"},
  };
  for (const auto& [uri, why] : refused_origins)
    EXPECT_EQ(host.call("take_window_init", json::object(), "win-0", uri), "error:not_allowed") << why;
  // The right address, but a document our own server did not prove it served.
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-0", "http://127.0.0.1:17000/", false),
            "error:not_allowed");
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-0", "http://127.0.0.1:17000"), "ok:null");
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-0", "http://127.0.0.1:17000/index.html?x#y"),
            "ok:null");

  EXPECT_EQ(host.call("delete_everything", json::object()), "error:not_allowed");
  const std::vector<std::pair<std::string, json>> wrong_arguments = {
      {"read_file", json::object()},          {"read_file", {{"path", 3}}},
      {"write_file", {{"path", "/tmp/x"}}},   {"set_document_edited", {{"edited", "yes"}}},
      {"set_zoom", {{"factor", "2"}}},        {"open_new_window", {{"path", 5}}},
      {"read_file", json::array()},
  };
  for (const auto& [name, args] : wrong_arguments) {
    EXPECT_EQ(host.call(name, args), "error:invalid_argument") << name << " " << args;
    EXPECT_NE(host.last_detail.find(name), std::string::npos) << "the detail names the command";
  }
  EXPECT_TRUE(host.shell.tasks.empty());  // nothing refused reached the main loop
}

TEST(HostCommands, FileCommandsAnswerJsonOrTheSystemErrorText) {
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-cmd-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.md").string();

  EXPECT_EQ(host.call("write_file", {{"path", file}, {"content", "# Hi\r\n\"q\"\n"}}), "ok:null");
  EXPECT_EQ(host.call("read_file", {{"path", file}}), "ok:" + json("# Hi\r\n\"q\"\n").dump());
  // NUL and the other control characters travel as JSON escapes, every byte of them.
  const std::string controls = "Z" + std::string(1000, '\0') + "\x01\x0c\x1b\x7f\n";
  EXPECT_EQ(host.call("write_file", {{"path", file}, {"content", controls}}), "ok:null");
  EXPECT_EQ(fs::file_size(file), controls.size());
  const std::string answer = host.call("read_file", {{"path", file}});
  ASSERT_EQ(answer.substr(0, 3), "ok:");
  EXPECT_EQ(json::parse(answer.substr(3)).get<std::string>(), controls);
  EXPECT_EQ(host.call("write_file", {{"path", file}, {"content", "x"}, {"create_new", true}}),
            "error:conflict");
  // Each successful write, and only those, goes to the recent files (on the main thread).
  EXPECT_EQ(host.shell.saved, (std::vector<std::string>{file, file}));
  EXPECT_EQ(host.call("rename_file", {{"from", file}, {"to", (dir / "b.md").string()}}), "ok:null");
  EXPECT_EQ(host.call("read_file", {{"path", file}}), "error:not_found");
  EXPECT_EQ(host.last_code, ENOENT);
  EXPECT_EQ(host.call("read_file", {{"path", std::string("/tmp/a\0b", 8)}}), "error:invalid_argument");

  // Bytes that are not UTF-8: a picture is not a text file; Latin-1 text is text in another encoding.
  const std::string picture = (dir / "p.md").string(), latin1 = (dir / "l.md").string();
  std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  std::ofstream(latin1, std::ios::binary) << "caf\xe9\n";
  EXPECT_EQ(host.call("read_file", {{"path", picture}}), "error:not_text");
  EXPECT_EQ(host.call("read_file", {{"path", latin1}}), "error:not_utf8");
  fs::remove_all(dir);
}

TEST(HostCommands, SavePictureStoresADataUrlPictureBesideTheDocument) {
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-pic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string doc = (dir / "doc.md").string();
  // A 1x1 PNG's first bytes, as the page's FileReader gives them.
  const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  EXPECT_EQ(host.call("save_picture", {{"document", doc}, {"name", "shot.png"}, {"data", png}}),
            "ok:\"images/shot.png\"");
  EXPECT_EQ(host.call("save_picture", {{"document", doc}, {"name", "shot.png"}, {"data", png}}),
            "ok:\"images/shot-2.png\"");
  std::ifstream in(dir / "images" / "shot.png", std::ios::binary);
  const std::string stored{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(stored.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(stored.size(), 70u);
  // Text dressed as a picture, a data URL that is not base64, a document never saved.
  EXPECT_EQ(host.call("save_picture", {{"document", doc}, {"name", "x.png"}, {"data", "data:image/png;base64,IyBIaQo="}}),
            "error:invalid_argument");
  EXPECT_EQ(host.call("save_picture", {{"document", doc}, {"name", "x.png"}, {"data", "data:image/png,%89PNG"}}),
            "error:invalid_argument");
  EXPECT_EQ(host.call("save_picture", {{"document", ""}, {"name", "x.png"}, {"data", png}}),
            "error:invalid_argument");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "images"), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

TEST(Arguments, FailuresNameTheCommandEvenWhenBuiltFromATemporary) {
  // The command name is a temporary here, gone before the arguments are read.
  const json args = {{"x", 1}};
  const Arguments arguments(std::string("window.start_drag"), args);
  const auto y = arguments.number("y");
  ASSERT_FALSE(y);
  EXPECT_EQ(y.kind(), ErrorKind::invalid_argument);
  EXPECT_NE(y.error().find("window.start_drag"), std::string::npos);
  EXPECT_EQ(arguments.string("x").kind(), ErrorKind::invalid_argument);
  EXPECT_TRUE(arguments.number("x"));
}

TEST(Arguments, AnArgumentTheTableDoesNotGiveTheCommandIsOurFault) {
  const json args = {{"x", 1}, {"z", 2}};
  EXPECT_EQ(Arguments("window.start_drag", args).number("z").kind(), ErrorKind::internal);
  EXPECT_EQ(Arguments("no_such_command", args).number("x").kind(), ErrorKind::internal);
}

TEST(HostCommands, FileCommandsAnswerThroughTheMainLoopAndNeverWaitOnAPipe) {
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-pipe-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "next.md").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.md");

  // The file work runs elsewhere; the answer only arrives when the main loop runs it.
  bool answered = false;
  host.router.call("read_file", {{"path", (dir / "next.md").string()}}, {"win-0", "http://127.0.0.1:17000/", true},
                   [&](Outcome<std::string>) { answered = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(answered);
  for (int waited = 0; !answered && waited < 10000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.shell.run_tasks();
  }
  EXPECT_TRUE(answered);

  EXPECT_EQ(host.call("read_file", {{"path", (dir / "next.md").string()}}), "error:not_a_regular_file");
  EXPECT_EQ(host.call("read_file", {{"path", (dir / "zero.md").string()}}), "error:not_a_regular_file");
  EXPECT_EQ(host.last_code, 0);
  // The system's errno travels beside the kind.
  EXPECT_EQ(host.call("write_file", {{"path", (dir / "missing" / "a.md").string()}, {"content", ""}}),
            "error:not_found");
  EXPECT_EQ(host.last_code, ENOENT);
  EXPECT_EQ(host.call("read_file", {{"path", 1}}), "error:invalid_argument");
  EXPECT_EQ(host.last_code, 0);
  fs::remove_all(dir);
}

TEST(HostCommands, WritesAndRenamesLandInTheOrderAsked) {
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-order-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.md").string();
  std::vector<std::string> answers;
  const CallContext context{"win-0", "http://127.0.0.1:17000/", true};
  for (int i = 0; i < 20; ++i)
    host.router.call("write_file", {{"path", file}, {"content", std::string(1000 * (20 - i), 'x') + std::to_string(i)}},
                     context, [&answers, i](Outcome<std::string> result) {
                       answers.push_back(std::to_string(i) + (result ? std::string() : std::string(error_kind_name(result.kind()))));
                     });
  host.router.call("rename_file", {{"from", file}, {"to", (dir / "b.md").string()}}, context,
                   [&answers](Outcome<std::string> result) {
                     answers.push_back(result ? "renamed" : std::string(error_kind_name(result.kind())));
                   });
  for (int waited = 0; answers.size() < 21 && waited < 20000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.shell.run_tasks();
  }
  ASSERT_EQ(answers.size(), 21u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(answers[i], std::to_string(i));
  EXPECT_EQ(answers[20], "renamed");
  std::ifstream in(dir / "b.md");
  const std::string last((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(last, std::string(1000, 'x') + "19");
  fs::remove_all(dir);
}

// Runs `body` in a child process as user 4002 (another person on the machine); true when it succeeded.
bool as_another_user(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(4002, 4002, 4002) == 0 &&
                    ::setresuid(4002, 4002, 4002) == 0 && body();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostCommands, ASaveNeverFollowsALinkAnotherUserSwappedInNorStoresPicturesThroughOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-swap-" + std::to_string(::getpid()));
  fs::create_directories(dir / "shared");
  fs::create_directories(dir / "private");
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(dir / "shared", fs::perms(0777));  // anyone may write, and no sticky bit
  fs::permissions(dir / "private", fs::perms(0700));
  const std::string doc = (dir / "shared" / "doc.md").string(), notes = (dir / "private" / "notes.md").string();
  std::ofstream(doc) << "# Draft\n";
  std::ofstream(notes) << "private notes\n";

  EXPECT_EQ(host.call("read_file", {{"path", doc}}), "ok:" + json("# Draft\n").dump());
  ASSERT_TRUE(as_another_user([&] {
    return ::unlink(doc.c_str()) == 0 && ::symlink(notes.c_str(), doc.c_str()) == 0 &&
           ::symlink("/tmp", (dir / "shared" / "images").c_str()) == 0;
  }));
  // The window looks for changes on disk (and sees the notes), then is told to save anyway.
  EXPECT_EQ(host.call("read_file", {{"path", doc}}), "ok:" + json("private notes\n").dump());
  EXPECT_EQ(host.call("write_file", {{"path", doc}, {"content", "# Saved\n"}}), "error:changed_on_disk");
  EXPECT_NE(host.last_detail.find(notes), std::string::npos) << "the detail names where the link leads";
  std::ifstream in(notes);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "private notes\n");

  const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  EXPECT_EQ(host.call("save_picture", {{"document", doc}, {"name", "tessel-planted-probe.png"}, {"data", png}}),
            "error:changed_on_disk");
  EXPECT_FALSE(fs::exists("/tmp/tessel-planted-probe.png"));
  fs::remove_all(dir);
}

TEST(HostCommands, AnExportToAPipeNobodyReadsHoldsUpNoOtherWindowsSave) {
  Host host;
  const fs::path dir = fs::temp_directory_path() / ("tessel-lanes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string pipe = (dir / "export.html").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // held open, never read
  ASSERT_GE(reader, 0);

  std::map<std::string, std::string> answers;
  const auto call = [&](const std::string& label, const std::string& path, const std::string& content) {
    host.router.call("write_file", {{"path", path}, {"content", content}}, {label, "http://127.0.0.1:17000/", true},
                     [&answers, label](Outcome<std::string> result) {
                       answers[label] = result ? std::string("ok") : std::string(error_kind_name(result.kind()));
                     });
  };
  call("win-0", pipe, "<html>" + std::string(1 << 20, 'x'));
  call("win-1", (dir / "a.md").string(), "# A\n");
  call("win-2", (dir / "b.md").string(), "# B\n");
  for (int waited = 0; answers.size() < 3 && waited < 10000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host.shell.run_tasks();
  }
  EXPECT_EQ(answers, (std::map<std::string, std::string>{
                         {"win-0", "not_a_regular_file"}, {"win-1", "ok"}, {"win-2", "ok"}}));
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(fs::file_size(dir / "a.md") + fs::file_size(dir / "b.md"), 8u);
  fs::remove_all(dir);
}

TEST(HostCommands, WindowCommandsActOnTheCallingWindowThroughTheMainLoop) {
  Host host;
  EXPECT_EQ(host.call("open_new_window", {{"path", "/docs/missing.md"}}), "ok:null");
  EXPECT_EQ(host.call("open_new_window", {{"path", nullptr}}), "ok:null");
  EXPECT_EQ(host.call("open_new_window", json::object()), "ok:null");
  EXPECT_TRUE(host.shell.created.empty());
  host.shell.run_tasks();
  ASSERT_EQ(host.shell.created.size(), 3u);
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-0"),
            R"(ok:{"kind":"file","path":"/docs/missing.md"})");
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-0"), "ok:null");
  EXPECT_EQ(host.call("take_window_init", json::object(), "win-2"), R"(ok:{"kind":"blank","path":null})");

  EXPECT_EQ(host.call("set_zoom", {{"factor", 1.25}}, "win-1"), "ok:null");
  EXPECT_EQ(host.call("set_document_edited", {{"edited", true}}, "win-1"), "ok:null");
  EXPECT_EQ(host.call("set_represented_file", {{"path", "/docs/a.md"}}, "win-1"), "ok:null");
  EXPECT_EQ(host.call("set_represented_file", {{"path", std::string("/a\0b", 4)}}, "win-2"), "ok:null");
  EXPECT_EQ(host.call("set_represented_file", json::object(), "win-2"), "ok:null");
  host.shell.run_tasks();
  EXPECT_EQ(host.shell.zoom["win-1"], 1.25);
  EXPECT_TRUE(host.shell.edited["win-1"]);
  EXPECT_TRUE(host.unsaved.is_edited("win-1"));
  EXPECT_EQ(host.shell.represented["win-1"], "/docs/a.md");
  EXPECT_EQ(host.shell.represented["win-2"], "");  // the NUL path was ignored; the absent one cleared
}

}  // namespace
}  // namespace tessel
