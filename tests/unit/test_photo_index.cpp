#include "download/photo_hash.h"
#include "download/photo_index.h"

#include "tests/support/files_testing.h"
#include "tests/support/gbk_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using download::PhotoIndex;
using platform::Text;

class PhotoIndexOnDisk : public testing::Test {
protected:
  static std::uint64_t HashOf(std::string_view bytes) {
    download::ContentHash hash;
    hash.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return hash.Value();
  }
  // A write some time after the last: the file system's clock may not have
  // moved between two writes in a row.
  void RewriteLater(const std::string& name, const std::string& bytes) const {
    const auto before = fs::last_write_time(m_folder / name);
    WriteFile(name, bytes);
    fs::last_write_time(m_folder / name, before + std::chrono::seconds(2));
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
  }
  std::string IndexText() const {
    std::ifstream in(m_folder / PhotoIndex::FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing_support::TemporaryFolder m_temporary{"orlio-index"};
  const fs::path m_folder = m_temporary.Path();
};

TEST_F(PhotoIndexOnDisk, ARecordedPhotoCountsAsSavedWhileItsFileIsWholeAndThere) {
  const Text address = "http://img1.localhost/photo/相册/1.jpg"_gbk;
  WriteFile("1_17.jpg", "12345");
  {
    PhotoIndex index(m_folder, "2004");
    EXPECT_FALSE(index.HasSaved(address));
    ASSERT_TRUE(index.Record(address, "1_17.jpg", 5, HashOf("12345")));
    EXPECT_TRUE(index.HasSaved(address));
  }
  // address, file, size, modification time, content hash.
  const std::string line = IndexText().substr(IndexText().find('\n') + 1);
  EXPECT_TRUE(IndexText().starts_with("#album\t2004\nhttp://img1.localhost/photo/相册/1.jpg\t1_17.jpg\t5\t"));
  EXPECT_EQ(4, std::count(line.begin(), line.end(), '\t')) << line;
  char hash[17] = {};
  std::to_chars(hash, hash + 16, HashOf("12345"), 16);
  EXPECT_TRUE(line.ends_with(std::string("\t") + hash + "\n")) << line;
  EXPECT_EQ("2004", PhotoIndex::AlbumOf(m_folder));

  using Saved = PhotoIndex::Saved;
  const struct {
    const char* what;
    std::string content;  // empty: the file is removed
    Saved saved;
  } cases[] = {
      {"as saved, written again later", "12345", Saved::Yes},
      {"the same size, other bytes (zeros over it)", std::string(5, '\0'), Saved::Damaged},
      {"cut short", "123", Saved::Damaged},
      {"grown", "123456", Saved::Damaged},
      {"removed", "", Saved::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content.empty()) {
      fs::remove(m_folder / "1_17.jpg");
    } else {
      RewriteLater("1_17.jpg", c.content);
    }
    fs::path damaged;
    EXPECT_EQ(c.saved, PhotoIndex(m_folder, "2004").Check(address, &damaged));
    EXPECT_EQ(c.saved == Saved::Damaged ? m_folder / "1_17.jpg" : fs::path(), damaged);
  }
}

// Lines an earlier version wrote (address, file, size) still count by size.
TEST_F(PhotoIndexOnDisk, LinesWithoutTimeAndHashCountBySize) {
  WriteFile("1_1.jpg", "abc");
  WriteFile(std::string(PhotoIndex::FileName), "#album\t7\nhttp://h/1.jpg\t1_1.jpg\t3\n");
  EXPECT_TRUE(PhotoIndex(m_folder, "7").HasSaved("http://h/1.jpg"));
}

// Entries beyond the run's bound are not read: an index grown huge costs
// neither memory nor time without end.
TEST_F(PhotoIndexOnDisk, EntriesBeyondTheBoundAreNotRead) {
  std::string text = "#album\t7\n";
  for (int i = 1; i <= 100; ++i) text += "http://h/" + std::to_string(i) + ".jpg\t" + std::to_string(i) + "_1.jpg\t1\n";
  const fs::path other = m_folder / "other";
  fs::create_directories(other);
  WriteFile(std::string(PhotoIndex::FileName), text);
  std::ofstream(other / PhotoIndex::FileName, std::ios::binary) << text;
  PhotoIndex index(m_folder / "own", "7", true, 30);
  index.AddEntriesOf(m_folder);
  EXPECT_EQ(30u, index.EntryCount());
  EXPECT_TRUE(index.EntryLimitReached());
  index.AddEntriesOf(other);
  EXPECT_EQ(30u, index.EntryCount());
}

TEST_F(PhotoIndexOnDisk, LinesThatDoNotReadAsAnEntryArePassedOver) {
  WriteFile("1_1.jpg", "a");
  WriteFile("2_2.jpg", "bb");
  WriteFile("3_3.jpg", "ccc");
  WriteFile("4_4.jpg", "dddd");
  fs::create_directory(m_folder / "sub");
  WriteFile("sub/5.jpg", "e");
#ifndef _WIN32
  // A name Windows would read as on drive C (there it cannot be made here).
  WriteFile("c:8.jpg", "f");
#endif
  WriteFile(std::string(PhotoIndex::FileName),
            "#album\t7\n"
            "http://h/1.jpg\t1_1.jpg\t1\n"
            "http://h/9.jpg\t" + std::string(PhotoIndex::LongestLine, 'x') + "\t1\n"
            "http://h/crlf.jpg\t1_1.jpg\t1\r\n"
            "no tabs at all\n"
            "http://h/2.jpg\t2_2.jpg\ttwo\n"
            "http://h/5.jpg\tsub/5.jpg\t1\n"
            "http://h/6.jpg\t../6.jpg\t1\n"
            "http://h/8.jpg\tc:8.jpg\t1\n"
            "http://h/7.jpg\t.orlio-index.tsv\t0\n"
            "http://h/a\\tb.jpg\t3_3.jpg\t3\n"
            "http://h/4.jpg\t4_4.jpg\t4");  // a last line cut off after its size
  PhotoIndex index(m_folder, "7");
  EXPECT_TRUE(index.HasSaved("http://h/1.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/9.jpg"));
  EXPECT_TRUE(index.HasSaved("http://h/crlf.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/2.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/5.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/6.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/8.jpg"));
  EXPECT_FALSE(index.HasSaved("http://h/7.jpg"));
  EXPECT_TRUE(index.HasSaved("http://h/a\tb.jpg"));
  EXPECT_TRUE(index.HasSaved("http://h/4.jpg"));

  // The next entry starts a line of its own after the open one.
  WriteFile("8_8.jpg", "h");
  ASSERT_TRUE(index.Record("http://h/8\n.jpg", "8_8.jpg", 1, HashOf("h")));
  EXPECT_NE(std::string::npos, IndexText().find("\t4_4.jpg\t4\nhttp://h/8\\n.jpg\t8_8.jpg\t1\t")) << IndexText();
  PhotoIndex again(m_folder, "7");
  EXPECT_TRUE(again.HasSaved("http://h/8\n.jpg"));
  EXPECT_TRUE(again.HasSaved("http://h/4.jpg"));
}

// One address saved twice (a run without skipping adds a second copy):
// either whole copy is enough.
TEST_F(PhotoIndexOnDisk, AnyWholeCopyOfAnAddressCounts) {
  WriteFile("1_1.jpg", "a");
  WriteFile("1_2.jpg", "a");
  PhotoIndex index(m_folder, "7");
  ASSERT_TRUE(index.Record("http://h/1.jpg", "1_1.jpg", 1, HashOf("a")));
  ASSERT_TRUE(index.Record("http://h/1.jpg", "1_2.jpg", 1, HashOf("a")));
  fs::remove(m_folder / "1_1.jpg");
  EXPECT_TRUE(PhotoIndex(m_folder, "7").HasSaved("http://h/1.jpg"));
  fs::remove(m_folder / "1_2.jpg");
  EXPECT_FALSE(PhotoIndex(m_folder, "7").HasSaved("http://h/1.jpg"));
}

TEST_F(PhotoIndexOnDisk, AFolderThatCannotBeWrittenRecordsNothing) {
  PhotoIndex index(m_folder / "missing", "7");
  EXPECT_FALSE(index.Record("http://h/1.jpg", "1_1.jpg", 1, 0));
  EXPECT_FALSE(index.HasSaved("http://h/1.jpg"));
}

// What stands in the index's place is never waited on or read without end.
TEST_F(PhotoIndexOnDisk, AnIndexThatIsNoPlainFileReadsAsEmpty) {
  const fs::path directory = m_folder / "directory";
  fs::create_directories(directory / PhotoIndex::FileName);
  std::vector<fs::path> folders = {directory};
#ifndef _WIN32
  const fs::path fifo = m_folder / "fifo";
  fs::create_directories(fifo);
  ASSERT_EQ(0, mkfifo((fifo / PhotoIndex::FileName).c_str(), 0600));
  folders.push_back(fifo);
#endif
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(testing_support::NameOf(folder));
    PhotoIndex index(folder, "7");
    EXPECT_EQ(0u, index.EntryCount());
    EXPECT_EQ("", PhotoIndex::AlbumOf(folder));
  }
}

// The photos of an album saved under a folder name with another photo
// count (the album has grown since) count as saved.
TEST_F(PhotoIndexOnDisk, EntriesOfTheSameAlbumsOtherFolderCount) {
  const fs::path before = m_folder / "a30";
  const fs::path now = m_folder / "a31";
  fs::create_directories(before);
  fs::create_directories(now);
  std::ofstream(before / "1_5.jpg", std::ios::binary) << "abc";
  ASSERT_TRUE(PhotoIndex(before, "7").Record("http://h/1.jpg", "1_5.jpg", 3, HashOf("abc")));
  PhotoIndex index(now, "7");
  EXPECT_FALSE(index.HasSaved("http://h/1.jpg"));
  index.AddEntriesOf(before);
  EXPECT_TRUE(index.HasSaved("http://h/1.jpg"));
  ASSERT_TRUE(index.Record("http://h/2.jpg", "2_5.jpg", 3, 0));
  EXPECT_EQ("7", PhotoIndex::AlbumOf(now));
}

// A run that does not skip saved photos keeps nothing per photo it records:
// a long album would otherwise grow its memory photo by photo.
TEST_F(PhotoIndexOnDisk, OnlyARunThatSkipsKeepsWhatItRecords) {
  for (const bool skipping : {false, true}) {
    SCOPED_TRACE(skipping);
    const fs::path folder = m_folder / (skipping ? "skipping" : "plain");
    fs::create_directories(folder);
    PhotoIndex index(folder, "7", skipping);
    for (int i = 1; i <= 50; ++i) {
      ASSERT_TRUE(index.Record("http://h/" + std::to_string(i) + ".jpg", std::to_string(i) + "_1.jpg", 3, 0));
    }
    EXPECT_EQ(skipping ? 50u : 0u, index.EntryCount());
    // Every line is on disk either way.
    EXPECT_EQ(50u, PhotoIndex(folder, "7").EntryCount());
  }
}

} // namespace
