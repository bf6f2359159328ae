/*
 * Creates a uniquely named temporary folder by trying random names until create_directory
 * succeeds, and removes it with its contents when the object goes. It turns paths into UTF-8 text
 * through platform::Utf8OfPath and reads whole files. It groups the photos of a folder by the
 * leading number of their names. It sets an environment variable for a scope: the constructor
 * saves the old value and the destructor puts it back.
 */
#include "tests/support/files_testing.h"

#include "platform/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testing_support {
namespace {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable on Windows.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // Outside Windows, the last argument 1 lets setenv overwrite a value already there, and nullopt
  // unsets the variable instead of leaving it empty.
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

} // namespace

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) throw std::runtime_error("no temporary folder: " + error.message());
  std::random_device device;
  std::mt19937_64 random(device());
  // create_directory is false for a name already taken: another one is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name is the prefix, a dash and a number below 1000000000, such as "album-123456789".
    // After 100 failed tries the constructor throws.
    std::filesystem::path candidate = base / (std::string(prefix) + "-" + std::to_string(random() % 1000000000));
    // Any failure, not only a name already taken, leads to another name, so 100 failures of any
    // kind end in the throw below.
    if (std::filesystem::create_directory(candidate, error)) {
      m_path = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("no temporary folder under " + platform::Utf8OfPath(base));
}

TemporaryFolder::~TemporaryFolder() {
  if (m_path.empty()) return;
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(m_path, ignored);
}

std::string GenericUtf8(const std::filesystem::path& path) {
  std::string text = platform::Utf8OfPath(path);
#ifdef _WIN32
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
#endif
  return text;
}

std::string NameOf(const std::filesystem::path& path) { return platform::Utf8OfPath(path.filename()); }

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  // A variable unset before keeps m_before as nullopt, so the destructor removes it again instead
  // of setting it to an empty value.
  if (const char* before = std::getenv(m_name.c_str())) m_before = before;
  SetVariable(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment() { SetVariable(m_name, m_before); }

std::map<int, std::vector<std::filesystem::path>> PhotosByIndex(const std::filesystem::path& folder) {
  std::map<int, std::vector<std::filesystem::path>> photos;
  std::error_code error;
  // A folder that is missing or unreadable gives an empty map. An error partway through stops the
  // loop and keeps what was already found.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = NameOf(it->path());
    if (name.starts_with(".") || !name.ends_with(".jpg")) continue;
    // atoi reads only the leading digits, so "12_a.jpg" goes under 12. A name with no leading
    // digits goes under 0.
    photos[std::atoi(name.c_str())].push_back(it->path());
  }
  return photos;
}

} // namespace testing_support
