#pragma once
#include <string>
#include <string_view>

// Every key the game keeps in the store. Switches are the strings "True"/"False"; flags are int 1;
// ownership is the presence of a key; a family is its prefix followed by a number in plain decimal.
namespace keys {

inline constexpr std::string_view LevelUnlocked = "ML";        // + level 2..data::lastLevel(), int 1 = open
inline constexpr std::string_view FirstVisitSeen = "PP";       // string, presence only
inline constexpr std::string_view SoundOn = "SoundOn";         // "True" / "False"
inline constexpr std::string_view MusicOn = "MusicOn";         // "True" / "False"
inline constexpr std::string_view CurVol = "CurVol";           // float 0..1
inline constexpr std::string_view HightScore = "HightScore";   // int, the coin counter's balance
inline constexpr std::string_view PlayerCoins = "PlayerCoins"; // int, the showroom's balance
inline constexpr std::string_view CurrentVehicle =
    "currentVehicle";                                              // int, chosen garage vehicle; + n = owned
inline constexpr std::string_view OwnedCarIndex = "OwnedCarIndex"; // + n = showroom car owned
inline constexpr std::string_view CarIndex = "CarIndex";           // int, showroom car taken to "Hill"
inline constexpr std::string_view LensFlares = "LensFlares";       // int, non-zero = flares on
inline constexpr std::string_view GetReward = "GetReward";         // "true" after a rewarded video
inline constexpr std::string_view BestTimeMs =
    "BestTimeMs"; // + level 1..data::garageDrive(), int ms of the best win
inline constexpr std::string_view OwnBestTimeMs =
    "OwnBestTimeMs"; // + a player's own level file's id (data::ownLevelId()), int ms of its best win
inline constexpr std::string_view CameraView = "CameraView"; // int, the chase camera's view 0..2
inline constexpr std::string_view GhostsOn = "GhostsOn";     // "True" / "False"; absent = on
inline constexpr std::string_view GoldGhost = "GoldGhost";   // "True": the gold run's ghost too

// The games service. An empty server means the service inside the game, on this device.
inline constexpr std::string_view ServerUrl = "ServerUrl";           // string, http(s) URL or empty
inline constexpr std::string_view OnlineName = "OnlineName";         // string, the chosen player name
inline constexpr std::string_view OnlineToken = "OnlineToken";       // string, the account's token
inline constexpr std::string_view OnlineTokenFor = "OnlineTokenFor"; // string, the server it belongs to
// The three above and OnlinePlayer as kept per service address (one account each): the key, "@", then
// the server's URL, or "device" for the service on this device. The plain ones are read where these
// are absent (stores from before), and OnlineName keeps the name last chosen.
inline constexpr std::string_view OnlinePlayer = "OnlinePlayer"; // int, the account's number there
inline constexpr std::string_view SubmitHead = "SubmitHead";     // int, first waiting submission
inline constexpr std::string_view SubmitTail = "SubmitTail";     // int, one past the last
inline constexpr std::string_view SubmitQueue = "SubmitQueue";   // + n = base64 replay; removed once sent
// string, "KEY NAME": the key sent to make the account NAME at an address (kept per address as the
// ones above), until its token is kept
inline constexpr std::string_view OnlineAccountKey = "OnlineAccountKey";

inline constexpr std::string_view True = "True";
inline constexpr std::string_view False = "False";

// "ML" and 7 give "ML7": no separator, no sign, no leading zeros.
inline std::string family(std::string_view prefix, int number) {
    return std::string(prefix) + std::to_string(number);
}

// "OnlineToken" for "http://host:8080" gives "OnlineToken@http://host:8080"; no server, "@device".
inline std::string forServer(std::string_view key, const std::string& server) {
    return std::string(key) + "@" + (server.empty() ? std::string("device") : server);
}

} // namespace keys
