/*
 * Runs the main job end to end through the real window and checks it against the album service's
 * recorded requests and the files on disk. Each test gets a fresh service on its own port, a
 * window configured for that port, and empty temporary folders for the program and the saved
 * albums. The shared cookie store is cleared before and after, so no session carries over between
 * tests. The walkthrough's steps run in order, each through STEP, which ends the test at the first
 * failed step with the walkthrough's own failure text. Helpers compare list rows with the
 * service's data, match each thumbnail to a cover by mean colour, and check the recorded requests
 * for cookies and photo fetches.
 */
#include "app/album_handlers.h"
#include "app/album_list_view.h"
#include "app/main_window.h"
#include "catalogue/configuration.h"
#include "platform/cookie_store.h"
#include "tests/support/gui_testing.h"
#include "tools/album-service/album_service.h"
#include "tools/walkthrough/walkthrough.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <vector>

// The main job end to end: the real window and its browser against the
// stand-in service, driven with real clicks and keys by the walkthrough.
namespace {

using album_service::RecordedRequest;

struct AlbumOnDisk {
  std::int64_t id;
  const char* folder; // as the user finds it: name without the removed characters, then the count
};

// Each entry pairs a service album id with the folder name expected on disk. ExpectAlbumsOnDisk
// finds the album by id and the folder by this name.
const AlbumOnDisk DemoAlbums[] = {
    {1001, "西湖春游6"}, {1002, "家乡的老房子8"}, {1003, "毕业照20155"}, {1004, "猫咪日常12"}, {1005, "旅行云南3"},
};
const AlbumOnDisk FriendAlbums[] = {{2001, "朋友的聚会4"}, {2002, "私密相册3"}};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Mean colour of the opaque pixels of a region.
std::array<double, 3> MeanColour(const QImage& source, const QRect& region) {
  // Converting to ARGB32 gives every source format a real alpha channel, so fully transparent
  // pixels can be skipped.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  std::array<double, 3> sum{};
  double pixels = 0;
  // The region is clamped to the image, so a region larger than the picture averages only the
  // pixels that exist.
  for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y) {
    for (int x = region.left(); x <= region.right() && x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 0) continue;
      sum[0] += qRed(pixel);
      sum[1] += qGreen(pixel);
      sum[2] += qBlue(pixel);
      ++pixels;
    }
  }
  // A region with no opaque pixels returns all zeros instead of dividing by zero.
  if (pixels > 0)
    for (double& channel : sum) channel /= pixels;
  return sum;
}

// The squared distance is enough here, because it is only used to rank covers against each other.
double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

class MainJob : public testing::Test {
protected:
  void SetUp() override {
    // The cookie store is process-wide, so it is cleared here and again in TearDown.
    platform::CookieStore::Instance().Clear();
    // The configuration and the window need the port the service actually listens on. A port of 0
    // or less means it could not listen.
    m_port = m_service.Start();
    ASSERT_GT(m_port, 0);
    m_config = catalogue::DemoConfiguration(m_port);
    app::MainWindow::Options options;
    options.shell.programDirectory = m_program.path();
    // Target addresses are recorded instead of opened. The friend test checks them after clicking
    // the folder button.
    options.shell.openUrl = [this](const QUrl& target) { m_opened.append(target); };
    m_window = std::make_unique<app::MainWindow>(m_config, app::AlbumHandlers(m_config), options);
    m_window->Start();
  }

  void TearDown() override {
    // Ends the walkthrough before the window it drives, and the window before the service it talks
    // to.
    m_job.reset();
    m_window.reset();
    m_service.Stop();
    platform::CookieStore::Instance().Clear();
  }

  walkthrough::MainJob& Walk(walkthrough::Settings settings) {
    // Always saves under albums in the temporary save folder, whatever the caller set.
    // ExpectAlbumsOnDisk looks in the same place.
    settings.saveFolder = QDir(m_save.path()).filePath(QStringLiteral("albums"));
    m_job = std::make_unique<walkthrough::MainJob>(*m_window, std::move(settings));
    return *m_job;
  }

