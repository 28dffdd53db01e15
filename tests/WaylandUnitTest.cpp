// The Wayland backend's own decisions: the output's size as the desktop shows
// it, and the path and the file the desktop portal names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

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

// The picture the user sees, made plainly from the mode's picture (numbers,
// one a pixel): turned a quarter clockwise as often as the transform says,
// then flipped left to right where it says. Every shown pixel must be found
// where ModePixel says it comes from.
TEST(WaylandOutput, EachShownPixelIsFoundInTheModesPicture) {
  constexpr int32_t W = 5, H = 3;
  using Picture = std::vector<std::vector<int>>;  // rows of pixels
  const auto flip = [](const Picture& p) {
    Picture out = p;
    for (auto& row : out) std::reverse(row.begin(), row.end());
    return out;
  };
  const auto quarter = [](const Picture& p) {  // clockwise
    const size_t h = p.size(), w = p[0].size();
    Picture out(w, std::vector<int>(h));
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) out[x][h - 1 - y] = p[y][x];
    return out;
  };
  Picture mode(H, std::vector<int>(W));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) mode[y][x] = y * W + x;
  for (int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL; transform <= WL_OUTPUT_TRANSFORM_FLIPPED_270;
       ++transform) {
    Picture shown = mode;
    for (int q = 0; q < (transform & 3); ++q) shown = quarter(shown);
    if (transform & 4) shown = flip(shown);
    TWaylandOutput output;
    output.width = W, output.height = H, output.transform = transform;
    ASSERT_EQ(output.Pixels(), (TRect{0, 0, int32_t(shown[0].size()), int32_t(shown.size())}));
    for (int32_t y = 0; y < output.Pixels().Height(); ++y)
      for (int32_t x = 0; x < output.Pixels().Width(); ++x) {
        const auto from = output.ModePixel(x, y);
        ASSERT_TRUE(from.x >= 0 && from.x < W && from.y >= 0 && from.y < H)
            << transform << " at " << x << "," << y;
        EXPECT_EQ(mode[from.y][from.x], shown[y][x]) << transform << " at " << x << "," << y;
      }
  }
}

// Physical pixels for logical units, in lowest terms: the compositor's
// preferred scale first, then the output's pixels over its logical size (as
// turned), then its whole scale.
TEST(WaylandOutput, TheRatioOfPixelsToLogicalUnits) {
  struct Case {
    const char* what;
    int32_t transform, logical_width, logical_height, scale;
    uint32_t preferred;
    TScaleRatio ratio;
  };
  for (const Case& c : {
           Case{"preferred 1.5", WL_OUTPUT_TRANSFORM_NORMAL, 1280, 720, 2, 180, {3, 2}},
           Case{"preferred 1.25 over the logical size",
                WL_OUTPUT_TRANSFORM_NORMAL,
                1280,
                720,
                2,
                150,
                {5, 4}},
           Case{"logical size at 1.5", WL_OUTPUT_TRANSFORM_NORMAL, 1280, 720, 2, 0, {3, 2}},
           Case{"logical size at 1.25", WL_OUTPUT_TRANSFORM_NORMAL, 1536, 864, 2, 0, {5, 4}},
           Case{"turned, logical size at 1.5", WL_OUTPUT_TRANSFORM_90, 720, 1280, 2, 0, {3, 2}},
           Case{"logical size at 2", WL_OUTPUT_TRANSFORM_NORMAL, 960, 540, 2, 0, {2, 1}},
           Case{"whole scale only", WL_OUTPUT_TRANSFORM_NORMAL, 0, 0, 3, 0, {3, 1}},
       }) {
    TWaylandOutput output;
    output.width = 1920, output.height = 1080, output.transform = c.transform;
    output.logical_width = c.logical_width, output.logical_height = c.logical_height;
    output.scale = c.scale;
    const TScaleRatio r = output.Ratio(c.preferred);
    EXPECT_TRUE(r == c.ratio) << c.what << ": " << r.physical << "/" << r.logical;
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
    std::function<void()> place;
    bool taken;
  };
  const Case cases[] = {
      {"the user's file", [&] { write(file); }, true},
      {"a link to the user's file", [&] { write(other), symlink(other.c_str(), file.c_str()); },
       false},
      {"another user's file", [&] { write(file), (void)chown(file.c_str(), 65534, 65534); },
       geteuid() == 65534},
      {"a pipe", [&] { mkfifo(file.c_str(), 0600); }, false},
      {"a folder", [&] { mkdir(file.c_str(), 0700); }, false},
      {"nothing", [] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.place();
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
