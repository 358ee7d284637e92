/*
 * Drives and observes an X display over one Xlib connection, for tests that play the user. Waits
 * poll the server every 20 ms until the state holds or a steady-clock deadline passes; keys go out
 * as XTEST events, and pictures come back as 0xRRGGBB pixels whatever the screen's depth. The
 * constructor installs an error handler before it connects, since a window can vanish between two
 * requests: lookups then give 0 or nothing instead of ending the test.
 */
#include "XClient.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {
// Depth-first, the window itself before its children; the first match ends the search. `depth`
// counts the levels still to go below `window`, so 0 looks at this one only. A window that
// vanishes meanwhile yields no name and no children.
unsigned long findNamed(Display* display, Window window, const std::string& name, int depth)
{
    // Its bytes whatever their encoding: a UTF8_STRING name (enlightenment's
    // own windows) is one XFetchName does not return.
    XTextProperty windowName{};
    if (XGetWMName(display, window, &windowName) && windowName.value) {
        const bool match = windowName.format == 8 &&
                           name == std::string(reinterpret_cast<const char*>(windowName.value), windowName.nitems);
        XFree(windowName.value);
        if (match)
            return window;
    }
    if (depth == 0)
        return 0;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findNamed(display, children[i], name, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

// One colour channel of a TrueColor visual, by its mask.
struct Channel {
    // The lowest set bit gives the shift and the run of ones above it the width: mask 0xF800 gives
    // shift 11 and 5 bits. An empty mask ends both loops at once and leaves 0 bits.
    explicit Channel(unsigned long mask) : mask(mask)
    {
        for (unsigned long m = mask; m && !(m & 1); m >>= 1)
            ++shift;
        for (unsigned long m = mask >> shift; m & 1; m >>= 1)
            ++bits;
    }
    std::uint32_t eightBits(unsigned long pixel) const
    {
        const unsigned long value = (pixel & mask) >> shift;
        // Wide channels drop their low bits: at 10 bits, 1023 >> 2 is 255.
        if (bits >= 8)
            return static_cast<std::uint32_t>(value >> (bits - 8));
        // Narrow channels are scaled with rounding, so full stays full: at 5 bits top is 31, 31
        // gives (7905 + 15) / 31 = 255 and 16 gives (4080 + 15) / 31 = 132. With 0 bits top is 0,
        // hence the test before the division.
        const unsigned long top = (1ul << bits) - 1;
        return bits == 0 ? 0 : static_cast<std::uint32_t>((value * 255 + top / 2) / top);
    }
    unsigned long mask;
    int shift = 0;
    int bits = 0;
};

// Xlib's default handler would end the process on an error such as BadWindow. A lost connection
// does not come here: it goes to Xlib's separate I/O error handler.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0; // windows come and go while the tests look at them
}
} // namespace

void Image::savePpm(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (std::uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

std::optional<Image> Image::readPpm(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Image image;
    if (!(file >> magic >> image.width >> image.height >> maximum) || magic != "P6" || maximum != 255 ||
        image.width <= 0 || image.height <= 0)
        return std::nullopt;
    file.get(); // the one whitespace before the pixels
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    // Fewer pixel bytes than width x height x 3 give nothing; bytes beyond them are left unread.
    if (!file.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())))
        return std::nullopt;
    image.pixels.reserve(rgb.size() / 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        image.pixels.push_back((std::uint32_t(rgb[i]) << 16) | (std::uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]);
    return image;
}

XClient::XClient(const std::string& displayName)
{
    XSetErrorHandler(ignoreErrors);
    _display = XOpenDisplay(displayName.c_str());
    if (!_display)
        throw std::runtime_error("cannot open test display " + displayName);
}

XClient::~XClient()
{
    if (_display)
        XCloseDisplay(_display);
}

unsigned long XClient::waitForWindow(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Depth 3: a reparenting window manager puts the client one level down,
        // icewm two.
        if (unsigned long window = findNamed(_display, DefaultRootWindow(_display), name, 3))
            return window;
        // Checked after the search, so a zero timeout still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void XClient::pressKey(unsigned long keysym)
{
    // The last argument is a delay in milliseconds; CurrentTime is 0, so there is none.
    XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, keysym), True, CurrentTime);
    XFlush(_display);
}

void XClient::releaseKey(unsigned long keysym)
{
    XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, keysym), False, CurrentTime);
    XFlush(_display);
}

// A keycode stands for a key, not for its shifted symbol, so a capital needs `shift`.
void XClient::tapKey(unsigned long keysym, bool shift)
{
    if (shift)
        pressKey(XK_Shift_L);
    pressKey(keysym);
    releaseKey(keysym);
    if (shift)
        releaseKey(XK_Shift_L);
    sync();
}

void XClient::tapKeyHolding(unsigned long keysym, const std::vector<unsigned long>& modifiers)
{
    for (unsigned long modifier : modifiers)
        pressKey(modifier);
    pressKey(keysym);
    releaseKey(keysym);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        releaseKey(*modifier);
    sync();
}

void XClient::movePointer(int x, int y)
{
    XWarpPointer(_display, None, DefaultRootWindow(_display), 0, 0, 0, 0, x, y);
    sync();
}

void XClient::focus(unsigned long window)
{
    // A window that is not viewable makes this an X error, which the handler swallows; the focus
    // then stays where it was.
    XSetInputFocus(_display, window, RevertToPointerRoot, CurrentTime);
    sync();
}

void XClient::sync()
{
    XSync(_display, False);
}

std::optional<Rectangle> XClient::rectangle(unsigned long window)
{
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    // attributes.x and y are relative to the parent, which may be a frame, so the window's own
    // corner is translated to the root instead.
    if (!XGetWindowAttributes(_display, window, &attributes) ||
        !XTranslateCoordinates(_display, window, DefaultRootWindow(_display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Rectangle{x, y, attributes.width, attributes.height};
}

std::optional<Rectangle> XClient::waitForRectangle(unsigned long window, const Rectangle& wanted,
                                                   std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Rectangle> seen = rectangle(window);
    while (seen && !(*seen == wanted) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = rectangle(window);
    }
    return seen;
}

Image XClient::screenshot()
{
    XWindowAttributes attributes;
    // Asked anew each time, because the root's size changes with the screen's.
    XGetWindowAttributes(_display, DefaultRootWindow(_display), &attributes);
    return screenshot({0, 0, attributes.width, attributes.height});
}

Image XClient::screenshot(const Rectangle& area)
{
    XImage* image = XGetImage(_display, DefaultRootWindow(_display), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    // An area reaching outside the screen makes XGetImage fail; the caller then gets a 0 x 0 image
    // without pixels, on which at() must not be called.
    Image result;
    if (!image)
        return result;
    // The screen's own channels (5-6-5 at depth 16, 10-10-10 at 30) as 8 bits each.
    const Visual* visual = DefaultVisual(_display, DefaultScreen(_display));
    const Channel channels[] = {Channel(visual->red_mask), Channel(visual->green_mask), Channel(visual->blue_mask)};
    result.width = image->width;
    result.height = image->height;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint32_t rgb = 0;
            // Red goes in first and is shifted up twice: the 5-6-5 pixel 0xF800 becomes 0xFF,
            // 0xFF00, then 0xFF0000.
            for (const Channel& channel : channels)
                rgb = rgb << 8 | channel.eightBits(pixel);
            result.pixels[static_cast<std::size_t>(y) * result.width + x] = rgb;
        }
    XDestroyImage(image);
    return result;
}

} // namespace testsupport
