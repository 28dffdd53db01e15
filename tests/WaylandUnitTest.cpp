// The Wayland backend's own decisions: the output's size as the desktop shows
// it, which output is the primary, the path and the file the desktop portal
// names, KWin's raw picture read as pixels, and the error box's layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Rules.h"
#include "Texts.h"
#include "wayland/Connection.h"
#include "wayland/ErrorBox.h"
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
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"file:///tmp/out.png", "/tmp/out.png"},
      {"file:///home/a%20b/Screenshot%20from%202026.png", "/home/a b/Screenshot from 2026.png"},
      {"file:///home/%C3%A9t%C3%A9.png", "/home/\xC3\xA9t\xC3\xA9.png"},
      {"file:///tmp/out.png%00.txt", ""},  // a NUL would cut the path short
      {"file:///tmp/out.png\0.txt"s, ""},  // not escaped, too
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

// A face of fixed advance: 7 pixels a character at scale 1, 15 a line.
struct FixedFace {
  int scale;
  int Width(const std::u32string& text) const { return 7 * scale * int(text.size()); }
  int LineHeight() const { return 15 * scale; }
};

// The error box at any output size, down to a single pixel: every part
// within the buffer, the buffer whole logical units and within the output
// where the output holds one; the parts apart from one another; at a size
// that holds it, the box at its natural size.
TEST(WaylandErrorBox, EveryPartLiesWithinTheBufferAtAnyOutputSize) {
  const auto characters = [](const std::string& text) {
    return DecodeUtf8(text.data(), text.size());
  };
  const std::u32string short_text = characters(std::string(Texts::ScreenUnreadable) + ".");
  const std::u32string long_text =
      characters(std::string(Texts::NoCanvasOnWayland) + ".") +
      U"\nA second paragraph, and a word wider than any box: "
      U"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.";
  const std::vector<std::pair<int, int>> sizes = {
      {1, 1},   {2, 2},   {3, 1},    {1, 3},    {30, 20},  {20, 30},  {30, 200},  {87, 41},
      {88, 42}, {90, 50}, {200, 30}, {300, 90}, {1, 1080}, {1920, 1}, {640, 480}, {1920, 1080}};
  for (int scale : {1, 2, 3})
    for (const std::u32string& text : {short_text, long_text, std::u32string()})
      for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at scale " +
                     std::to_string(scale) + ", text of " + std::to_string(text.size()));
        const FixedFace face{scale};
        const TErrorBoxLayout l = LayOutErrorBox(
            {0, 0, w, h}, scale, text, [&](const std::u32string& t) { return face.Width(t); },
            face.LineHeight());
        ASSERT_GE(l.Width, scale);
        ASSERT_GE(l.Height, scale);
        EXPECT_EQ(l.Width % scale, 0);
        EXPECT_EQ(l.Height % scale, 0);
        if (w >= scale) {
          EXPECT_LE(l.Width, w);
        }
        if (h >= scale) {
          EXPECT_LE(l.Height, h);
        }
        const TRect buffer{0, 0, l.Width, l.Height};
        std::vector<TRect> parts = {l.Icon, l.Button};
        ASSERT_EQ(l.Lines.size(), l.LineRects.size());
        for (size_t i = 0; i < l.Lines.size(); ++i) {
          EXPECT_EQ(l.LineRects[i].Height(), face.LineHeight());
          EXPECT_LE(l.LineRects[i].Width(), face.Width(l.Lines[i]));
          parts.push_back(l.LineRects[i]);
        }
        for (const TRect& part : parts) {
          EXPECT_LE(part.Left, part.Right);
          EXPECT_LE(part.Top, part.Bottom);
          EXPECT_TRUE(part.IsEmpty() || Intersect(part, buffer) == part)
              << "(" << part.Left << "," << part.Top << ")-(" << part.Right << "," << part.Bottom
              << ") outside " << l.Width << "x" << l.Height;
        }
        for (size_t i = 0; i < parts.size(); ++i)
          for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_TRUE(Intersect(parts[i], parts[j]).IsEmpty()) << "parts " << i << " and " << j;
        EXPECT_GE(l.Ring, 1);
        // Where the output holds the whole box, nothing shrinks and the text
        // shows, wrapped to the output.
        if (w >= 1920 && h >= 1080) {
          EXPECT_EQ(l.Icon.Width(), 32 * scale);
          EXPECT_EQ(l.Button.Width(), 88 * scale);
          EXPECT_EQ(l.Button.Height(), 28 * scale);
          EXPECT_EQ(l.Ring, scale);
          std::u32string shown;
          for (const auto& line : l.Lines) shown += line;
          size_t letters = 0;
          for (char32_t c : text) letters += c != U' ' && c != U'\n';
          size_t shown_letters = 0;
          for (char32_t c : shown) shown_letters += c != U' ' && c != U'\n';
          EXPECT_EQ(shown_letters, letters);
        }
      }
}

}  // namespace
