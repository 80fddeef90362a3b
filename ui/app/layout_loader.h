// Builds a form's control tree from a stored layout (JSON): kinds, names,
// properties, children, and handler names bound to the form's methods.
// Anything it cannot read is a LayoutError naming the file, the control and
// the property.
#pragma once

#include "ui/app/form.h"
#include "ui/paint/bitmap.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ui {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LayoutBindings {
    // The handler bound to a name in the layout; empty when unknown.
    std::function<NotifyEvent(std::string_view)> notify;
    std::function<MouseEvent(std::string_view)> mouse;
    // The picture of that name; throws or returns an empty bitmap when unknown.
    std::function<Bitmap(std::string_view)> picture;
    // Layout-level settings the program reads (e.g. the maker's address).
    std::function<void(std::string_view key, std::string_view value)> setting;
};

// Loads `json` (the text of the file called `file` in messages) into `form`:
// the form's own properties and its children, owned by the form.
void load_layout(Form& form, std::string_view json, const std::string& file, const LayoutBindings&);

// The control called `name` in the form's tree, of kind T; a LayoutError
// when it is missing or of another kind.
template<class T>
T& require(Form& form, std::string_view name)
{
    Object* o = form.find(name);
    T* t = dynamic_cast<T*>(o);
    if (!t)
        throw LayoutError("layout of " + form.name() + ": " + std::string(name) + (o ? " is of another kind" : " is missing"));
    return *t;
}

}
