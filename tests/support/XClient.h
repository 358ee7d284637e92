// A test's own X connection: finds windows, sends keys through XTEST and reads
// back what the screen shows.
#pragma once

#include <chrono>
#include <cstdint>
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
};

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
    // Waits until the server has handled every request sent so far.
    void sync();

    Image screenshot();

private:
    Display* _display = nullptr;
};

} // namespace testsupport
