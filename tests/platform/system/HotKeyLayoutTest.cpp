// Which physical key a hot key's virtual key stands for, by layout.
#include <gtest/gtest.h>

#include "system/HotKeyLayout.h"
#include "system/VirtualKeys.h"

namespace {

struct LayoutCase {
  unsigned virtualKey;
  bool swedish;
  bool leftOfOne;
  std::uint32_t keysym;
};

TEST(HotKeyLayout, OemKeysFollowTheLayoutOthersTheirSymbol) {
  const LayoutCase cases[] = {
      {VK_OEM_3, false, true, 0},      // US: the key left of 1 (`)
      {VK_OEM_5, false, false, 0x5c},  // US: backslash
      {VK_OEM_5, true, true, 0},       // Swedish: the key left of 1 (section sign)
      {VK_OEM_3, true, false, 0xf6},   // Swedish: O-umlaut
      {'A', false, false, 'a'},
      {'Z', true, false, 'z'},
      {'7', false, false, '7'},
      {VK_F1, false, false, 0xffbe},
      {VK_F12, false, false, 0xffc9},
      {VK_OEM_102, false, false, 0},  // no symbol of its own: cannot be registered
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "virtual key 0x" << std::hex << c.virtualKey << " swedish " << c.swedish);
    const HotKeyChoice choice = ChooseHotKey(c.virtualKey, c.swedish);
    EXPECT_EQ(choice.LeftOfOne, c.leftOfOne);
    EXPECT_EQ(choice.Keysym, c.keysym);
  }
}

TEST(HotKeyLayout, TheSectionSignLeftOfOneMeansSwedish) {
  EXPECT_TRUE(IsSwedishLayout(0xa7));
  EXPECT_FALSE(IsSwedishLayout(0x60));  // grave: US
  EXPECT_FALSE(IsSwedishLayout(0x5e));  // any other: as US
}

}  // namespace
