#pragma once
#include <span>
#include <string_view>

// The public site's own files (style sheet, script, icons), built into the server from src/server/site/.
namespace server {

struct SiteFile {
    std::string_view name; // "site.css"
    std::string_view bytes;
};
std::span<const SiteFile> siteFiles();

} // namespace server
