/*
 * Builds the album service's data for benchmarks: one user, one account whose albums follow the
 * plan's counts and sizes, and listing accounts full of albums without photos. Each picture is a
 * generated JPEG whose pixel count is tuned so its file lands near a requested byte size.
 * MissingFromResume chooses which resume photos count as absent, and the same choice fills the
 * missing album.
 */
#include "bench/bench_data.h"

#include "tools/album-service/jpeg_maker.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

std::string JpegOfPixels(double pixels, std::uint32_t seed, int quality) {
  // Keeps a 4:3 shape with floors of 8 by 6: for 120000 pixels, width is sqrt(160000) = 400 and
  // height 300.
  const int width = std::max(8, static_cast<int>(std::lround(std::sqrt(pixels * 4.0 / 3.0))));
  const int height = std::max(6, width * 3 / 4);
  return album_service::GenerateJpeg(width, height, seed, quality);
}

// The pixel count that gives a picture of about targetBytes: from a small
// sample's bytes per pixel, corrected twice against full-size pictures (the
// bytes per pixel fall a little as the picture grows).
double PixelsFor(std::size_t targetBytes, std::uint32_t seed, int quality) {
  const double samplePixels = 400.0 * 300.0;
  const std::string sample = JpegOfPixels(samplePixels, seed, quality);
  // A 30000-byte sample of 120000 pixels and a 300000-byte target give 1200000 pixels; the max(1,
  // …) keeps an empty picture from dividing by zero.
  double pixels = static_cast<double>(targetBytes) * samplePixels /
                  static_cast<double>(std::max<std::size_t>(1, sample.size()));
  for (int correction = 0; correction < 2; ++correction) {
    const std::string full = JpegOfPixels(pixels, seed, quality);
    pixels *= static_cast<double>(targetBytes) / static_cast<double>(std::max<std::size_t>(1, full.size()));
  }
  return pixels;
}

album_service::Album AlbumOf(std::int64_t id, const std::string& name, int photos, std::size_t photoBytes,
                             int quality) {
  // One pixel count for the whole album; the seeds vary the pictures, whose
  // sizes stay within a few per cent of each other.
  const double pixels = PixelsFor(photoBytes, static_cast<std::uint32_t>(id * 1000 + 1), quality);
  std::vector<std::string> bytes;
  for (int i = 1; i <= photos; ++i)
    bytes.push_back(JpegOfPixels(pixels, static_cast<std::uint32_t>(id * 1000 + i), quality));
  album_service::Album album = album_service::AlbumWithPhotos(id, name, BenchAccount, std::move(bytes));
  album.coverBytes.clear();
  return album;
}

} // namespace

std::string ListingAccount(int records) { return "list" + std::to_string(records); }

bool MissingFromResume(const DataPlan& plan, int i) {
  // Every every-th photo is missing, no more than resumeMissing of them: 100 photos with 10
  // missing give every = 10, so photos 10, 20, …, 100 are missing.
  const int every = std::max(1, plan.resumePhotos / std::max(1, plan.resumeMissing));
  return i % every == 0 && i / every <= plan.resumeMissing;
}

album_service::ServiceData MakeBenchData(const DataPlan& plan) {
  album_service::ServiceData data;
  data.users = {{BenchUser, "bench123"}};
  album_service::Account account{BenchAccount, BenchUser, false, {}};
  account.albums.push_back(AlbumOf(ManyPhotosAlbum, "many", plan.manyPhotos, plan.manyPhotoBytes, 85));
  account.albums.push_back(AlbumOf(LargePhotoAlbum, "large", 1, plan.largePhotoBytes, 100));
  account.albums.push_back(AlbumOf(GuiAlbum, "gui", plan.guiPhotos, plan.guiPhotoBytes, 95));
  if (plan.hugePhotoBytes > 0) account.albums.push_back(AlbumOf(HugePhotoAlbum, "huge", 1, plan.hugePhotoBytes, 100));
  account.albums.push_back(AlbumOf(RetryAlbum, "retry", 1, plan.manyPhotoBytes, 85));
  account.albums.push_back(AlbumOf(LongRunAlbum, "long", plan.longRunPhotos, plan.longRunPhotoBytes, 85));
  account.albums.push_back(AlbumOf(ResumeAlbum, "resume", plan.resumePhotos, plan.resumePhotoBytes, 85));
  // The photos the resume lacks, as an album of their own: what downloading
  // only them costs.
  {
    // Photos are indexed from 0 while i counts from 1.
    const album_service::Album& resume = account.albums.back();
    std::vector<std::string> bytes;
    for (int i = 1; i <= plan.resumePhotos; ++i) {
      if (MissingFromResume(plan, i)) bytes.push_back(resume.photos[static_cast<std::size_t>(i - 1)].bytes);
    }
    album_service::Album missing = album_service::AlbumWithPhotos(MissingAlbum, "missing", BenchAccount, std::move(bytes));
    missing.coverBytes.clear();
    account.albums.push_back(std::move(missing));
  }
  data.accounts.push_back(std::move(account));

  for (const int records : plan.listings) {
    album_service::Account listing{ListingAccount(records), BenchUser, false, {}};
    for (int i = 0; i < records; ++i) {
      album_service::Album album;
      // Ids are 100000 * records + index, so listings of different sizes stay apart while records
      // is below 100000; counts cycle from 1 to 97.
      album.id = 100000 * static_cast<std::int64_t>(records) + i;
      album.name = "相册" + std::to_string(i + 1);
      album.count = std::to_string(1 + i % 97);
      album.t = "2015-01-01";
      album.coverPath = "cover/" + std::to_string(album.id) + ".jpg";
      listing.albums.push_back(std::move(album));
    }
    data.accounts.push_back(std::move(listing));
  }
  return data;
}

} // namespace bench
