#include "lib/opening_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(DefaultProgramRefusal, OpensPlainFilesButNoProgramFolderOrMissingFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("tessel-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto make = [&](const std::string& name, std::filesystem::perms perms) {
    const auto path = folder / name;
    std::ofstream(path) << "x";
    std::filesystem::permissions(path, perms);
    return path.string();
  };
  using P = std::filesystem::perms;
  const auto plain = P::owner_read | P::owner_write;
  EXPECT_EQ(default_program_refusal(make("photo.png", plain)), std::nullopt);
  EXPECT_EQ(default_program_refusal(make("notes.PDF", plain)), std::nullopt);
  EXPECT_EQ(default_program_refusal(make("tool", plain | P::owner_exec)),
            "it is a program, and links do not run programs");
  EXPECT_EQ(default_program_refusal(make("App.Desktop", plain)), "it starts a program, and links do not run programs");
  EXPECT_EQ(default_program_refusal(make("setup.sh", plain)), "it starts a program, and links do not run programs");
  EXPECT_EQ(default_program_refusal(folder.string()), "it is a folder");
  EXPECT_EQ(default_program_refusal((folder / "missing.png").string()), "no such file");
  EXPECT_EQ(default_program_refusal("photo.png"), "the path is not absolute");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessel
