// The Wayland backend's pure decisions: the output's size as the desktop shows
// it, and the path of the file the desktop portal names.
#include <gtest/gtest.h>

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

}  // namespace
