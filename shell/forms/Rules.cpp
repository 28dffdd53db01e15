#include "Rules.h"

std::u32string TypedCharacters(const TKeyFacts& key) {
  if (key.TabKey || key.AltHeld) return {};
  return key.Text;
}
