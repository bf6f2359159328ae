#pragma once

#include <filesystem>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

// Files, paths and the environment the same way on Linux and on Windows,
// where a std::string path is read in the ANSI code page and not as the
// UTF-8 of the test's literals.
namespace testing_support {

// A new, empty folder of its own under the system's temporary folder,
// removed with everything in it at the end. Throws when none can be made: a
// test must never write where an empty path would lead (the working folder,
// or the program's own folder as the default save location).
class TemporaryFolder {
public:
  explicit TemporaryFolder(std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

// A path as UTF-8 text, with "/" between its parts on every system, for
// expectations written once.
std::string GenericUtf8(const std::filesystem::path& path);
// The last part of a path as UTF-8 text.
std::string NameOf(const std::filesystem::path& path);
// A whole file's bytes, read without our own file code.
std::string ReadBytes(const std::filesystem::path& file);

// The finished photos of an album folder by their index (the part of the
// name before "_"): ".jpg" names only, so neither the program's dot names
// (the index, a photo in flight) nor a damaged copy kept aside count.
std::map<int, std::vector<std::filesystem::path>> PhotosByIndex(const std::filesystem::path& folder);

// Sets an environment variable (or, with nullopt, removes it) for its own
// lifetime; the earlier value comes back at the end.
class ScopedEnvironment {
public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_before;
};

} // namespace testing_support
