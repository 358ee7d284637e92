// swapmeter_bare_loop: the least a frame can cost with this renderer, to set
// swapmeter's frame time against. The same visual (double-buffered RGBA8,
// depth 24) and a window covering the screen as swapmeter's; each frame only
// clears, finishes and swaps. Prints the GL renderer and version, then runs
// until SIGTERM or SIGINT.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// The visual the program's window asks for, written out again on purpose: the
// reference loop must not share code with what it measures.
GLXFBConfig chooseConfig(Display* display, int screen)
{
    const int attributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
        GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 8,
        GLX_GREEN_SIZE, 8,
        GLX_BLUE_SIZE, 8,
        GLX_ALPHA_SIZE, 8,
        GLX_DEPTH_SIZE, 24,
        None,
    };
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    GLXFBConfig chosen = count > 0 ? configs[0] : nullptr;
    if (configs)
        XFree(configs);
    return chosen;
}

Bool isMapNotifyFor(Display*, XEvent* event, XPointer window)
{
    return event->type == MapNotify && event->xmap.window == reinterpret_cast<Window>(window);
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "swapmeter_bare_loop: cannot open the X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    GLXFBConfig config = chooseConfig(display, screen);
    XVisualInfo* visual = config ? glXGetVisualFromFBConfig(display, config) : nullptr;
    if (!visual) {
        std::fprintf(stderr, "swapmeter_bare_loop: no double-buffered RGBA8 visual with a depth buffer\n");
        return 1;
    }

    const Window root = RootWindow(display, screen);
    const auto width = static_cast<unsigned int>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned int>(DisplayHeight(display, screen));
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask,
                                        &attributes);
    XFree(visual);
    XStoreName(display, window, "swapmeter_bare_loop");
    XMapWindow(display, window);
    XEvent event;
    XIfEvent(display, &event, isMapNotifyFor, reinterpret_cast<XPointer>(window));

    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!context || !glXMakeContextCurrent(display, window, window, context)) {
        std::fprintf(stderr, "swapmeter_bare_loop: cannot make an OpenGL context current\n");
        return 1;
    }
    std::printf("renderer: %s\nversion: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::fflush(stdout);

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    while (!stopRequested) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        glXSwapBuffers(display, window);
    }

    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
