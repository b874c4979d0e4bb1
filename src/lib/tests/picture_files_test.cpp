#include "lib/picture_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s + std::string(20, '\x01');
// A BMP header: "BM", file size, reserved, pixel offset 54, a 40-byte info header.
const std::string kBmp = "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(52, '\0');

// Each test gets a tree:  <top>/docs/{doc.md, pic.png, img/p.png}, <top>/outside/secret.png.
class PictureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tessel-pictures-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    top_ = pattern;
    fs::create_directories(top_ + "/docs/img");
    fs::create_directories(top_ + "/outside");
    put("docs/doc.md", "# Notes\n");
    put("docs/pic.png", kPng);
    put("docs/img/p.png", kPng);
    put("outside/secret.png", kPng);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  std::string at(const std::string& name) const { return top_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  std::string bytes_of(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // What the page would be served for `written` in docs/doc.md: the bytes, or the refusal.
  Outcome<PictureFile> serve(const std::string& written) const {
    const auto path = picture_path(written, at("docs"));
    if (!path) return path.failure();
    return read_picture(path.value(), {at("docs")});
  }

  std::string top_;
};

TEST(PictureAddress, TheWrittenAddressComesBackFromThePageAddress) {
  struct Case {
    const char* address;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"tessel-picture://document/pic.png", "pic.png"},
      {"tessel-picture://document/img%2Fmy%2520pic.png", "img/my%20pic.png"},
      {"tessel-picture://document/%2Fhome%2Fa.png?x#y", "/home/a.png"},
      {"tessel-picture://document/", nullptr},
      {"tessel-picture://other/pic.png", nullptr},
      {"http://localhost/pic.png", nullptr},
  };
  for (const auto& c : cases) {
    const auto written = written_picture_address(c.address);
    if (c.written) {
      ASSERT_TRUE(written) << c.address << ": " << written.error();
      EXPECT_EQ(written.value(), c.written) << c.address;
    } else {
      EXPECT_FALSE(written) << c.address;
    }
  }
}

TEST(PictureAddress, PathsResolveAgainstTheDocumentFolderAndParentSegmentsAreRefused) {
  struct Case {
    const char* written;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"pic.png", "/d/pic.png"},
      {"./img/p.png", "/d/img/p.png"},
      {"img/my%20pic.png?raw=1#top", "/d/img/my pic.png"},
      {"100%.png", "/d/100%.png"},
      {"/abs/p.png", "/abs/p.png"},
      {"file:///abs/p.png", "/abs/p.png"},
      {"file://localhost/abs/p.png", "/abs/p.png"},
      {"../p.png", nullptr},
      {"img/../../p.png", nullptr},
      {"img/%2E%2E/%2e%2e/p.png", nullptr},
      {"/d/img/../../etc/p.png", nullptr},
      {"file:///d/../p.png", nullptr},
      {"p%00.png", nullptr},
      {"https://example.org/p.png", nullptr},
      {"data:image/png;base64,AAAA", nullptr},
      {"file://host/p.png", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = picture_path(c.written, "/d");
    if (c.path) {
      ASSERT_TRUE(path) << c.written << ": " << path.error();
      EXPECT_EQ(path.value(), c.path) << c.written;
    } else {
      EXPECT_FALSE(path) << c.written << " gave " << (path ? path.value() : "");
    }
  }
  EXPECT_FALSE(picture_path("pic.png", "")) << "an unsaved document has no folder";
  EXPECT_TRUE(picture_path("/abs/p.png", ""));
}

