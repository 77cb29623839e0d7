#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace eng {

// The services the layers above hand to the components and subsystems: each asks for the one it
// needs by type (the physics world, the input, the render settings...), so nothing below the
// engine reaches the whole engine. The key is a per-type address, so a reader needs only a forward
// declaration of the service's type.
class Services {
  public:
    // Replaces any earlier one of the same type; null removes it.
    template <class T> void provide(T* service) { set(&key<T>, service); }
    template <class T> T* find() const { return static_cast<T*>(lookup(&key<T>)); }
    template <class T> T& get() const {
        if (T* s = find<T>()) return *s;
        throw std::logic_error("A service is missing");
    }

  private:
    template <class T> static inline const char key = 0;

    void set(const void* k, void* service) {
        for (auto& e : entries_)
            if (e.first == k) {
                e.second = service;
                return;
            }
        entries_.emplace_back(k, service);
    }
    void* lookup(const void* k) const {
        for (const auto& e : entries_)
            if (e.first == k) return e.second;
        return nullptr;
    }

    std::vector<std::pair<const void*, void*>> entries_;
};

} // namespace eng
