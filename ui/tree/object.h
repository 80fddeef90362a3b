// The node every toolkit element is: a name, an owner that destroys what it
// owns, and a parent whose ordered child list is also the paint order.
//
// Invariants: an object is in its parent's child list exactly while its
// parent pointer is set, and in its owner's owned list for its whole life.
// Destroying an object detaches it from both, then destroys its children and
// whatever it owns, so every object is deleted exactly once whoever goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Control;
class TreeHost;

class Object {
public:
    explicit Object(Object* owner = nullptr);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }

    Object* owner() const { return m_owner; }
    Object* parent() const { return m_parent; }
    const std::vector<Object*>& children() const { return m_children; }

    // Appends to the new parent's child list (nullptr detaches).
    void set_parent(Object* parent);
    // Moves to the end of the parent's child list: painted last, hit first.
    void bring_to_front();
    // Takes the object off its parent and destroys it with its children.
    void free() { delete this; }

    int32_t tag() const { return m_tag; }
    void set_tag(int32_t tag) { m_tag = tag; }
    float tag_float() const { return m_tag_float; }
    void set_tag_float(float value) { m_tag_float = value; }

    // A deep copy of the design-time state and of every child, owned by
    // `owner`, with no parent, Tag and TagFloat 0.
    Object* clone(Object* owner) const;

    virtual Control* as_control() { return nullptr; }
    const Control* as_control() const { return const_cast<Object*>(this)->as_control(); }

    // The kinds that painting asks about for every object of every frame,
    // told without a dynamic_cast (see kind_cast). As with a dynamic_cast, an
    // object being destroyed is none of them once its own destructor ran:
    // each kind's destructor sets Other.
    enum class Kind : uint8_t { Other, Image, Label, Button, Glow, Monochrome, Rectangle, Layout };
    Kind kind() const { return m_kind; }

    // The host of the tree this object is in (the root's), if any.
    TreeHost* host() const;

    // First object of that name in this subtree, depth first, self excluded.
    Object* find(std::string_view name) const;

protected:
    // A root that a window shows answers with the window's side of the tree.
    virtual TreeHost* as_host() { return nullptr; }
    // A new object of the same kind holding this one's design-time state
    // (children excluded); `owner` owns it.
    virtual Object* clone_self(Object* owner) const = 0;
    // Called on a parent after its child list changed (added, removed, moved).
    virtual void child_list_changed(Object* /*child*/) { }
    // Called on a parent after `child` moved to the end of its list from
    // `old_index`; by default the same as any other change of the list.
    virtual void child_moved_to_front(Object* child, size_t /*old_index*/) { child_list_changed(child); }
    // Called on an object after its parent changed.
    virtual void parent_changed() { }

    // Set once by the constructors of the kinds above.
    void set_kind(Kind k) { m_kind = k; }

    bool is_destroying() const { return m_destroying; }
    // Lets a derived destructor free the children while it is still whole,
    // without each removal being reported back to it.
    void begin_destruction() { m_destroying = true; }
    void destroy_children();

private:
    void detach_from_parent();

    std::string m_name;
    Object* m_owner = nullptr;
    Object* m_parent = nullptr;
    std::vector<Object*> m_children;
    std::vector<Object*> m_owned;
    int32_t m_tag = 0;
    float m_tag_float = 0;
    Kind m_kind = Kind::Other;
    bool m_destroying = false;
};

}
