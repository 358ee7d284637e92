// The compositor's outputs, every one bound as it comes and dropped when it
// goes: their scale and their size in logical units (xdg_output's where the
// compositor offers it, else the current mode over the scale), and which of
// them the window's surface is on. The window draws at their scale, and takes
// their size when the compositor leaves the size to it.
#pragma once

#include "OwnedObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct wl_output;
struct wl_registry;

namespace platform::wayland {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// An output's size in logical units from its current mode, its wl_output
// scale and transform (90 or 270 degrees swap the sides). Pure, for the tests.
LogicalSize logicalSizeFromMode(int modeWidth, int modeHeight, int scale, int transform);

class Outputs {
public:
    Outputs();
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // The registry's global `name`, a wl_output of `version`.
    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // xdg-output's manager, which the outputs bound before and after it use.
    void bindXdgOutputManager(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // The global `name` is gone; false when it was none of the outputs.
    bool remove(std::uint32_t name);

    // wl_surface.enter and .leave of the window's surface.
    void entered(wl_output* output);
    void left(wl_output* output);

    // The largest scale of the outputs the surface is on; before it is on
    // any, of all of them, so that the first frame is not drawn blurred.
    int scale() const;
    // The logical size of the first output the surface is on, else of the
    // first bound; nothing while no output has said its size.
    std::optional<LogicalSize> logicalSize() const;
    // What may have changed since the last call: the outputs the surface is
    // on, or what the outputs say of themselves (scale, size).
    struct Changes {
        bool entered = false;
        bool outputs = false;
    };
    Changes takeChanges();

private:
    friend struct OutputListeners;
    struct Output;
    void listenToXdgOutput(Output& output);
    static std::optional<LogicalSize> sizeOf(const Output& output);

    // Freed in the reverse order of these members: the outputs, then the manager.
    OwnedObject<zxdg_output_manager_v1> _xdgOutputManager;
    std::vector<std::unique_ptr<Output>> _outputs;
    std::vector<wl_output*> _entered;
    Changes _changes;
};

} // namespace platform::wayland
