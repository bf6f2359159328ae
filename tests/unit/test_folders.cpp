#include "download/folders.h"
#include "platform/files.h"

#include "platform/transfer.h"

#include "tests/support/files_testing.h"
#include "tests/support/gbk_testing.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using download::AlbumFolderName;
using download::AlbumFolderPath;
using download::CreateAlbumFolder;
using download::EnsureDirectory;
using download::SanitizeFolderName;
using platform::PathOfUtf8;
using platform::Text;
using testing_support::GenericUtf8;
using testing_support::NameOf;
using testing_support::ReadBytes;

// 乗 is 81 5C and 亅 is 81 7C: their second bytes are "\" and "|".
const Text Backslash2nd = "乗"_gbk;
const Text Bar2nd = "亅"_gbk;

TEST(SanitizeFolderName, TheDoubleByteProbesAreWhatTheyClaim) {
  ASSERT_EQ(Text("\x81\x5C"), Backslash2nd);
  ASSERT_EQ(Text("\x81\x7C"), Bar2nd);
}

TEST(SanitizeFolderName, RemovesTheListedCharactersOnly) {
  const Text fullWidthSpace = "\xA1\xA1";
  const struct {
    const char* name;
    Text albumName;
    Text expected;
  } cases[] = {
      {"ASCII punctuation", "a:b/c?d", "abcd"},
      {"every ASCII character of the list", "<a:\\/?*|>", "a"},
      {"full-width punctuation", "我的相册（2015）·旅行！"_gbk, "我的相册2015旅行"_gbk},
      {"every full-width character of the list", "：、？。（）·！，"_gbk + "x", "x"},
      {"dots and spaces", "ver1.0 final", "ver10final"},
      {"only removed characters", ". . .  ..", ""},
      {"kept ASCII", "a(b)[c],d-e_f", "a(b)[c],d-e_f"},
      {"kept full-width space and brackets", "旅"_gbk + fullWidthSpace + "【行】"_gbk,
       "旅"_gbk + fullWidthSpace + "【行】"_gbk},
      {"second byte \\ stays whole", "a" + Backslash2nd + "\\b", "a" + Backslash2nd + "b"},
      {"second byte | stays whole", Bar2nd + "|" + Bar2nd, Bar2nd + Bar2nd},
      // 啊 is B0 A1 and Ａ is A3 C1: the bytes A1 A3 in between are not "。".
      {"no match across two characters", "啊Ａ"_gbk, "啊Ａ"_gbk},
      {"double quote", "say \"hi\"", "sayhi"},
      {"control bytes", "a\tb\r\nc\x01\x1F", "abc"},
      {"byte 0x7F and above stay", "a\x7F", "a\x7F"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GBK_EQ(c.expected, SanitizeFolderName(c.albumName));
  }
}

TEST(AlbumFolderName, SanitizedNameThenTheCountUnchanged) {
  EXPECT_GBK_EQ("abcd5", AlbumFolderName("a:b/c?d", "5"));
  EXPECT_GBK_EQ("我的相册2015旅行30"_gbk, AlbumFolderName("我的相册（2015）·旅行！"_gbk, "30"));
  EXPECT_GBK_EQ("ver10final8", AlbumFolderName("ver1.0 final", "8"));
  EXPECT_GBK_EQ("旅行2015120"_gbk, AlbumFolderName("旅行 2015"_gbk, "120"));
  EXPECT_GBK_EQ("12", AlbumFolderName(". . .", "12"));
  EXPECT_GBK_EQ("a1.5 x", AlbumFolderName("a", "1.5 x"));
}

// The save root is the user's text as typed, every character kept; only the
// account and album names come from the service, in GBK.
TEST(AlbumFolderPath, JoinsTheTypedRootWithTheServicesNames) {
  const struct {
    const char* name;
    std::string typedRoot;
    Text account;
    Text album;
    std::string expected;
  } cases[] = {
      {"plain", "/photos", "sample", "abcd5", "/photos/sample/abcd5"},
      {"root ending in a separator", "/photos/", "sample", "abcd5", "/photos/sample/abcd5"},
      {"a run of backslashes is one separator", "D:\\photos\\\\", "sample", "x", "D:/photos/sample/x"},
      {"Korean root", "/home/u/사진", "sample", "相册12"_gbk, "/home/u/사진/sample/相册12"},
      {"emoji and spaces in the root", " /tmp/📷 albums ", "sample", "x", "/tmp/📷 albums/sample/x"},
      {"second byte 0x5C in the service's names", "/p", Backslash2nd, "a" + Backslash2nd + "12", "/p/乗/a乗12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, GenericUtf8(AlbumFolderPath(download::SaveRoot(c.typedRoot), c.account, c.album)));
  }
}

// Blanks at either end go: " /home/u" would otherwise be a folder named
// " " under wherever the program was started.
TEST(SaveRoot, TheBoxAsTypedOrTheDefaultFolder) {
  EXPECT_EQ("D:/x", GenericUtf8(download::SaveRoot(" D:\\x\t ")));
  EXPECT_EQ(PathOfUtf8("/home/u/사진"), download::SaveRoot("/home/u/사진"));
  EXPECT_EQ(fs::path("/home/u/a b"), download::SaveRoot("/home/u/a b", "/home/u/Pictures"));
  EXPECT_EQ(fs::path("/home/u/Pictures"), download::SaveRoot("  ", "/home/u/Pictures"));
  EXPECT_EQ(platform::ProgramDirectoryPath(), download::SaveRoot(""));
  ASSERT_FALSE(platform::ProgramDirectoryPath().empty());
}

TEST(PathText, ShowsAPathInGbkWithAQuestionMarkForWhatItCannotHold) {
  EXPECT_GBK_EQ("/home/u/相册"_gbk, download::PathText(PathOfUtf8("/home/u/相册")));
  EXPECT_GBK_EQ("/home/u/??", download::PathText(PathOfUtf8("/home/u/사진")));
}

TEST(NativePath, DecodesBeforeLookingForSeparators) {
  const struct {
    const char* name;
    Text gbkPath;
    std::string expectedUtf8;
  } cases[] = {
      {"backslashes", "a\\b\\c", "a/b/c"},
      {"a run of backslashes is one separator", "a\\\\\\b", "a/b"},
      {"slashes stay", "/tmp/x\\y", "/tmp/x/y"},
      {"trailing backslash", "a\\", "a/"},
      {"Chinese names", "相册\\旅行"_gbk, "相册/旅行"},
      {"second byte 0x5C is not a separator", Backslash2nd + "\\" + Backslash2nd + "2", "乗/乗2"},
      {"second byte 0x7C", Bar2nd, "亅"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expectedUtf8, GenericUtf8(platform::NativePath(c.gbkPath)));
  }
}

// "\\server\share" names a network folder on Windows: its two backslashes
// are not a run to merge. Elsewhere it is an ordinary path.
TEST(NativePath, ANetworkFolderStaysOneOnWindows) {
  const Text gbk = "\\\\server\\share\\相册"_gbk;
  const std::string typed = "\\\\server\\\\share\\相册";
#ifdef _WIN32
  EXPECT_EQ(L"\\\\server\\share\\相册", platform::NativePath(gbk).native());
  EXPECT_EQ(L"\\\\server\\share\\相册", platform::NativePathOfTyped(typed).native());
  EXPECT_EQ(L"\\\\server\\x", platform::NativePath("\\\\\\server\\x").native());
#else
  EXPECT_EQ("/server/share/相册", GenericUtf8(platform::NativePath(gbk)));
  EXPECT_EQ("/server/share/相册", GenericUtf8(platform::NativePathOfTyped(typed)));
#endif
}

// A fresh folder under the system's temporary folder, removed afterwards.
class FoldersOnDisk : public testing::Test {
protected:
  // Names of the entries directly inside a folder, as UTF-8.
  static std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(NameOf(entry.path()));
    return names;
  }

  testing_support::TemporaryFolder m_folder{"orlio-folders"};
  const fs::path m_root = m_folder.Path();
  const Text m_gbkRoot = platform::Utf8ToGbk(platform::Utf8OfPath(m_root));
};

TEST_F(FoldersOnDisk, AlbumFolderIsCreatedWithUnicodeNames) {
  const fs::path folder = AlbumFolderPath(m_root, "sample", AlbumFolderName("我的相册（2015）·旅行！"_gbk, "30"));
  EXPECT_FALSE(fs::is_directory(folder));
  EXPECT_TRUE(CreateAlbumFolder(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(std::set<std::string>{"sample"}, NamesIn(m_root));
  EXPECT_EQ(std::set<std::string>{"我的相册2015旅行30"}, NamesIn(m_root / "sample"));
  EXPECT_TRUE(fs::is_directory(m_root / "sample" / PathOfUtf8("我的相册2015旅行30")));
}

TEST_F(FoldersOnDisk, SecondByteBackslashDoesNotSplitTheFolder) {
  EXPECT_TRUE(CreateAlbumFolder(AlbumFolderPath(m_root, Backslash2nd, "a" + Backslash2nd + "12")));
  EXPECT_TRUE(CreateAlbumFolder(AlbumFolderPath(m_root, "sample", Backslash2nd)));
  EXPECT_EQ((std::set<std::string>{"乗", "sample"}), NamesIn(m_root));
  EXPECT_EQ(std::set<std::string>{"a乗12"}, NamesIn(m_root / PathOfUtf8("乗")));
  EXPECT_EQ(std::set<std::string>{"乗"}, NamesIn(m_root / "sample"));
}

// Photos land exactly under the folder the user chose, whatever characters
// its name holds.
TEST_F(FoldersOnDisk, ARootGbkCannotHoldIsCreatedAsTyped) {
  for (const std::string leaf : {"사진", "📷 albums", "a\\b"}) {
    SCOPED_TRACE(leaf);
    const fs::path folder =
        AlbumFolderPath(download::SaveRoot(platform::Utf8OfPath(m_root / PathOfUtf8(leaf))), "sample", "x5");
    EXPECT_TRUE(CreateAlbumFolder(folder));
  }
  EXPECT_TRUE(fs::is_directory(m_root / PathOfUtf8("사진") / "sample" / "x5"));
  EXPECT_TRUE(fs::is_directory(m_root / PathOfUtf8("📷 albums") / "sample" / "x5"));
  EXPECT_TRUE(fs::is_directory(m_root / "a" / "b" / "sample" / "x5"));
  EXPECT_EQ((std::set<std::string>{"사진", "📷 albums", "a"}), NamesIn(m_root));
}

TEST_F(FoldersOnDisk, ExistingFolderIsUsedAgainUnchanged) {
  const fs::path folder = AlbumFolderPath(m_root, "sample", "abcd5");
  ASSERT_TRUE(CreateAlbumFolder(folder));
  ASSERT_TRUE(platform::WriteWholeFile(m_gbkRoot + "\\sample\\abcd5\\1_17.jpg", platform::ToBytes("first")));
  EXPECT_TRUE(CreateAlbumFolder(folder));
  EXPECT_EQ(1, EnsureDirectory(folder));
  EXPECT_EQ(std::set<std::string>{"1_17.jpg"}, NamesIn(m_root / "sample" / "abcd5"));
  EXPECT_EQ("first", ReadBytes(m_root / "sample" / "abcd5" / "1_17.jpg"));
}

TEST_F(FoldersOnDisk, FileInTheWayIsReportedAsFailure) {
  ASSERT_TRUE(platform::WriteWholeFile(m_gbkRoot + "\\sample", platform::ToBytes("x")));
  const fs::path folder = AlbumFolderPath(m_root, "sample", "abcd5");
  EXPECT_EQ(0, EnsureDirectory(folder));
  EXPECT_FALSE(CreateAlbumFolder(folder));
  EXPECT_TRUE(fs::is_regular_file(m_root / "sample"));
}

TEST_F(FoldersOnDisk, WhatFollowsTheLastBackslashIsAFileName) {
  EXPECT_EQ(1, platform::MakeSureDirectoryPathExists(m_gbkRoot + "\\a\\b\\photo.jpg"));
  EXPECT_TRUE(fs::is_directory(m_root / "a" / "b"));
  EXPECT_FALSE(fs::exists(m_root / "a" / "b" / "photo.jpg"));
}

TEST_F(FoldersOnDisk, WholeFileWriteCreatesAndReplaces) {
  ASSERT_TRUE(fs::create_directory(m_root / PathOfUtf8("相册")));
  const Text file = m_gbkRoot + "\\相册\\1_"_gbk + Backslash2nd + ".jpg";
  const fs::path onDisk = m_root / PathOfUtf8("相册") / PathOfUtf8("1_乗.jpg");
  EXPECT_FALSE(platform::FileExists(file));

  const platform::ByteBuffer jpeg = {0xFF, 0xD8, 0x00, 0x5C, 0xFF, 0xD9};
  EXPECT_TRUE(platform::WriteWholeFile(file, jpeg));
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_FALSE(platform::IsDirectory(file));
  EXPECT_EQ(std::string("\xFF\xD8\x00\x5C\xFF\xD9", 6), ReadBytes(onDisk));

  EXPECT_TRUE(platform::WriteWholeFile(file, platform::ToBytes("ab")));
  EXPECT_EQ("ab", ReadBytes(onDisk));
  EXPECT_TRUE(platform::WriteWholeFile(file, {}));
  EXPECT_EQ(0u, fs::file_size(onDisk));
}

TEST_F(FoldersOnDisk, WholeFileWriteIntoAMissingFolderFails) {
  EXPECT_FALSE(platform::WriteWholeFile(m_gbkRoot + "\\missing\\1_1.jpg", platform::ToBytes("x")));
  EXPECT_FALSE(fs::exists(m_root / "missing"));
}

TEST_F(FoldersOnDisk, ExistenceTests) {
  EXPECT_TRUE(platform::IsDirectory(m_gbkRoot));
  EXPECT_TRUE(platform::IsDirectory(m_gbkRoot + "\\"));
  EXPECT_TRUE(platform::FileExists(m_gbkRoot));
  EXPECT_FALSE(platform::IsDirectory(m_gbkRoot + "\\none"));
  EXPECT_FALSE(platform::FileExists(m_gbkRoot + "\\none"));
  EXPECT_FALSE(platform::IsDirectory(""));
  EXPECT_FALSE(platform::FileExists(""));
}

// Every byte value, the line breaks and Windows' text-mode end of file
// (0x1A) among them, in every order a photo may hold them.
platform::ByteBuffer EveryByteValue() {
  platform::ByteBuffer bytes;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(round == 1 ? 255 - value : value));
  }
  for (const std::uint8_t value : {0x0D, 0x0A, 0x0A, 0x0D, 0x1A, 0x0A}) bytes.push_back(value);
  return bytes;
}

// A photo is stored byte for byte by each way the program writes files, into
// a folder whose name is Chinese (on Windows neither text mode nor the ANSI
// code page may come between).
TEST_F(FoldersOnDisk, EveryByteValueIsStoredUnchangedUnderAChineseName) {
  const platform::ByteBuffer bytes = EveryByteValue();
  const std::string expected(bytes.begin(), bytes.end());
  const fs::path folder = AlbumFolderPath(m_root, "相册"_gbk, "旅行照片12"_gbk);
  ASSERT_TRUE(CreateAlbumFolder(folder));
  const Text gbkFolder = m_gbkRoot + "\\相册\\旅行照片12"_gbk;

  EXPECT_EQ(platform::WriteDone, platform::WriteNewFile(gbkFolder + "\\1_1.jpg", bytes));
  EXPECT_TRUE(platform::WriteWholeFile(gbkFolder + "\\2_2.jpg", bytes));
  EXPECT_TRUE(platform::AppendToFile(folder / "3_3.jpg", std::span(bytes).first(100)));
  EXPECT_TRUE(platform::AppendToFile(folder / "3_3.jpg", std::span(bytes).subspan(100)));
  {
    // The download path: a part file written in pieces, read back, renamed.
    platform::transfer::FileSink sink(folder / ".4_4.part");
    ASSERT_TRUE(sink.Opened());
    ASSERT_TRUE(sink.Write(bytes.data(), 10));
    sink.Restart();
    for (std::size_t at = 0; at < bytes.size(); at += 97) {
      ASSERT_TRUE(sink.Write(bytes.data() + at, std::min<std::size_t>(97, bytes.size() - at)));
    }
    EXPECT_EQ(platform::ByteBuffer(bytes.begin(), bytes.begin() + 8), sink.Head(8));
    platform::ByteBuffer readBack;
    EXPECT_TRUE(sink.ReadAll(readBack));
    EXPECT_EQ(bytes, readBack);
    ASSERT_TRUE(sink.Finish());
    ASSERT_EQ(platform::WriteDone, platform::MoveToNewName(sink.Path(), folder / "4_4.jpg"));
    sink.Keep();
  }

  EXPECT_EQ((std::set<std::string>{"1_1.jpg", "2_2.jpg", "3_3.jpg", "4_4.jpg"}), NamesIn(folder));
  for (const char* name : {"1_1.jpg", "2_2.jpg", "3_3.jpg", "4_4.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expected, ReadBytes(folder / name));
  }
  EXPECT_EQ(std::set<std::string>{"旅行照片12"}, NamesIn(m_root / PathOfUtf8("相册")));
}

// Writing never replaces what is there: a new file and a renamed one both
// stop at an existing name, which keeps its bytes.
TEST_F(FoldersOnDisk, AnExistingFileIsNeverReplaced) {
  const fs::path existing = m_root / PathOfUtf8("旧照片.jpg");
  ASSERT_TRUE(platform::WriteWholeFile(m_gbkRoot + "\\旧照片.jpg"_gbk, platform::ToBytes("old")));
  EXPECT_EQ(platform::WriteExists, platform::WriteNewFile(m_gbkRoot + "\\旧照片.jpg"_gbk, platform::ToBytes("new")));
  ASSERT_TRUE(platform::WriteWholeFile(m_gbkRoot + "\\part", platform::ToBytes("new")));
  EXPECT_EQ(platform::WriteExists, platform::MoveToNewName(m_root / "part", existing));
  EXPECT_EQ("old", ReadBytes(existing));
  EXPECT_EQ("new", ReadBytes(m_root / "part"));
}

TEST(ProgramDirectory, TheRunningProgramsFolderWithoutTrailingSeparator) {
  const Text folder = platform::ProgramDirectory();
  ASSERT_FALSE(folder.empty());
  const fs::path path = platform::NativePath(folder);
  EXPECT_TRUE(path.is_absolute());
  EXPECT_NE('/', folder.back());
  EXPECT_NE('\\', folder.back());
  EXPECT_TRUE(platform::IsDirectory(folder));
  EXPECT_EQ(platform::ProgramDirectoryPath(), path);
  // This test program's own file is in it.
#ifdef _WIN32
  EXPECT_TRUE(fs::is_regular_file(path / "unit_test_folders.exe"));
#else
  EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path(), path);
  EXPECT_TRUE(fs::is_regular_file(path / "unit_test_folders"));
#endif
}

} // namespace

#ifndef _WIN32
// A full disk ends the write with a failure instead of a loop that never
// ends or a photo reported whole. (Windows has no always-full device.)
TEST(WriteAll, AFullDiskIsAFailure) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> bytes(4096, 0xFF);
  EXPECT_FALSE(platform::WriteAll(fd, bytes));
  platform::CloseFile(fd);
  // The program's own appends take plain files only, never a device.
  EXPECT_EQ(-1, platform::OpenFile("/dev/full", platform::OpenMode::Append));
  EXPECT_FALSE(platform::AppendToFile("/dev/null", bytes));
}
#endif