  app::AlbumListView& List() { return *m_window->ControlAs<app::AlbumListView>("超级列表框1"); }
  QString Cell(int row, int column) {
    const QTableWidgetItem* item = List().item(row, column);
    return item ? item->text() : QString();
  }

  std::vector<RecordedRequest> RequestsWhere(const std::function<bool(const RecordedRequest&)>& match) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : m_service.Requests())
      if (match(request)) found.push_back(request);
    return found;
  }

  // The rows as listed: numbers, names, counts, access texts, ticks, and a
  // thumbnail that shows the album's own cover.
  void ExpectListedRows(const std::string& account) {
    const album_service::Account* owner = m_service.Data().FindAccount(account);
    ASSERT_NE(owner, nullptr);
    // Rows must match the account's albums one to one, in the service's order.
    ASSERT_EQ(List().rowCount(), static_cast<int>(owner->albums.size()));
    std::vector<std::array<double, 3>> covers;
    for (const album_service::Album& album : owner->albums) {
      // Only the top 88 percent of each cover is averaged, the part that stays visible in the
      // thumbnail. For example, a 200 x 200 cover is averaged over rows 0 to 175.
      const QImage cover = QImage::fromData(QByteArray::fromStdString(album.coverBytes));
      // The cover is stretched over a 100 x 100 square of the 112 x 88
      // drawing surface, whose picture is then scaled to 100 x 100.
      covers.push_back(MeanColour(cover, QRect(0, 0, cover.width(), cover.height() * 88 / 100)));
    }
    for (int row = 0; row < List().rowCount(); ++row) {
      const album_service::Album& album = owner->albums[static_cast<std::size_t>(row)];
      SCOPED_TRACE(album.name);
      // Column 1 holds the 1-based row number.
      EXPECT_EQ(Cell(row, 1), QString::number(row + 1));
      EXPECT_EQ(Cell(row, 2), Utf8(album.name));
      EXPECT_EQ(Cell(row, 4), Utf8(album.count));
      EXPECT_EQ(Cell(row, 5), QString::number(album.id));
      // An album whose photo list is open shows the "obtained" text and is ticked. A locked album
      // shows the prompt text and is unticked.
      EXPECT_EQ(Cell(row, 6), album.photoListOpen ? QStringLiteral("已取得") : QStringLiteral("双击获取权限"));
      EXPECT_EQ(List().Checked(row), album.photoListOpen ? 1 : 0);
      const int image = List().CellImage(row, 3);
      ASSERT_GE(image, 0);
      ASSERT_LT(image, List().SmallImages().size());
      const QImage thumbnail = List().SmallImages().at(image).toImage();
      ASSERT_EQ(thumbnail.size(), QSize(100, 100));
      // Only columns 0 to 88 of the 100 x 100 thumbnail (100 * 100 / 112 = 89 wide) hold the
      // cover. The rest is surface beyond it.
      const auto shown = MeanColour(thumbnail, QRect(0, 0, 100 * 100 / 112, 100));
      // The thumbnail must be nearer in colour to its own album's cover than to any other. This
      // tells rows apart only where the covers' colours differ.
      const auto nearest = std::min_element(covers.begin(), covers.end(), [&](const auto& a, const auto& b) {
        return Distance(shown, a) < Distance(shown, b);
      });
      EXPECT_EQ(nearest - covers.begin(), row) << "the thumbnail looks like another album's cover";
    }
  }

  // The Album-data call for the album went out with the session cookie the
  // browser itself sent, and with the access cookie when one is expected.
  void ExpectAlbumDataCallCarriedBrowserCookies(const QString& albumId, bool withAccessCookie) {
    // A browser request is recognised by QtWebEngine in its User-Agent. The last such request that
    // carried the session cookie gives the value the call must repeat.
    const auto browserVisits = RequestsWhere([](const RecordedRequest& r) {
      return r.host == album_service::SiteHost && r.Header("User-Agent").find("QtWebEngine") != std::string::npos &&
             r.Cookie(album_service::SessionCookieName).has_value();
    });
    ASSERT_FALSE(browserVisits.empty()) << "the browser never sent the session cookie";
    const std::string session = *browserVisits.back().Cookie(album_service::SessionCookieName);

    // The call is found by its path and by the album id appearing anywhere in its target. Only the
    // last such call is checked.
    const auto calls = RequestsWhere([&](const RecordedRequest& r) {
      return r.path.find("AlbumBean.getAlbumData.dwr") != std::string::npos &&
             r.target.find(albumId.toStdString()) != std::string::npos;
    });
    ASSERT_FALSE(calls.empty()) << "no Album-data call for " << albumId.toStdString();
    const RecordedRequest& call = calls.back();
    EXPECT_EQ(call.status, 200);
    EXPECT_EQ(call.Cookie(album_service::SessionCookieName), session);
    const std::string access = std::string(album_service::AccessCookiePrefix) + albumId.toStdString();
    // The owner's own album is called with no access cookie. A friend's locked album must be
    // called with a non-empty one.
    if (withAccessCookie) {
      ASSERT_TRUE(call.Cookie(access).has_value()) << call.Header("Cookie");
      EXPECT_FALSE(call.Cookie(access)->empty());
    } else {
      EXPECT_FALSE(call.Cookie(access).has_value()) << call.Header("Cookie");
    }
  }

  // Every photo a host has is on disk once, byte for byte; a photo that
  // neither host has is absent and named in the album's part of the log.
  void ExpectAlbumsOnDisk(const std::string& account, const AlbumOnDisk* albums, std::size_t count,
                          const QString& log) {
    const QDir accountFolder(QDir(m_save.path()).filePath(QStringLiteral("albums/") + Utf8(account)));
    // The account folder must hold exactly one folder per album; an extra folder fails the test.
    EXPECT_EQ(accountFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), static_cast<qsizetype>(count));
    for (std::size_t a = 0; a < count; ++a) {
      const album_service::Album* album = m_service.Data().FindAlbum(albums[a].id);
      ASSERT_NE(album, nullptr);
      SCOPED_TRACE(albums[a].folder);
      const QDir folder(accountFolder.filePath(QString::fromUtf8(albums[a].folder)));
      ASSERT_TRUE(folder.exists());
      // Each album's slice of the log runs from its start line, found by album name, to its end
      // line, found by folder name. Failure lines are then searched for only within that album's
      // slice.
      const qsizetype start = log.indexOf(QStringLiteral("准备下载相册《%1》").arg(Utf8(album->name)));
      const qsizetype end = log.indexOf(QStringLiteral("---完成相册《%1》下载").arg(QString::fromUtf8(albums[a].folder)));
      ASSERT_GE(start, 0);
      ASSERT_GT(end, start);
      const QString albumLog = log.mid(start, end - start);
      qsizetype delivered = 0;
      for (std::size_t i = 0; i < album->photos.size(); ++i) {
        const album_service::Photo& photo = album->photos[i];
        const int index = static_cast<int>(i) + 1;
        SCOPED_TRACE(index);
        // A photo's file is found by its 1-based index followed by an underscore, so the third
        // photo matches 3_*.jpg.
        const QStringList files = folder.entryList({QStringLiteral("%1_*.jpg").arg(index)}, QDir::Files);
        // A photo that neither host has must leave no file and must have a failure line naming its
        // index.
        if (!photo.onPrimary && !photo.onFallback) {
          EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
          EXPECT_TRUE(albumLog.contains(QStringLiteral("第%1张照片下载失败").arg(index))) << albumLog.toStdString();
          continue;
        }
        ++delivered;
        ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        QFile file(folder.filePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(photo.bytes)) << "differs from the service's photo";
      }
      // The folder holds nothing besides the delivered photos.
      EXPECT_EQ(folder.entryList(QDir::Files).size(), delivered);
    }
  }

  // Closing the window ends the program's loop and leaves no worker behind.
  void ExpectCleanClose(walkthrough::MainJob& job) {
    ASSERT_TRUE(job.Close()) << job.Failure().toStdString();
    // After closing, no backend call may still be waiting and the backend must report that it is
    // shutting down.
    EXPECT_EQ(m_window->Backend().WaitingCalls(), 0);
    EXPECT_TRUE(m_window->Backend().ShuttingDown());
  }

  album_service::AlbumService m_service{album_service::DemoData()};
  int m_port = 0;
  catalogue::Configuration m_config;
  QTemporaryDir m_program;
  QTemporaryDir m_save;
  std::unique_ptr<app::MainWindow> m_window;
  std::unique_ptr<walkthrough::MainJob> m_job;
  QList<QUrl> m_opened;  // what the window asked the system to open
};

