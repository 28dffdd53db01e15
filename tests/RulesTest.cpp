// The input rules every backend shares, from the raw facts a backend reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "Rules.h"

using namespace std::literals;

TEST(Rules, AKeyEndsItWhenItTypesACharacterTabDeleteAndAltExcepted) {
  struct Case {
    const char* name;
    bool tab_key, delete_key, alt;
    std::u32string_view text;
    bool ends;
  };
  // The rows that decide: the Tab and Delete keys by the key, not by their
  // characters; control characters, the character 0 among them, count; Alt
  // does not type, AltGr does.
  const Case cases[] = {
      {"Tab", true, false, false, U"\t"sv, false},
      {"Delete: the key, not the DEL it gives", false, true, false, U"\x7f"sv, false},
      {"Ctrl+I: a tab character, not the Tab key", false, false, false, U"\t"sv, true},
      {"Esc: a control character", false, false, false, U"\x1b"sv, true},
      {"Ctrl+Shift+2: the character 0", false, false, false, U"\0"sv, true},
      {"Alt+letter", false, false, true, U"x"sv, false},
      {"AltGr+q on a German layout", false, false, false, U"@"sv, true},
  };
  for (const Case& c : cases) {
    TKeyFacts key;
    key.TabKey = c.tab_key, key.DeleteKey = c.delete_key, key.AltHeld = c.alt;
    key.Text.assign(c.text.begin(), c.text.end());
    EXPECT_EQ(TypedCharacters(key), c.ends ? std::u32string(c.text) : U""s) << c.name;
  }
}

TEST(Rules, AClickIsALeftPressOnTheWindowAndAReleaseInsideIt) {
  TClickRule rule;
  rule.LeftPressed();
  EXPECT_TRUE(rule.LeftReleased(true));
  EXPECT_FALSE(rule.LeftReleased(true)) << "a release whose press came before the window";
  rule.LeftPressed();
  EXPECT_FALSE(rule.LeftReleased(false)) << "released beyond the window";
  rule.LeftPressed();
  rule.Cancel();
  EXPECT_FALSE(rule.LeftReleased(true)) << "the window lost the pointer";
}

TEST(Rules, UTF8BecomesCharactersAndAnythingElseTheReplacementCharacter) {
  const struct {
    const char* bytes;
    std::u32string_view text;
  } cases[] = {
      {"a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", U"a\u00e4\u20ac\U0001F600"sv},
      {"\xc3", U"\uFFFD"sv},                                // cut short
      {"\x80x", U"\uFFFDx"sv},                              // a continuation alone
      {"\xc0\x80", U"\uFFFD\uFFFD"sv},                      // the character 0 in two bytes
      {"\xe0\x80\xaf", U"\uFFFD"sv},                        // '/' in three bytes
      {"\xed\xa0\x80", U"\uFFFD"sv},                        // a surrogate
      {"\xf4\x90\x80\x80", U"\uFFFD"sv},                    // beyond U+10FFFF
      {"\xff\xbd\xbd\xbd", U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},  // no lead byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeUtf8(c.bytes, std::strlen(c.bytes)), c.text) << c.bytes;
}
