#include "app/OwnLevel.h"
#include "data/LevelFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// A level file is a page of text; anything much bigger is not one.
constexpr std::uintmax_t kLargestFile = 1 << 20;

// Tells one file's level from another's, for its best time: FNV-1a over its bytes.
std::uint32_t idOf(const std::string& bytes) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

} // namespace

std::optional<std::string> loadOwnLevel(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return path + ": (the file): not a file that can be read";
    if (std::filesystem::file_size(path, ec) > kLargestFile)
        return path + ": (the file): larger than a level file can be (1 MB)";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return path + ": (the file): could not be read";
    const std::string bytes = text.str();
    data::LevelFileResult read = data::readLevelFile(path, bytes);
    if (!read.level) return read.refusal;
    if (std::string problem = data::addOwnLevel(std::move(*read.level), idOf(bytes)); !problem.empty())
        return path + ": " + problem;
    return std::nullopt;
}
