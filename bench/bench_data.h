#pragma once

#include "tools/album-service/service_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What the stand-in service serves during one benchmark run, generated once
// per run: real JPEGs of the sizes asked for.
namespace bench {

inline constexpr const char* BenchUser = "bench";
inline constexpr const char* BenchAccount = "bench";
inline constexpr std::int64_t ManyPhotosAlbum = 5001;
inline constexpr std::int64_t LargePhotoAlbum = 5002;
inline constexpr std::int64_t GuiAlbum = 5003;
inline constexpr std::int64_t HugePhotoAlbum = 5004;
inline constexpr std::int64_t RetryAlbum = 5005;
inline constexpr std::int64_t ResumeAlbum = 5006;   // most of it saved before the run
inline constexpr std::int64_t MissingAlbum = 5007;  // as many photos as the resume lacks
inline constexpr std::int64_t LongRunAlbum = 5008;  // many small photos through the window

struct DataPlan {
  int manyPhotos = 200;
  std::size_t manyPhotoBytes = 200 * 1000;
  std::size_t largePhotoBytes = 50 * 1000 * 1000;
  std::size_t hugePhotoBytes = 500 * 1000 * 1000;  // 0: none
  int guiPhotos = 10;
  std::size_t guiPhotoBytes = 8 * 1000 * 1000;
  int resumePhotos = 2000;
  int resumeMissing = 10;
  std::size_t resumePhotoBytes = 5 * 1000;
  int longRunPhotos = 3000;
  std::size_t longRunPhotoBytes = 5 * 1000;
  // Accounts named "list<records>" with that many albums, no covers.
  std::vector<int> listings = {200, 2000};
};

album_service::ServiceData MakeBenchData(const DataPlan& plan);

std::string ListingAccount(int records);

// Whether photo i (from 1) of the resume album is one the earlier run did not
// save: spread over the album, plan.resumeMissing of them.
bool MissingFromResume(const DataPlan& plan, int i);

} // namespace bench
