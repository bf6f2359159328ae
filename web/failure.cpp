#include "web/failure.h"

#include "platform/files.h"
#include "platform/codepage.h"
#include "web/retry.h"

namespace web {
namespace {

platform::Text PathText(const std::filesystem::path& path) { return platform::Utf8ToGbk(platform::Utf8OfPath(path)); }

} // namespace


platform::Text FailureWords(const Failure& failure) {
  using Kind = Failure::Kind;
  switch (failure.kind) {
  case Kind::None:
  case Kind::Status: return {};
  case Kind::Transfer: {
    // The transfer layer's words begin with the comma that joins them to a
    // log line.
    platform::Text words = FailureReason(failure.transfer, failure.address, failure.cap);
    const platform::Text comma = "，"_gbk;
    if (words.starts_with(comma)) words.erase(0, comma.size());
    return words;
  }
  case Kind::NoData: return "没有收到照片数据"_gbk;
  case Kind::WebPage: return "收到的是网页而不是照片"_gbk;
  case Kind::NotPicture: return "收到的不是图片"_gbk;
  case Kind::CutShort: return "照片数据不完整"_gbk;
  case Kind::TemporaryFile: return "无法创建临时文件：文件夹"_gbk + PathText(failure.path);
  case Kind::TemporaryWrite: return "无法写入临时文件"_gbk;
  case Kind::NoFreeName: return "无法写入文件："_gbk + PathText(failure.path);
  case Kind::EmptyAddress: return "照片列表中的地址为空"_gbk;
  case Kind::AlbumFolder: return "无法创建相册文件夹："_gbk + PathText(failure.path);
  case Kind::FolderInUse: return "文件夹正被另一个程序使用："_gbk + PathText(failure.path);
  case Kind::NoPhotoList: return "照片列表中没有照片地址"_gbk;
  }
  return {};
}

} // namespace web