TEST(PictureContentType, OnlyImageSignaturesCount) {
  struct Case {
    std::string head;
    const char* name;
    const char* type;
  } cases[] = {
      {kPng, "a.png", "image/png"},
      {kPng, "a.md", "image/png"},  // the content decides, not the name
      {"\xFF\xD8\xFF\xE0rest"s, "a.jpg", "image/jpeg"},
      {"GIF89a...", "a.gif", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "a.webp", "image/webp"},
      {"\0\0\0\x1C" "ftypavif"s, "a.avif", "image/avif"},
      {kBmp, "a.bmp", "image/bmp"},
      {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "logo.SVG", "image/svg+xml"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "logo.md", ""},  // markup only as an .svg
      {"# Title\n\n<svg></svg>", "notes.svg", ""},
      {"BMW notes: a car, not a bitmap.", "a.bmp", ""},
      {"# Notes\n", "a.png", ""},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", "id.png", ""},
      {"", "a.png", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_content_type(c.head, c.name), c.type) << c.name << ": " << c.head;
}

TEST_F(PictureFilesTest, PicturesInTheDocumentsTreeAreServed) {
  for (const char* written : {"pic.png", "./pic.png", "img/p.png"}) {
    const auto picture = serve(written);
    ASSERT_TRUE(picture) << written << ": " << picture.error();
    EXPECT_EQ(picture.value().content_type, "image/png");
    EXPECT_EQ(picture.value().bytes, kPng);
  }
  const auto absolute = serve(at("docs/img/p.png"));
  ASSERT_TRUE(absolute) << absolute.error();
  // A symbolic link that stays in the tree is followed.
  fs::create_symlink(at("docs/img/p.png"), at("docs/alias.png"));
  EXPECT_TRUE(serve("alias.png"));
}

TEST_F(PictureFilesTest, RefusesWhatLeavesTheTreeAndWhatIsNoPicture) {
  fs::create_symlink(at("outside/secret.png"), at("docs/link.png"));
  fs::create_symlink(at("outside"), at("docs/linked-folder"));
  put("docs/notes.png", "# Markdown in disguise\n");
  fs::create_directories(at("docs/folder.png"));
  struct Case {
    std::string written;
    const char* why;
  } cases[] = {
      {"../outside/secret.png", "a parent segment"},
      {at("outside/secret.png"), "an absolute path outside the tree"},
      {"link.png", "a symbolic link out of the tree"},
      {"linked-folder/secret.png", "a linked folder out of the tree"},
      {"doc.md", "the Markdown file itself"},
      {"notes.png", "text named like a picture"},
      {"folder.png", "a folder"},
      {"missing.png", "nothing there"},
  };
  for (const auto& c : cases) EXPECT_FALSE(serve(c.written)) << c.why;
  // A folder the user opened counts as a tree too.
  const auto path = picture_path(at("outside/secret.png"), at("docs"));
  ASSERT_TRUE(path);
  EXPECT_TRUE(read_picture(path.value(), {at("docs"), at("outside")}));
}

TEST_F(PictureFilesTest, StoresPicturesInImagesBesideTheDocumentUnderNewNames) {
  const auto first = store_picture(at("docs/doc.md"), "Screen shot (1).PNG", kPng);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first.value(), "images/Screen-shot-1.png");
  const auto second = store_picture(at("docs/doc.md"), "Screen shot (1).PNG", kPng);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value(), "images/Screen-shot-1-2.png");
  EXPECT_EQ(bytes_of("docs/images/Screen-shot-1.png"), kPng);
  EXPECT_EQ(bytes_of("docs/images/Screen-shot-1-2.png"), kPng);
  // The name's own extension does not decide the stored type; an empty name gets one.
  const auto renamed = store_picture(at("docs/doc.md"), "", kBmp);
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed.value(), "images/pasted.bmp");
  EXPECT_EQ(store_picture(at("docs/doc.md"), "../../escape.png", kPng).value(), "images/escape.png");

  EXPECT_FALSE(store_picture(at("docs/doc.md"), "x.png", "# not a picture\n"));
  EXPECT_FALSE(store_picture("", "x.png", kPng)) << "an unsaved document";
  fs::create_directories(at("other"));
  put("other/doc.md", "");
  put("other/images", "a file where the folder would be");
  EXPECT_FALSE(store_picture(at("other/doc.md"), "x.png", kPng));
}

TEST_F(PictureFilesTest, StoresThroughTheUsersOwnImagesLinkButNotOneSomeoneElsePlanted) {
  fs::create_directories(at("mine/assets"));
  fs::create_directories(at("planted"));
  put("mine/doc.md", "");
  put("planted/doc.md", "");
  fs::create_symlink(at("mine/assets"), at("mine/images"));
  fs::create_symlink(at("outside"), at("planted/images"));
  if (::geteuid() == 0) ASSERT_EQ(::lchown(at("planted/images").c_str(), 4002, 4002), 0);
  else GTEST_SKIP() << "needs root to make a link of another user's";

  const auto own = store_picture(at("mine/doc.md"), "shot.png", kPng);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(bytes_of("mine/assets/shot.png"), kPng);

  const auto planted = store_picture(at("planted/doc.md"), "shot.png", kPng);
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error(), "\u201cimages\u201d beside the document is a link to \u201c" + at("outside") +
                                 "\u201d that someone else made; the picture was not stored");
  EXPECT_FALSE(fs::exists(at("outside/shot.png")));

  // The document's folder itself swapped since it was opened.
  const auto opened = identify(at("mine/doc.md"));
  ASSERT_TRUE(opened);
  fs::rename(at("mine"), at("mine-before"));
  fs::create_symlink(at("planted"), at("mine"));
  const auto moved = store_picture(at("mine/doc.md"), "shot.png", kPng, &opened.value());
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "the document\u2019s folder is not the one it was opened from; the picture was not stored");
}

}  // namespace
}  // namespace tessel
