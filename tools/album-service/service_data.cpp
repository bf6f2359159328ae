/*
 * Builds the in-memory accounts, albums and photos that the album service serves, and searches
 * them by user, account, album id, cover path or photo path. Demo albums are written as plans.
 * Every cover and photo JPEG is queued as a job, generated in parallel, then handed back in the
 * same order the jobs were queued. DemoData builds this once into a function-local static and
 * returns copies, so each caller can change its own copy. The AlbumWithPhotos and
 * AccountWithAlbums builders make synthetic albums of small generated photos.
 */
#include "tools/album-service/service_data.h"

#include "tools/album-service/jpeg_maker.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace album_service {
namespace {

// One template serves both FindAccount overloads. The cast gives the null return the same pointer
// type as &account, so both returns deduce one type.
template <typename Accounts> auto* FindAccountIn(Accounts& accounts, const std::string& name) {
  for (auto& account : accounts)
    if (account.name == name) return &account;
  return static_cast<decltype(&accounts.front())>(nullptr);
}

// Width and height keep their previous values when JpegSize cannot read the bytes.
void ReadSize(Photo& photo) {
  int width = 0;
  int height = 0;
  if (JpegSize(photo.bytes, &width, &height)) {
    photo.width = width;
    photo.height = height;
  }
}

// Seeds depend only on ids, so every build produces the same bytes. Album 1001's cover seed is
// 1001*7+3 = 7010, and its third photo's seed is 100103.
std::uint32_t CoverSeed(std::int64_t albumId) { return static_cast<std::uint32_t>(albumId * 7 + 3); }
std::uint32_t PhotoSeed(std::int64_t albumId, int index) { return static_cast<std::uint32_t>(albumId * 100 + index); }

std::string CoverFor(std::int64_t albumId) { return GenerateJpeg(200, 150, CoverSeed(albumId)); }

// One photo to generate: its size, its description, and the two host flags, both true unless a
// plan clears them.
struct PhotoPlan {
  int width;
  int height;
  const char* description;
  bool onPrimary = true;
  bool onFallback = true;
};

// A plan with photoListOpen false and a password models a locked album. coverOnPrimary false keeps
// the cover off the primary host.
struct AlbumPlan {
  std::int64_t id;
  const char* name;
  const char* t;
  std::vector<PhotoPlan> photos;
  bool photoListOpen = true;
  const char* accessPassword = "";
  bool coverOnPrimary = true;
};

// Only what GenerateJpeg needs, so that the jobs can run apart from the plans.
struct JpegJob {
  int width;
  int height;
  std::uint32_t seed;
};

// Encoding forty pictures one after the other is most of the time a test
// program spends before its first request; the cores share it.
std::vector<std::string> GenerateAll(const std::vector<JpegJob>& jobs) {
  // Each slot is written by exactly one thread, the one that drew its index from the atomic
  // counter. The vector needs no lock, and the results stay in job order.
  std::vector<std::string> results(jobs.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // next++ hands out 0, 1, 2 and so on; each thread stops at the first index it draws past the
    // end.
    for (std::size_t i = next++; i < jobs.size(); i = next++)
      results[i] = GenerateJpeg(jobs[i].width, jobs[i].height, jobs[i].seed);
  };
  // Zero to three helper threads join the caller, so at most four encode at once. If
  // hardware_concurrency reports 0 or 1, clamp makes it 1 and the caller does all the work.
  const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1U, 4U) - 1;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return results;
}

