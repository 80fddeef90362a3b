// Windows of the SDL backend.
//
// Supports:
// - hidden creation at the designed client size, fixed or sizeable frame,
//   the system's placement on the first showing and the same place after
// - show (map, raise, activate), hide, caption, client size
// - the frame the window system reports (SDL_GetWindowBordersSize)
// - device pixels per logical pixel
// - disabling: the event pump drops the mouse events of a disabled window
#include "ui/sdl/sdl_window.h"

#include <SDL.h>

#include <stdexcept>

namespace ui::sdl {

namespace {

constexpr const char* kWindowKey = "skitterlark.window";

}

SdlWindow::SdlWindow(const WindowOptions& options)
    : SdlWindow(options, Creation::Now)
{
}

SdlWindow::SdlWindow(const WindowOptions& options, Creation creation)
    : m_options(options)
    , m_width(options.client_width)
    , m_height(options.client_height)
{
    if (creation == Creation::Now && !create_sdl_window(0))
        throw std::runtime_error(std::string("SDL could not create a window: ") + SDL_GetError());
}

SdlWindow::~SdlWindow()
{
    destroy_sdl_window();
    if (m_composed)
        cairo_surface_destroy(m_composed);
}

bool SdlWindow::create_sdl_window(uint32_t extra_flags)
{
    Uint32 flags = SDL_WINDOW_HIDDEN | extra_flags;
    if (m_options.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    m_window = SDL_CreateWindow(m_options.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        m_width, m_height, flags);
    if (!m_window)
        return false;
    SDL_SetWindowData(m_window, kWindowKey, this);
    m_surface_filled = false;
    return true;
}

void SdlWindow::destroy_sdl_window()
{
    if (!m_window)
        return;
    SDL_SetWindowData(m_window, kWindowKey, nullptr);
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

bool SdlWindow::ensure_window() { return m_window != nullptr; }

SdlWindow* SdlWindow::from_id(uint32_t id)
{
    SDL_Window* w = SDL_GetWindowFromID(id);
    return w ? static_cast<SdlWindow*>(SDL_GetWindowData(w, kWindowKey)) : nullptr;
}

void SdlWindow::set_caption(const std::string& caption)
{
    if (caption == m_options.caption)
        return;
    m_options.caption = caption;
    if (m_window)
        SDL_SetWindowTitle(m_window, caption.c_str());
}

void SdlWindow::set_client_size(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_window)
        SDL_SetWindowSize(m_window, width, height);
}

void SdlWindow::show()
{
    if (!ensure_window())
        return;
    // Some window managers place a re-mapped window afresh; asking for the
    // old place keeps it where the user left it.
    if (!m_visible && m_hidden_at)
        SDL_SetWindowPosition(m_window, m_hidden_at->first, m_hidden_at->second);
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    m_visible = true;
    m_shown_once = true;
}

void SdlWindow::hide()
{
    if (!m_window || !m_visible)
        return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    m_hidden_at = std::pair { x, y };
    SDL_HideWindow(m_window);
    m_visible = false;
}

Margins SdlWindow::frame_extents()
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (!m_window || SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0)
        return {};
    return { float(left), float(top), float(right), float(bottom) };
}

float SdlWindow::pixel_ratio()
{
    if (!m_window)
        return 1.0f;
    int w = 0;
    int h = 0;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    SDL_GetWindowSizeInPixels(m_window, &pw, &ph);
    return (w > 0 && pw > 0) ? float(pw) / float(w) : 1.0f;
}

void SdlWindow::size_changed(int width, int height)
{
    m_width = width;
    m_height = height;
    // SDL makes a new surface of the new size; its content is undefined.
    m_surface_filled = false;
}

void SdlWindow::exposed()
{
    if (m_window && m_surface_filled)
        SDL_UpdateWindowSurface(m_window);
}

}
