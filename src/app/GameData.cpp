#include "app/GameData.h"

#include <system_error>

namespace fs = std::filesystem;

std::filesystem::path gameDataDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path bin = self.parent_path();
    for (const fs::path& dir : {bin.parent_path() / "share" / "offroad", bin / "share" / "offroad"})
        if (fs::is_directory(dir, ec)) return dir;
    return {};
}

std::vector<std::filesystem::path> controllerMappingFiles(const std::filesystem::path& saves) {
    std::vector<fs::path> files;
    std::error_code ec;
    const fs::path data = gameDataDirectory();
    for (const fs::path& f :
         {data.empty() ? fs::path() : data / "controllers.txt", saves / "controllers.txt"})
        if (!f.empty() && fs::is_regular_file(f, ec)) files.push_back(f);
    return files;
}
