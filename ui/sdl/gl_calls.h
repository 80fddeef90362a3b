// What the two GL users here share (gl_view, gl_frames): GL is reached
// through SDL's loader rather than linked, so the program maps no GL library
// until its first GL window, and each call goes through a pointer.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_opengl_glext.h>

#include <cstdlib>

namespace ui::sdl {

// Mesa's software rasteriser reads this when GL is first loaded and spreads
// a frame over one thread per core; for one 384x567 layer the hand-offs cost
// more than they save (about 5 ms of CPU a frame against 2 ms on one
// thread). A value the user set stays.
inline void prefer_one_rasteriser_thread() { SDL_setenv("LP_NUM_THREADS", "1", 0); }

// The framebuffer calls: GL 3.0 or ARB_framebuffer_object, which the legacy
// headers do not declare.
#define SKL_GL_FRAMEBUFFER_CALLS(Y) \
    Y(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) \
    Y(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    Y(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    Y(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D) \
    Y(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
    Y(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)

// Declares a pointer for a GL 1.1 call, and one for each framebuffer call.
#define SKL_GL_DECLARE_CORE(name) decltype(&::name) name = nullptr;
#define SKL_GL_DECLARE_EXT(type, name) type name = nullptr;

// With a context current; false when the driver lacks `name`.
template<class F>
bool load_gl_call(F& f, const char* name)
{
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// With a context current, given its GL_VERSION: whether it has the
// framebuffer calls.
inline bool has_framebuffers(const char* version)
{
    return (version && std::atoi(version) >= 3) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
}

}
