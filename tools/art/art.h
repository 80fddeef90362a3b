// The picture generators. Each returns a new ARGB32 image surface.
#pragma once

#include <cairo.h>

namespace art {

enum class GroundPhase { A, B };
enum class WingPose { Raised, Folded };

cairo_surface_t* make_background();
cairo_surface_t* make_ground(GroundPhase);

// Frame A (raised wing) is 133 x 110; frame B (folded) is 133 x 98.
cairo_surface_t* make_monkey(WingPose);
// Frame A scaled by 75/133 into a transparent 75 x 75 square.
cairo_surface_t* make_monkey_square();
// Frame A fitted and centred in a transparent square, for desktop icons.
cairo_surface_t* make_icon(int size);

}
