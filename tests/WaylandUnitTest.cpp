// The Wayland backend's own decisions: the output's size as the desktop shows
// it, which output is the primary, the path and the file the desktop portal
// names, and KWin's raw picture read as pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "wayland/Connection.h"
#include "wayland/KWinScreenshot.h"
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

TEST(WaylandOutput, ThePrimaryIsThePlasmaOrdersFirstOrElseTheFirstListed) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;  // connector names, "" for a gone output
    std::vector<std::string> order;
    int primary;  // index into listed, -1 for none
  };
  const Case cases[] = {
      {"wlroots: no order", {"HEADLESS-1", "HEADLESS-2"}, {}, 0},
      {"Plasma: the second listed first",
       {"Virtual-0", "Virtual-1"},
       {"Virtual-1", "Virtual-0"},
       1},
      {"Plasma: in the listed order", {"Virtual-0", "Virtual-1"}, {"Virtual-0", "Virtual-1"}, 0},
      {"the ordered first gone", {"DP-1", "", "DP-3"}, {"DP-2", "DP-3", "DP-1"}, 2},
      {"an order of names not listed", {"DP-1", "DP-2"}, {"HDMI-1"}, 0},
      {"the first listed gone, no order", {"", "DP-2"}, {}, 1},
      {"no output", {}, {"DP-1"}, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<TWaylandOutput>> outputs;
    for (size_t i = 0; i < c.listed.size(); ++i) {
      outputs.push_back(std::make_unique<TWaylandOutput>());
      // A gone output keeps a name nobody orders, as after its global left.
      outputs.back()->connector = c.listed[i].empty() ? "DP-2" : c.listed[i];
      const bool there = !c.listed[i].empty();
      outputs.back()->width = there ? 640 : 0, outputs.back()->height = there ? 480 : 0;
    }
    const TWaylandOutput* expected = c.primary < 0 ? nullptr : outputs[size_t(c.primary)].get();
    EXPECT_EQ(PrimaryOutput(outputs, c.order), expected) << c.what;
  }
}

TEST(KWinScreenshot, TheRawPictureGivesItsPixelsOrIsRefused) {
  // 3 x 2 pixels, rows padded to 16 bytes, each pixel blue, green, red and
  // alpha from its place.
  const auto picture = [](uint32_t format, int32_t stride, size_t bytes) {
    TKWinPicture p;
    p.width = 3, p.height = 2, p.stride = stride, p.format = format;
    p.bytes.assign(64, 0xEE);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 4; ++c)
          p.bytes[size_t(y * stride + x * 4 + c)] = uint8_t(16 * y + 4 * x + c);
    p.bytes.resize(bytes);
    return p;
  };
  for (uint32_t format : {4u, 5u, 6u}) {
    Image24 image;
    image.SetSize(3, 2);
    KWinPictureSource(picture(format, 16, 32))->CopyRect(image, {0, 0, 3, 2}, {0, 0, 3, 2});
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(image.ScanLine(y)[3 * x + c], 16 * y + 4 * x + c)
              << format << " " << x << "," << y;
    // A part of it, at another place.
    Image24 part;
    part.SetSize(2, 1);
    KWinPictureSource(picture(format, 16, 32))->CopyRect(part, {0, 0, 2, 1}, {1, 1, 3, 2});
    EXPECT_EQ(part.ScanLine(0)[0], 16 + 4) << format;
    EXPECT_EQ(part.ScanLine(0)[5], 16 + 8 + 2) << format;
  }
  struct Refused {
    const char* what;
    uint32_t format;
    int32_t stride;
    size_t bytes;
  };
  for (const Refused& r : {Refused{"RGB888, 3 bytes a pixel", 13, 16, 32},
                           Refused{"a stride shorter than a row", 5, 8, 32},
                           Refused{"fewer bytes than rows", 5, 16, 20}})
    EXPECT_THROW(KWinPictureSource(picture(r.format, r.stride, r.bytes)), std::runtime_error)
        << r.what;
  Image24 image;
  image.SetSize(3, 2);
  EXPECT_THROW(KWinPictureSource(picture(5, 16, 32))->CopyRect(image, {0, 0, 3, 2}, {1, 0, 4, 2}),
               std::runtime_error)
      << "outside the picture";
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
