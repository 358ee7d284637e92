// Reads a window property as the list of longs Xlib hands back for format 32.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

// Reads at most the first 64 items. The result is nothing when the request fails, the property is
// absent (type None) or its format is not 32, while a property that exists with no items gives an
// empty list.
inline std::optional<std::vector<long>> readLongProperty(Display* display, Window window, const std::string& name)
{
    const Atom atom = XInternAtom(display, name.c_str(), False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::vector<long>> values;
    if (type != None && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.emplace(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}
