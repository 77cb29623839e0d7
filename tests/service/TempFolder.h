#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace svctest {

// A folder of the test's own under the temp directory, with a name no other run can hold, removed with
// everything in it when the test is done (whatever a server process left there).
class TempFolder {
  public:
    explicit TempFolder(const std::string& tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace svctest
