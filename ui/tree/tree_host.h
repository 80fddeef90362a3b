// What a control tree tells whatever shows it, and what it asks of it: a
// window takes the damage and the paint-order changes, forgets a removed
// control, moves the focus off a hidden one and defers re-alignment inside
// its update bracket. The tree knows the host by this alone, so that it
// never reaches up into the layer that holds windows.
#pragma once

#include "ui/tree/geometry.h"

#include <cstddef>
#include <cstdint>

namespace ui {

class Control;
class Object;
class Timer;
class FloatAnimation;

class TreeHost {
public:
    // This area of the client changed its picture.
    virtual void add_damage(const RectF& client_area) = 0;
    // Children of `parent` changed their paint order: `moved` went to the
    // front from `old_index`.
    virtual void note_reorder(const Control& parent, Object* moved, size_t old_index) = 0;
    // `o` is leaving the tree: nothing may keep pointing into it.
    virtual void object_destroyed(Object* o) = 0;
    // A control turned invisible: the focus does not stay inside it.
    virtual void control_hidden(Control*) = 0;
    // Inside the update bracket re-alignment waits for its end.
    virtual bool updating() const = 0;
    virtual void request_realign(Control*) = 0;
    // Whether the focused control shows that it has the focus.
    virtual bool focus_cue_shown() const = 0;

protected:
    ~TreeHost() = default;
};

// The clock that timers and animations run on: the application's event
// loop, while one exists.
class TimerHost {
public:
    static TimerHost* current();
    virtual uint64_t now_us() = 0;
    virtual void timer_enabled(Timer*) = 0;
    virtual void timer_disabled(Timer*) = 0;
    virtual void animation_started(FloatAnimation*) = 0;
    virtual void animation_stopped(FloatAnimation*) = 0;

protected:
    TimerHost();
    ~TimerHost();
};

}
