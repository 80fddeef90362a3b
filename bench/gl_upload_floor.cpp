// The light GL floor of a window that shows a changing picture through GL,
// as every window does on Wayland, where SDL has no software framebuffer:
// every 33 ms it fills a 384x567 frame in memory with one colour (a new one
// every frame), uploads it whole into a texture and blits it to the window,
// flipped in Y from a framebuffer object, and swaps; no depth buffer, no
// vsync, one rasteriser thread. It does nothing else; it ends when its window
// is closed.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;
constexpr Uint64 kFrameMs = 33;

struct Gl {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
    bool load()
    {
        gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        framebuffer_texture = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        blit_framebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        return gen_framebuffers && bind_framebuffer && framebuffer_texture && blit_framebuffer;
    }
};

void present(SDL_Window* window, const Gl& gl, std::vector<uint32_t>& frame, Uint64 n)
{
    std::fill(frame.begin(), frame.end(), 0xff000000u | uint32_t(n * 0x030507u & 0xffffffu));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    gl.blit_framebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
}

bool handle(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        return false;
    return !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

int fail(const char* what)
{
    std::fprintf(stderr, "skl_gl_upload_floor: %s: %s\n", what, SDL_GetError());
    SDL_Quit();
    return 1;
}

}

int main(int, char**)
{
    setenv("LP_NUM_THREADS", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail("no video");
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("skl_gl_upload_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
        kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window)
        return fail("no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    Gl gl {};
    if (!context || !gl.load())
        return fail("no GL with framebuffer objects");
    SDL_GL_SetSwapInterval(0);

    std::vector<uint32_t> frame(size_t(kWidth) * size_t(kHeight));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GLuint fbo = 0;
    gl.gen_framebuffers(1, &fbo);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl.framebuffer_texture(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    Uint64 n = 1;
    Uint64 due = SDL_GetTicks64();
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= due) {
            present(window, gl, frame, n++);
            // The next deadline stays on the grid; a stall skips, never bursts.
            due += kFrameMs;
            if (due <= now)
                due += ((now - due) / kFrameMs + 1) * kFrameMs;
            continue;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(due - now))) {
            running = handle(e);
            while (running && SDL_PollEvent(&e))
                running = handle(e);
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
