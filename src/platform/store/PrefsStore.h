#pragma once
// Placeholder until the SQLite-backed store lands: same interface, memory only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace eng {
class Log;
class PrefsStore {
public:
    static std::unique_ptr<PrefsStore> open(const std::filesystem::path&, Log&) { return inMemory(); }
    static std::unique_ptr<PrefsStore> inMemory() { return std::unique_ptr<PrefsStore>(new PrefsStore); }
    static std::filesystem::path defaultDirectory() { return "."; }
    static constexpr const char* kFileName = "prefs.db";
    int getInt(std::string_view k) const { return get<int>(k); }
    float getFloat(std::string_view k) const { return get<float>(k); }
    std::string getString(std::string_view k) const { return get<std::string>(k); }
    void setInt(std::string_view k, int v) { values_[std::string(k)] = v; }
    void setFloat(std::string_view k, float v) { values_[std::string(k)] = v; }
    void setString(std::string_view k, std::string_view v) { values_[std::string(k)] = std::string(v); }
    bool hasKey(std::string_view k) const { return values_.find(k) != values_.end(); }
    void save() {}
    void close() {}

private:
    template <class T> T get(std::string_view k) const {
        auto it = values_.find(k);
        if (it == values_.end()) return T{};
        if (auto* v = std::get_if<T>(&it->second)) return *v;
        return T{};
    }
    std::map<std::string, std::variant<int, float, std::string>, std::less<>> values_;
};
} // namespace eng
