#include "catalogue/cookies_file.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

namespace {

using catalogue::ParseCookiesFile;
using platform::StoredCookie;

constexpr long long Now = 1'800'000'000;

TEST(CookiesFile, ReadsWhatBrowsersAndCurlWrite) {
  const std::string text =
      "\xEF\xBB\xBF# Netscape HTTP Cookie File\r\n"
      "\r\n"
      "#HttpOnly_.photo.163.com\tTRUE\t/\tFALSE\t0\tNTES_SESS\tabc\r\n"
      "photo.163.com\tFALSE\t/albums\tTRUE\t1900000000\tP_INFO\tuser|x=y\r\n"
      "# a comment\n"
      "photo.163.com\tFALSE\t/\tFALSE\t1700000000\told\tgone\n"
      "photo.163.com\tFALSE\t/\tFALSE\t0\tempty\t\n"
      "only\tthree\tfields\n"
      "photo.163.com\tMAYBE\t/\tFALSE\t0\tbad\tflag\n"
      "photo.163.com\tFALSE\t/\tFALSE\tsoon\tbad\texpiry";
  const catalogue::CookiesFile file = ParseCookiesFile(text, Now);
  ASSERT_EQ(3u, file.cookies.size());
  EXPECT_EQ((StoredCookie{".photo.163.com", true, "/", false, true, 0, "NTES_SESS", "abc"}), file.cookies[0]);
  EXPECT_EQ((StoredCookie{"photo.163.com", false, "/albums", true, false, 1900000000, "P_INFO", "user|x=y"}),
            file.cookies[1]);
  EXPECT_EQ("", file.cookies[2].value);
  EXPECT_EQ(1, file.expired);
  EXPECT_EQ((std::vector<int>{8, 9, 10}), file.unreadableLines);

  // Written out and read back, nothing changes.
  EXPECT_EQ(file.cookies, ParseCookiesFile(catalogue::CookiesFileText(file.cookies), Now).cookies);
}

TEST(CookiesFile, TheDocumentCookieIsWhatAScriptOnThePageWouldSee) {
  const std::vector<StoredCookie> cookies = {
      {".photo.163.com", true, "/", false, false, 0, "sub", "1"},
      {"photo.163.com", false, "/", false, true, 0, "httponly", "2"},
      {"photo.163.com", false, "/", true, false, 0, "secure", "3"},
      {"photo.163.com", false, "/other", false, false, 0, "elsewhere", "4"},
      {"PHOTO.163.com", false, "/", false, false, 0, "host", "5"},
      {"other.163.com", false, "/", false, false, 0, "foreign", "6"},
      {"163.com", false, "/", false, false, 0, "parent-host-only", "7"},
  };
  EXPECT_EQ("sub=1; host=5", catalogue::DocumentCookieFor(cookies, "http://photo.163.com/"));
  EXPECT_EQ("sub=1; secure=3; host=5", catalogue::DocumentCookieFor(cookies, "https://photo.163.com/"));
  EXPECT_EQ("sub=1; elsewhere=4; host=5", catalogue::DocumentCookieFor(cookies, "http://photo.163.com/other/x"));
  EXPECT_EQ("sub=1; host=5", catalogue::DocumentCookieFor(cookies, "http://photo.163.com/otherwise"));
}

TEST(PhotoRange, ReadsNumbersAndSpansAndRefusesAnythingElse) {
  engine::PhotoRange range;
  ASSERT_TRUE(engine::PhotoRange::Parse("1-20,35", range));
  EXPECT_TRUE(range.Contains(1));
  EXPECT_TRUE(range.Contains(20));
  EXPECT_FALSE(range.Contains(21));
  EXPECT_TRUE(range.Contains(35));
  for (const char* bad : {"", "0", "3-1", "a", "1,", ",1", "1-", "-3", "1--2", "1 - 2", "99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(engine::PhotoRange::Parse(bad, range));
  }
}

} // namespace
