/*
 * Keeps the two relations between objects consistent: ownership, which decides who deletes, and
 * parenthood, which orders the children. Attaching goes through set_parent, and every departure,
 * destruction included, through detach_from_parent, which tells the host first and the old
 * parent's hook last. Destructors unlink themselves from both lists, and the deletion loops rely
 * on that to end.
 */
#include "ui/tree/object.h"

#include "ui/tree/control.h"
#include "ui/tree/tree_host.h"

#include <algorithm>
#include <cassert>

namespace ui {

namespace {

void erase_one(std::vector<Object*>& list, Object* o)
{
    // Most removals are of the last entry (children freed back to front).
    if (!list.empty() && list.back() == o) {
        list.pop_back();
        return;
    }
    auto it = std::find(list.begin(), list.end(), o);
    assert(it != list.end() && "object missing from a list it must be in");
    list.erase(it);
}

}

Object::Object(Object* owner)
    : m_owner(owner)
{
    if (m_owner)
        m_owner->m_owned.push_back(this);
}

Object::~Object()
{
    // Set before the children go, so that their detaching skips child_list_changed on this object.
    m_destroying = true;
    detach_from_parent();
    if (m_owner)
        erase_one(m_owner->m_owned, this);
    destroy_children();
    // Reads back() afresh each round, since one deletion may take other owned objects with it.
    while (!m_owned.empty()) {
        Object* o = m_owned.back();
        delete o;
    }
}

void Object::destroy_children()
{
    // Each deletion takes the child off our list, so the loop shrinks.
    while (!m_children.empty())
        delete m_children.back();
}

void Object::detach_from_parent()
{
    if (!m_parent)
        return;
    Object* old = m_parent;
    // Must precede clearing m_parent: host() climbs the parent chain.
    if (TreeHost* h = host())
        h->object_destroyed(this);
    erase_one(old->m_children, this);
    m_parent = nullptr;
    if (!old->m_destroying)
        old->child_list_changed(this);
}

void Object::set_parent(Object* parent)
{
    if (parent == m_parent)
        return;
    assert(parent != this);
    if (const Control* c = as_control(); c && m_parent)
        c->invalidate();
    detach_from_parent();
    m_parent = parent;
    if (m_parent) {
        m_parent->m_children.push_back(this);
        m_parent->child_list_changed(this);
    }
    parent_changed();
}

void Object::bring_to_front()
{
    if (!m_parent || m_parent->m_children.back() == this)
        return;
    auto& siblings = m_parent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    const auto old_index = static_cast<size_t>(it - siblings.begin());
    // Siblings keep their relative order: moving B in A, B, C, D gives A, C, D, B with old_index
    // 1.
    std::rotate(it, it + 1, siblings.end());
    m_parent->child_moved_to_front(this, old_index);
}

Object* Object::clone(Object* owner) const
{
    Object* copy = clone_self(owner);
    if (!copy)
        return nullptr;
    copy->m_name = m_name;
    for (Object* child : m_children) {
        // The same owner gets every descendant's copy; a child whose clone is null is left out
        // with its subtree.
        Object* c = child->clone(owner);
        if (c)
            c->set_parent(copy);
    }
    return copy;
}

TreeHost* Object::host() const
{
    Object* o = const_cast<Object*>(this);
    while (o->m_parent)
        o = o->m_parent;
    return o->as_host();
}

Object* Object::find(std::string_view name) const
{
    for (Object* child : m_children) {
        if (child->m_name == name)
            return child;
        if (Object* found = child->find(name))
            return found;
    }
    return nullptr;
}

}