// Queues the jobs album by album, cover first and then photos, and the second loop consumes the
// results in that same order; the two loops must stay in step. For albums of 6 and 8 photos,
// results 0 and 7 are the two covers.
std::vector<Album> BuildAlbums(const std::string& account, const std::vector<AlbumPlan>& plans) {
  std::vector<JpegJob> jobs;
  for (const AlbumPlan& plan : plans) {
    jobs.push_back({200, 150, CoverSeed(plan.id)});
    int index = 0;
    for (const PhotoPlan& p : plan.photos) jobs.push_back({p.width, p.height, PhotoSeed(plan.id, ++index)});
  }
  std::vector<std::string> bytes = GenerateAll(jobs);

  std::vector<Album> albums;
  std::size_t job = 0;
  for (const AlbumPlan& plan : plans) {
    Album album;
    album.id = plan.id;
    album.name = plan.name;
    album.t = plan.t;
    // Keyed by album id alone, e.g. "cover/1001.jpg"; FindAlbumByCover looks albums up by this
    // path.
    album.coverPath = "cover/" + std::to_string(plan.id) + ".jpg";
    album.coverBytes = std::move(bytes[job++]);
    album.coverOnPrimary = plan.coverOnPrimary;
    album.photoListOpen = plan.photoListOpen;
    album.accessPassword = plan.accessPassword;
    int index = 0;
    for (const PhotoPlan& p : plan.photos) {
      // MakePhoto reads the size back from the generated JPEG, so width and height come from the
      // bytes rather than from the plan.
      Photo photo = MakePhoto(account, plan.id, ++index, std::move(bytes[job++]));
      photo.description = p.description;
      photo.onPrimary = p.onPrimary;
      photo.onFallback = p.onFallback;
      album.photos.push_back(std::move(photo));
    }
    album.count = std::to_string(album.photos.size());
    albums.push_back(std::move(album));
  }
  return albums;
}

ServiceData BuildDemoData() {
  ServiceData data;
  // Two users, each paired with an account of the same name. Only the demo account has its third
  // field set to true.
  data.users = {{"demo", "demo123"}, {"friend", "friend123"}};

  // clang-format off
  Account demo{"demo", "demo", true, {}};
  // Album 1002 has three photos and its cover off the primary host. Album 1003 is closed behind a
  // password. Album 1004 has one photo on neither host.
  const std::vector<AlbumPlan> demoAlbums = {
      {1001, "西湖春游", "2015-04-03",
       {{1024, 768, "断桥"}, {800, 600, "苏堤春晓"}, {1200, 900, "雷峰塔"},
        {640, 480, "三潭印月"}, {1024, 683, "柳浪闻莺"}, {768, 1024, "平湖秋月"}}},
      {.id = 1002, .name = "家乡的老房子", .t = "2014-10-01",
       .photos = {{800, 600, "老屋正门"}, {1024, 768, "天井"},
                  {.width = 640, .height = 480, .description = "灶台", .onPrimary = false},
                  {600, 800, "木窗"},
                  {.width = 800, .height = 600, .description = "院子里的井", .onPrimary = false},
                  {1024, 768, "屋檐"},
                  {.width = 640, .height = 480, .description = "祖父的椅子", .onPrimary = false},
                  {800, 533, "门前小河"}},
       .coverOnPrimary = false},
      {.id = 1003, .name = "毕业照（2015）", .t = "2015-06-28",
       .photos = {{1200, 800, "全班合影"}, {800, 600, "学士帽"}, {1024, 768, "图书馆前"},
                  {640, 480, "宿舍"}, {900, 1200, "告别"}},
       .photoListOpen = false, .accessPassword = "1234"},
      {1004, "猫咪日常", "2015-09-12",
       {{640, 480, "晒太阳"}, {800, 600, "打哈欠"}, {600, 800, "纸箱"},
        {4000, 3000, "窗台（原图）"}, {640, 480, "追尾巴"}, {800, 600, "睡午觉"},
        {1024, 768, "偷吃鱼干"}, {640, 640, "伸懒腰"},
        {.width = 800, .height = 600, .description = "不见了", .onPrimary = false, .onFallback = false},
        {640, 480, "看窗外"}, {800, 600, "抓沙发"}, {1024, 768, "晚安"}}},
      {1005, "旅行·云南", "2015-11-02",
       {{1200, 800, "丽江古城"}, {1024, 768, "玉龙雪山"}, {1200, 675, "洱海日出"}}},
  };

  Account friendAccount{"friend", "friend", false, {}};
  // Album 2002 is closed behind a password, like 1003.
  const std::vector<AlbumPlan> friendAlbums = {
      {2001, "朋友的聚会", "2015-08-15",
       {{800, 600, "生日蛋糕"}, {1024, 768, "干杯"}, {640, 480, "唱歌"}, {800, 600, "散场"}}},
      {.id = 2002, .name = "私密相册", .t = "2015-10-20",
       .photos = {{800, 600, "日记一"}, {800, 600, "日记二"}, {640, 480, "日记三"}},
       .photoListOpen = false, .accessPassword = "5678"},
  };
  // clang-format on
  demo.albums = BuildAlbums(demo.name, demoAlbums);
  friendAccount.albums = BuildAlbums(friendAccount.name, friendAlbums);
  data.accounts = {std::move(demo), std::move(friendAccount)};
  return data;
}

} // namespace

