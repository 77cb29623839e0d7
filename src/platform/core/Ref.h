#pragma once
#include <memory>
#include <stdexcept>
#include <string>

namespace eng {

// Shared by an object and every handle to it; cleared when the object is destroyed.
struct LifeToken {
    bool alive = true;
};
using Life = std::shared_ptr<LifeToken>;

// Thrown on use of an empty or destroyed reference; names the field that held it.
class MissingReference : public std::runtime_error {
  public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

// Anything a Ref can point at: scene objects and components.
class Object {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Life& life() const { return life_; }
    bool alive() const { return life_->alive; }
    int instanceId() const { return instanceId_; }

  protected:
    void markDead() { life_->alive = false; }

  private:
    Life life_;
    int instanceId_;
};

// A weak handle: reads as missing once its target is destroyed. Use through -> or * throws
// MissingReference when missing; test with `if (ref)` first where absence is expected.
template <class T> class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), life_(target ? target->life() : Life{}) {}
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : ptr_(other.get()), life_(other.get() ? other.get()->life() : Life{}) {}

    // Names the field in the MissingReference message.
    Ref& named(const char* field) {
        field_ = field;
        return *this;
    }

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &require(); }
    T& operator*() const { return require(); }
    T& require() const {
        if (T* p = get()) return *p;
        throw MissingReference(std::string(field_ ? field_ : "reference") +
                               (ptr_ ? " refers to a destroyed object" : " is not set"));
    }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

  private:
    T* ptr_ = nullptr;
    Life life_;
    const char* field_ = nullptr;
};

} // namespace eng
