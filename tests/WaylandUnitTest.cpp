// The Wayland backend's own decisions: the output's size as the desktop shows
// it, and the path and the file the desktop portal names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "wayland/Connection.h"
#include "wayland/Portal.h"

namespace {

TEST(WaylandOutput, ATurnedOutputShowsItsModeTheOtherWayRound) {
  struct Case {
    int32_t transform;
    TRect pixels;
  };
  for (const Case& c : {Case{WL_OUTPUT_TRANSFORM_NORMAL, {0, 0, 1920, 1080}},
                        Case{WL_OUTPUT_TRANSFORM_90, {0, 0, 1080, 1920}},
                        Case{WL_OUTPUT_TRANSFORM_180, {0, 0, 1920, 1080}},
                        Case{WL_OUTPUT_TRANSFORM_FLIPPED_270, {0, 0, 1080, 1920}}}) {
    TWaylandOutput output;
    output.width = 1920, output.height = 1080, output.transform = c.transform;
    EXPECT_EQ(output.Pixels(), c.pixels) << c.transform;
  }
}

TEST(Portal, TheFileAUriNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///tmp/out.png", "/tmp/out.png"},
      {"file:///home/a%20b/Screenshot%20from%202026.png", "/home/a b/Screenshot from 2026.png"},
      {"file:///home/%C3%A9t%C3%A9.png", "/home/\xC3\xA9t\xC3\xA9.png"},
      {"file:///tmp/out.png%00.txt", ""},  // a NUL would cut the path short
      {"file:///tmp/%zz", ""},
      {"file:///tmp/%4", ""},
      {"file://host/tmp/out.png", ""},  // another machine's
      {"https://example.org/out.png", ""},
      {"", ""},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(PortalFilePath(uri), path) << uri;
}

// The portal's file is read and deleted only when it is a regular file of
// the user's own; anything else at its path is left as it is.
TEST(Portal, OnlyTheUsersOwnFileIsTakenAndDeleted) {
  char folder[] = "/tmp/tivona-portal-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string dir = folder, file = dir + "/out.png", other = dir + "/other.png";
  const auto write = [](const std::string& path) { std::ofstream(path) << "PNG"; };
  struct Case {
    const char* what;
    std::function<bool()> place;  // false: this user cannot set the case up
    bool taken;
  };
  const Case cases[] = {
      {"the user's file", [&] { return write(file), true; }, true},
      {"a link to the user's file",
       [&] { return write(other), symlink(other.c_str(), file.c_str()) == 0; }, false},
      // Only root can give a file to another user.
      {"another user's file",
       [&] { return write(file), geteuid() != 65534 && chown(file.c_str(), 65534, 65534) == 0; },
       false},
      {"a pipe", [&] { return mkfifo(file.c_str(), 0600) == 0; }, false},
      {"a folder", [&] { return mkdir(file.c_str(), 0700) == 0; }, false},
      {"nothing", [] { return true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.place()) {
      std::printf("skipped \"%s\": this user cannot make it\n", c.what);
      std::remove(file.c_str());
      continue;
    }
    struct stat before {};
    const bool existed = lstat(file.c_str(), &before) == 0;
    if (c.taken) {
      EXPECT_EQ(TakePortalFile(file), (std::vector<uint8_t>{'P', 'N', 'G'}));
      EXPECT_NE(access(file.c_str(), F_OK), 0) << "the file is still there";
    } else {
      EXPECT_THROW(TakePortalFile(file), std::runtime_error);
      struct stat after {};
      EXPECT_EQ(lstat(file.c_str(), &after) == 0, existed) << "what was there is gone";
    }
    if (rmdir(file.c_str()) != 0) std::remove(file.c_str());
    std::remove(other.c_str());
  }
  rmdir(folder);
}

}  // namespace
