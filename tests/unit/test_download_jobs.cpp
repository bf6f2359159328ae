#include "download/photo_naming.h"
#include "download/folders.h"
#include "platform/codepage.h"

#include "tests/support/gbk_testing.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RunFolders, TwoAlbumsOfARunNeverShareAFolder) {
  download::RunFolders folders;
  const struct {
    const char* name;
    const char* count;
    const char* albumId;
    const char* folder;
  } claims[] = {
      {"a.b", "2", "2001", "ab2"},
      {"ab", "2", "2004", "ab2_2004"},
      {"a.b", "2", "2001", "ab2"},  // the same album again keeps its folder
      {"x", "12", "3001", "x12"},
      {"x1", "2", "3002", "x12_3002"},
      {"AB", "2", "2005", "AB2_2005"},  // a folder that differs only in case is the same one on Windows
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.folder);
    EXPECT_GBK_EQ(c.folder, folders.Claim(c.name, c.count, c.albumId));
  }
}

TEST(AlbumFolderName, ALongNameIsShortenedAtAWholeCharacterKeepingItsCount) {
  platform::Text name;
  for (int i = 0; i < 300; ++i) name += "长"_gbk;
  const platform::Text folder = download::AlbumFolderName(name, "12", "_1001");
  const std::string onDisk = platform::GbkToUtf8(folder);
  EXPECT_LE(onDisk.size(), download::LongestFolderBytes);
  EXPECT_GT(onDisk.size(), download::LongestFolderBytes - 3);
  EXPECT_TRUE(onDisk.ends_with("12_1001"));
  EXPECT_EQ(folder, platform::Utf8ToGbk(onDisk));  // whole characters only
  EXPECT_GBK_EQ("短名12"_gbk, download::AlbumFolderName("短名"_gbk, "12"));
}

TEST(PhotoNameRandom, StaysInRangeAndDiffersWithinOneMillisecond) {
  download::PhotoNameRandom random;
  std::set<int> seen;
  for (int i = 0; i < 50; ++i) {
    const int value = random.NextAt(123456);
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 2000);
    seen.insert(value);
  }
  // The running offset reseeds differently each time, so one tick does not
  // give one number.
  EXPECT_GT(seen.size(), 40u);
}

TEST(SafeFolderComponent, NeverLeavesItsParentFolder) {
  struct Case {
    platform::Text name, expected;
  } cases[] = {
      {"sample", "sample"}, {"", "_"}, {".", "_"}, {"..", "__"}, {"a/b", "a_b"},
      {"..\\..\\x", ".._.._x"}, {"../..", "..___"},
      // 0x81 0x5C is one character whose second byte is "\": it stays whole.
      {"\x81\x5C", "\x81\x5C"},
      // Windows would drop the dots and blanks at the end: "a." is "a" there.
      {"a.", "a_"}, {"a. .", "a___"}, {"a.b", "a.b"}, {" a", " a"},
      // Names of devices on Windows, which hold no files.
      {"CON", "_CON"}, {"nul", "_nul"}, {"Aux.jpg", "_Aux.jpg"}, {"com1", "_com1"}, {"LPT9 .x", "_LPT9 .x"},
      {"prn_", "prn_"}, {"COM", "COM"}, {"com10", "com10"}, {"lptx", "lptx"}, {"nul_1", "nul_1"},
      // Characters Windows holds in no name; "c:x" would be on drive C.
      {"c:x", "c_x"}, {"a?b*", "a_b_"}, {"<a|b>\"", "_a_b__"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::DescribeGbk(c.name));
    EXPECT_GBK_EQ(c.expected, download::SafeFolderComponent(c.name));
  }
}

} // namespace
