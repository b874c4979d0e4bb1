#include "lib/off_main_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/tests/fake_shell.h"

namespace tessel {
namespace {

using testing::FakeShell;

// Runs the shell's main-loop tasks until `done` holds (or a guard runs out).
template <class Done>
void run_until(FakeShell& shell, Done done) {
  for (int waited = 0; !done() && waited < 10000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shell.run_tasks();
  }
}

TEST(OffMainThread, AStuckJobHoldsUpNeitherTheCallerNorOtherJobs) {
  FakeShell shell;
  OffMainThread background(shell);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> results;
  const auto main_thread = std::this_thread::get_id();
  bool delivered_on_main = true;

  background.run<std::string>([released] { released.wait(); return std::string("stuck"); },
                              [&](std::string r) { results.push_back(r); });
  background.run<std::string>([] { return std::string("quick"); }, [&](std::string r) {
    delivered_on_main = delivered_on_main && std::this_thread::get_id() == main_thread;
    results.push_back(r);
  });
  run_until(shell, [&] { return !results.empty(); });
  EXPECT_EQ(results, std::vector<std::string>{"quick"});
  EXPECT_TRUE(delivered_on_main);

  release.set_value();
  run_until(shell, [&] { return results.size() == 2; });
  EXPECT_EQ(results, (std::vector<std::string>{"quick", "stuck"}));
}

TEST(OffMainThread, OrderedJobsRunOneAfterAnotherInTheOrderGiven) {
  FakeShell shell;
  OffMainThread background(shell);
  std::vector<int> ran, delivered;
  std::mutex ran_mutex;
  for (int i = 0; i < 50; ++i)
    background.run_in_order<int>("lane",
        [&, i] {
          std::this_thread::sleep_for(std::chrono::microseconds((50 - i) * 20));  // later ones are quicker
          std::lock_guard lock(ran_mutex);
          ran.push_back(i);
          return i;
        },
        [&](int i) { delivered.push_back(i); });
  run_until(shell, [&] { return delivered.size() == 50; });
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(delivered, expected);
  std::lock_guard lock(ran_mutex);
  EXPECT_EQ(ran, expected);
}

TEST(OffMainThread, AStuckLaneHoldsUpOnlyItsOwnJobs) {
  FakeShell shell;
  OffMainThread background(shell);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> results;
  const auto add = [&](const std::string& lane, const std::string& name, bool stuck) {
    background.run_in_order<std::string>(
        lane,
        [released, name, stuck] {
          if (stuck) released.wait();
          return name;
        },
        [&](std::string r) { results.push_back(r); });
  };
  add("/tmp/pipe.html", "export", true);
  add("/tmp/pipe.html", "export again", false);
  add("/docs/a.md", "save a", false);
  add("/docs/b.md", "save b", false);
  add("/docs/a.md", "save a again", false);
  run_until(shell, [&] { return results.size() == 3; });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].substr(0, 4), "save");
  EXPECT_EQ(std::count(results.begin(), results.end(), "save a again"), 1);
  EXPECT_LT(std::find(results.begin(), results.end(), "save a") - results.begin(),
            std::find(results.begin(), results.end(), "save a again") - results.begin());

  release.set_value();
  run_until(shell, [&] { return results.size() == 5; });
  EXPECT_EQ(std::vector<std::string>(results.begin() + 3, results.end()),
            (std::vector<std::string>{"export", "export again"}));
}

TEST(OffMainThread, ResultsArrivingAfterItIsGoneAreDropped) {
  FakeShell shell;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  auto work_finished = finished.get_future();
  bool delivered = false;
  {
    OffMainThread background(shell);
    background.run<int>(
        [released, &finished] {
          released.wait();
          finished.set_value();
          return 1;
        },
        [&](int) { delivered = true; });
  }
  release.set_value();
  work_finished.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  shell.run_tasks();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tessel
