// What a window shows: the form's client area, or a 3D view's white with
// its layer on it. The painting of the controls themselves is in paint/.
#include "ui/app/form.h"

#include "ui/paint/paint.h"
#include "ui/paint/style.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Form::render(cairo_t* cr) const
{
    const Control* cover = last_covering_picture(*this);
    if (cover) {
        const auto at = std::find(children().begin(), children().end(), cover);
        paint_frame_children(cr, *this, size_t(at - children().begin()));
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width(), height());
    if (m_fill) {
        cairo_set_source_rgba(cr, color_r(*m_fill), color_g(*m_fill), color_b(*m_fill), color_a(*m_fill));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    paint_frame_children(cr, *this);
}

bool Layer3D::opaque() const
{
    return style::look_is_opaque(m_style_lookup);
}

void Layer3D::render(cairo_t* cr) const
{
    if (const Control* cover = last_covering_picture(*this)) {
        const auto at = std::find(children().begin(), children().end(), cover);
        paint_frame_children(cr, *this, size_t(at - children().begin()));
        return;
    }
    style::paint_look(cr, m_style_lookup, width(), height());
    paint_frame_children(cr, *this);
}

void Form3D::render(cairo_t* cr) const
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width(), height());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_restore(cr);
    if (!m_layer || !m_layer->visible() || m_layer->opacity() <= 0)
        return;
    // The layer's picture lands on whole device pixels and ends at its
    // edges, like a window's client area: as the window shows its image.
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 = std::round(m.x0 + m.xx * m_layer->x());
    m.y0 = std::round(m.y0 + m.yy * m_layer->y());
    cairo_set_matrix(cr, &m);
    const double w = std::ceil(std::trunc(m_layer->width()) * m.xx) / m.xx;
    const double h = std::ceil(std::trunc(m_layer->height()) * m.yy) / m.yy;
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    const bool group = m_layer->opacity() < 1;
    if (group)
        cairo_push_group(cr);
    m_layer->render(cr);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, m_layer->opacity());
    }
    cairo_restore(cr);
}

}