// Ends the test at the first failed walkthrough step and prints the walkthrough's own failure
// text.
#define STEP(call) ASSERT_TRUE(job.call()) << job.Failure().toStdString()

TEST_F(MainJob, TheOwnAlbumsDownloadWithPauseAndContinue) {
  walkthrough::MainJob& job = Walk({});
  STEP(Start);

  STEP(SignIn);
  const std::string documentCookie = m_window->Ui().超文本浏览框1.DocumentCookie();
  // The cookie as the page itself sees it must hold the sign-in value for the demo account.
  EXPECT_NE(documentCookie.find("P_INFO=demo|"), std::string::npos) << documentCookie;

  STEP(ListAlbums);
  ExpectListedRows("demo");
  // The home page needs the sign-in: its request went with the browser's cookies.
  EXPECT_FALSE(RequestsWhere([](const RecordedRequest& r) {
                 // A home page request without QtWebEngine in its User-Agent but with the session
                 // cookie shows that the program's own request carried the browser's cookies.
                 return r.path == "/demo/" && r.status == 200 &&
                        r.Header("User-Agent").find("QtWebEngine") == std::string::npos &&
                        r.Cookie(album_service::SessionCookieName).has_value();
               }).empty());

  STEP(OpenLockedAlbum);
  // The locked album is the third row (index 2), id 1003, and the address box shows its id.
  ASSERT_EQ(job.ResolvedRow(), 2);
  EXPECT_EQ(job.ResolvedAlbumId(), QStringLiteral("1003"));
  EXPECT_TRUE(m_window->ControlAs<QLineEdit>("编辑框_url")->text().contains(QStringLiteral("aid=1003&")));

  STEP(EnterAlbumPassword);
  EXPECT_FALSE(job.PasswordEntered()) << "the owner is let in without the album's password";
  STEP(ConfirmAccess);
  EXPECT_EQ(Cell(2, 7), Utf8(m_service.PhotoListAddress("demo", 1003)));
  ExpectAlbumDataCallCarriedBrowserCookies(QStringLiteral("1003"), false);

  STEP(TickResolvedRow);
  // Once the resolved row is ticked, every row of the list must be ticked.
  for (int row = 0; row < List().rowCount(); ++row) EXPECT_EQ(List().Checked(row), 1) << row;

  STEP(ChooseSaveLocation);
  STEP(StartDownload);
  STEP(Pause);
  // Paused: the service hears nothing more either.
  const auto photoRequests = [&] {
    return RequestsWhere([](const RecordedRequest& r) {
             return r.host == album_service::PhotoHostPrimary || r.host == album_service::PhotoHostFallback;
           })
        .size();
  };
  // The count is taken after Pause has returned. If it is unchanged a second later, no photo
  // request began while paused.
  const std::size_t whilePaused = photoRequests();
  QTest::qWait(1000);
  EXPECT_EQ(photoRequests(), whilePaused);
  STEP(Continue);
  STEP(WaitForCompletion);
  STEP(AcknowledgeCompletion);

  const QString log = job.OperationLog();
  // The log must list albums 1 to 5 as selected and carry the end-of-all-downloads line.
  EXPECT_TRUE(log.contains(QStringLiteral("当前被选择相册编号:1、2、3、4、5、"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("-------全部下载完毕--------"))) << log.toStdString();
  ExpectAlbumsOnDisk("demo", DemoAlbums, std::size(DemoAlbums), log);
  // Continued, the download asked for the rest.
  EXPECT_GT(photoRequests(), whilePaused);

  // Done again with "跳过已下载": every photo on disk is skipped; only a
  // photo neither host has is asked for again.
  const std::size_t afterFirstRun = photoRequests();
  STEP(DownloadAgainSkippingSaved);
  // Only the log written after the first run is searched for the skip line.
  const QString again = job.OperationLog().mid(log.size());
  EXPECT_TRUE(again.contains(QStringLiteral("跳过已下载："))) << again.toStdString();
  // The first run's log slices are reused, because the files on disk must be exactly those of the
  // first run.
  ExpectAlbumsOnDisk("demo", DemoAlbums, std::size(DemoAlbums), log);
  std::set<std::string> missingOnBothHosts;
  for (const AlbumOnDisk& album : DemoAlbums) {
    for (const album_service::Photo& photo : m_service.Data().FindAlbum(album.id)->photos) {
      if (!photo.onPrimary && !photo.onFallback) missingOnBothHosts.insert(photo.path);
    }
  }
  const auto photoAsks = RequestsWhere([](const RecordedRequest& r) {
    return r.host == album_service::PhotoHostPrimary || r.host == album_service::PhotoHostFallback;
  });
  for (std::size_t i = afterFirstRun; i < photoAsks.size(); ++i) {
    std::string path = photoAsks[i].path;
    // A recorded path that starts with two slashes is cut to one before it is compared with the
    // service's photo paths.
    if (path.starts_with("//")) path.erase(0, 1);
    // Every photo request made after the first run must be for a photo that neither host has.
    EXPECT_EQ(1u, missingOnBothHosts.count(path)) << photoAsks[i].target;
  }

  ExpectCleanClose(job);
}

TEST_F(MainJob, AFriendsLockedAlbumOpensWithItsPassword) {
  walkthrough::Settings settings;
  settings.account = QStringLiteral("friend");
  settings.albumPassword = QStringLiteral("5678");
  settings.expectedAlbums = 2;
  walkthrough::MainJob& job = Walk(settings);
  STEP(Start);
  STEP(SignIn);
  STEP(ListAlbums);
  ExpectListedRows("friend");

  STEP(OpenLockedAlbum);
  ASSERT_EQ(job.ResolvedRow(), 1);
  STEP(EnterAlbumPassword);
  EXPECT_TRUE(job.PasswordEntered());
  // Exactly one POST reaches the friend's access path, and its body carries the album password
  // that was set above.
  const auto entered = RequestsWhere([](const RecordedRequest& r) { return r.method == "POST" && r.path == "/friend/access"; });
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_NE(entered.front().body.find("password=5678"), std::string::npos) << entered.front().body;

  STEP(ConfirmAccess);
  EXPECT_EQ(Cell(1, 7), Utf8(m_service.PhotoListAddress("friend", 2002)));
  // The access cookie is HttpOnly: only the browser's cookie store could
  // have handed it to the call.
  ExpectAlbumDataCallCarriedBrowserCookies(QStringLiteral("2002"), true);

  STEP(TickResolvedRow);
  STEP(ChooseSaveLocation);
  STEP(StartDownload);
  STEP(WaitForCompletion);
  // The end message belongs to the window and opens the account's folder.
  QMessageBox* done = job.VisibleMessageBox(QStringLiteral("全部下载完毕"));
  ASSERT_NE(done, nullptr);
  // The end message must be parented to the main window, and its text must name the account's save
  // folder.
  EXPECT_EQ(done->parentWidget(), m_window.get());
  const QString accountFolder = QDir(m_save.path()).filePath(QStringLiteral("albums/friend"));
  EXPECT_TRUE(done->text().contains(QStringLiteral("照片保存在：") + accountFolder)) << done->text().toStdString();
  QAbstractButton* open = nullptr;
  for (QAbstractButton* button : done->buttons())
    if (button->text() == QStringLiteral("打开文件夹")) open = button;
  ASSERT_NE(open, nullptr);
  // Clicking the folder button must reach the recorded openUrl hook once, with the account folder
  // as a local file address.
  QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
  EXPECT_EQ(m_opened, (QList<QUrl>{QUrl::fromLocalFile(accountFolder)}));
  // The message box must close after the click, before the files on disk are checked.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return job.VisibleMessageBox(QStringLiteral("全部下载完毕")) == nullptr; }));
  ExpectAlbumsOnDisk("friend", FriendAlbums, std::size(FriendAlbums), job.OperationLog());
  ExpectCleanClose(job);
}

} // namespace

ORLIO_GUI_TEST_MAIN()
