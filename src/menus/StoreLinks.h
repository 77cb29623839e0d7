#pragma once

// The two store pages the menus and the garage open. Placeholders until the game has its listing;
// each screen holds its own copy as a setting, so a scene can point elsewhere.
namespace storelinks {

inline constexpr const char* AppPage = "https://store.example.com/apps/offroad-trails";
inline constexpr const char* DeveloperPage = "https://store.example.com/developers/offroad-trails-team";

} // namespace storelinks
