#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace eng {

class SceneObject;

// Position, rotation and scale relative to a parent. World values are computed on demand; `version`
// changes on every write so physics can tell a teleport from its own motion.
class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }

    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; } // kept for completeness beside its setter
    void setLocalPosition(glm::vec3 p);
    void setLocalRotation(glm::quat q);
    void setLocalScale(glm::vec3 s);

    glm::vec3 position() const;
    glm::quat rotation() const;
    void setPosition(glm::vec3 p);
    void setRotation(glm::quat q);
    void setPositionAndRotation(glm::vec3 p, glm::quat q);
    glm::vec3 lossyScale() const;

    // Euler angles in degrees (x pitch, y yaw, z roll), applied z, then x, then y.
    glm::vec3 eulerAngles() const;
    void setEulerAngles(glm::vec3 degrees);
    static glm::quat fromEuler(glm::vec3 degrees);
    static glm::vec3 toEuler(glm::quat q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    glm::mat4 localMatrix() const;
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 transformPoint(glm::vec3 p) const { return glm::vec3(localToWorld() * glm::vec4(p, 1)); }

    // Turns position and orientation about an axis through `point`.
    void orbit(glm::vec3 point, glm::vec3 axis, float degrees);
    void lookAt(glm::vec3 target, glm::vec3 worldUp = {0, 1, 0});

    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return int(children_.size()); }
    Transform* child(int i) const { return (i >= 0 && i < childCount()) ? children_[i] : nullptr; }
    Transform* find(const std::string& name) const; // a direct child by name
    void setParent(Transform* parent, bool keepWorld = true);
    Transform* root();

    unsigned version() const { return version_; }

  private:
    void touch();
    void detachChild(Transform* c);

    SceneObject& owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    unsigned version_ = 1;
    // The last world matrix, its inverse and the world rotation worked out, each for the version and
    // parent it was worked out under: every change of this transform or one above it moves the
    // version on.
    template <class T> struct Kept {
        T value{};
        unsigned version = 0;
        const Transform* parent = nullptr;
    };
    mutable Kept<glm::mat4> world_, inverse_;
    mutable Kept<glm::quat> rotation_;
    template <class T, class F> const T& kept(Kept<T>& k, F&& make) const {
        if (k.version != version_ || k.parent != parent_) {
            k.value = make();
            k.version = version_;
            k.parent = parent_;
        }
        return k.value;
    }

    friend class SceneObject;
};

} // namespace eng
