// Breaking an error box's text into lines, the same on every backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

// text broken into lines no wider than width, as measure says: at spaces
// where it can, within a word where one word is wider; line breaks kept.
std::vector<std::u32string> WrapText(const std::u32string& text, int width,
                                     const std::function<int(const std::u32string&)>& measure);
