// A test's own X connection: finds windows, sends keys through XTEST and reads
// back what the screen shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row from the top

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Writes a binary PPM, which ImageMagick turns into a PNG.
    void savePpm(const std::string& path) const;
    // Reads a binary PPM with 8-bit channels, as ImageMagick writes them; nothing if it is not one.
    static std::optional<Image> readPpm(const std::string& path);
};

// Where a window is on the screen, whatever frame a window manager put around
// it, as xwininfo's absolute upper-left corner, width and height.
struct Rectangle {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

inline bool operator==(const Rectangle& a, const Rectangle& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// As X geometry is written: 1024x768+0+0.
inline std::ostream& operator<<(std::ostream& out, const Rectangle& r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

class XClient {
public:
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return _display; }

    // The top-level client window named `name` (WM_NAME), looked for until the deadline; 0 if none.
    unsigned long waitForWindow(const std::string& name, std::chrono::milliseconds timeout);

    void pressKey(unsigned long keysym);
    void releaseKey(unsigned long keysym);
    // Press and release; with shift, Shift_L is held around it.
    void tapKey(unsigned long keysym, bool shift = false);
    // Press and release with `modifiers` held around it, pressed in their
    // order and released in the reverse one.
    void tapKeyHolding(unsigned long keysym, const std::vector<unsigned long>& modifiers);
    // Moves the pointer: with no window manager, keys go to the window under it.
    void movePointer(int x, int y);
    // Gives the window the keyboard focus, as a click would under a window manager.
    void focus(unsigned long window);
    // Waits until the server has handled every request sent so far.
    void sync();

    // The window's rectangle; nothing once it is gone.
    std::optional<Rectangle> rectangle(unsigned long window);
    // The window's rectangle once it is `wanted`, or as it is at the deadline.
    std::optional<Rectangle> waitForRectangle(unsigned long window, const Rectangle& wanted,
                                              std::chrono::milliseconds timeout);

    Image screenshot();
    // Part of the screen.
    Image screenshot(const Rectangle& area);

private:
    Display* _display = nullptr;
};

} // namespace testsupport