// Linear scan; returns the first match, or nullptr.
const User* ServiceData::FindUser(const std::string& name) const {
  for (const User& user : users)
    if (user.name == name) return &user;
  return nullptr;
}

const Account* ServiceData::FindAccount(const std::string& name) const { return FindAccountIn(accounts, name); }

Account* ServiceData::FindAccount(const std::string& name) { return FindAccountIn(accounts, name); }

// Searches album ids across all accounts. When account is non-null it receives the owning account
// of the first match.
const Album* ServiceData::FindAlbum(std::int64_t id, const Account** account) const {
  for (const Account& a : accounts)
    for (const Album& album : a.albums)
      if (album.id == id) {
        if (account) *account = &a;
        return &album;
      }
  return nullptr;
}

// Reuses the const search. Casting away const is sound here because *this is non-const in this
// overload.
Album* ServiceData::FindAlbum(std::int64_t id) { return const_cast<Album*>(std::as_const(*this).FindAlbum(id)); }

const Album* ServiceData::FindAlbumByCover(const std::string& coverPath) const {
  for (const Account& a : accounts)
    for (const Album& album : a.albums)
      if (!album.coverPath.empty() && album.coverPath == coverPath) return &album;
  return nullptr;
}

const Photo* ServiceData::FindPhoto(const std::string& path) const {
  for (const Account& a : accounts)
    for (const Album& album : a.albums)
      for (const Photo& photo : album.photos)
        if (photo.path == path) return &photo;
  return nullptr;
}

// Static initialisation runs once even with concurrent callers. Each call returns a fresh copy.
ServiceData DemoData() {
  static const ServiceData demo = BuildDemoData();
  return demo;
}

Photo MakePhoto(const std::string& account, std::int64_t albumId, int index, std::string bytes) {
  Photo photo;
  // Path form "/photo/<account>/<album id>/<index>.jpg", e.g. "/photo/demo/1001/1.jpg"; FindPhoto
  // matches this exact string.
  photo.path = "/photo/" + account + "/" + std::to_string(albumId) + "/" + std::to_string(index) + ".jpg";
  photo.bytes = std::move(bytes);
  ReadSize(photo);
  return photo;
}

Album AlbumWithPhotos(std::int64_t id, std::string name, const std::string& account,
                      std::vector<std::string> photoBytes) {
  Album album;
  album.id = id;
  album.name = std::move(name);
  album.t = "2015-01-01";
  album.coverPath = "cover/" + std::to_string(id) + ".jpg";
  album.coverBytes = CoverFor(id);
  int index = 0;
  // Photos are indexed from 1 in the order given.
  for (std::string& bytes : photoBytes) album.photos.push_back(MakePhoto(account, id, ++index, std::move(bytes)));
  album.count = std::to_string(album.photos.size());
  return album;
}

Album AlbumWithPhotos(std::int64_t id, std::string name, const std::string& account, int count) {
  std::vector<std::string> bytes;
  for (int i = 1; i <= count; ++i)
    bytes.push_back(GenerateJpeg(64 + 8 * (i % 4), 48 + 6 * (i % 3), static_cast<std::uint32_t>(id * 1000 + i)));
  return AlbumWithPhotos(id, std::move(name), account, std::move(bytes));
}

Account AccountWithAlbums(std::string name, std::string owner, int albumCount, int photosPerAlbum,
                          std::int64_t firstId) {
  // Third field false, like the friend account in the demo data.
  Account account{std::move(name), std::move(owner), false, {}};
  // Album ids run firstId, firstId+1 and so on; each name ends in its 1-based album number.
  for (int i = 0; i < albumCount; ++i)
    account.albums.push_back(
        AlbumWithPhotos(firstId + i, "相册" + std::to_string(i + 1), account.name, photosPerAlbum));
  return account;
}

} // namespace album_service
