/*
 * Turns what each bound wl_output, and its xdg_output where there is a manager, says into one
 * OutputReport apiece. Events write an Output's pending state; a done copies it to current, which
 * choice() combines with the order of _entered and hands to chooseOutput. Done, enter, leave and
 * removal raise flags in _changes, which takeChanges() hands over and clears. Listeners keep raw
 * pointers to the Output, and each Output points back at its Outputs, so neither may move while
 * bound. Nothing here is locked: calls belong on the thread that dispatches these events.
 */
#include "Outputs.h"

#include "Owned.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

namespace platform::wayland {

namespace {
// wl_output.release came with version 3.
struct ReleaseOutput {
    // The version the output was bound at, not the one advertised: the compositor knows the
    // release request only on objects bound at 3 or above.
    std::uint32_t version = 0;
    void operator()(wl_output* output) const
    {
        if (version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output);
        else
            wl_output_destroy(output);
    }
};
} // namespace

// Lives on the heap behind a unique_ptr, so the address given to the listeners stays valid when
// _outputs grows or closes a gap.
struct Outputs::Output {
    Outputs* owner = nullptr;
    std::uint32_t name = 0;
    std::uint32_t version = 0;
    // Its xdg_output goes first.
    OwnedHandle<wl_output*, ReleaseOutput> output;
    OwnedObject<zxdg_output_v1> xdgOutput;
    using State = OutputReport; // its enteredAt unused here
    // What the events say goes to `pending`, and becomes the output's at the
    // done that ends them: a change is seen whole, never a new scale with the
    // old logical size, however the events are split between reads.
    State pending;
    State current;

    void taken()
    {
        // wl_output below version 2 sends no done: each event stands alone.
        if (version < WL_OUTPUT_DONE_SINCE_VERSION)
            current = pending;
    }
    // Reached from wl_output.done and zxdg_output_v1.done alike, so one change may land here
    // twice; takeChanges() still reports it once if both came before the call.
    void done()
    {
        current = pending;
        owner->_changes.outputs = true;
    }
};

// The outputs' events, on the frame-loop thread.
struct OutputListeners {
    using Output = Outputs::Output;

    static void geometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, const char*, const char*, std::int32_t transform)
    {
        auto* o = static_cast<Output*>(data);
        o->pending.transform = transform;
        o->taken();
    }
    static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                     std::int32_t)
    {
        auto* o = static_cast<Output*>(data);
        // A compositor may list modes that are not in use; without this test the last one listed
        // would win.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            o->pending.modeWidth = width;
            o->pending.modeHeight = height;
            o->taken();
        }
    }
    static void done(void* data, wl_output*) { static_cast<Output*>(data)->done(); }
    // Needs no taken(): scale exists from wl_output version 2 on, and so does the done that
    // commits it.
    static void scale(void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->pending.scale = factor; }
    // Bound at version 3 at most: the later events (name, description) never come.
    static constexpr wl_output_listener output{geometry, mode, done, scale, nullptr, nullptr};

    // Empty but present: libwayland aborts when an event arrives for a null listener entry.
    static void logicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
    static void logicalSize(void* data, zxdg_output_v1* xdgOutput, std::int32_t width, std::int32_t height)
    {
        auto* o = static_cast<Output*>(data);
        o->pending.logicalWidth = width;
        o->pending.logicalHeight = height;
        // Version 1 has no done of its own.
        if (zxdg_output_v1_get_version(xdgOutput) < ZXDG_OUTPUT_V1_DONE_SINCE_VERSION)
            o->current = o->pending;
    }
    // Version 3 ends a change with wl_output.done instead.
    static void xdgDone(void* data, zxdg_output_v1*) { static_cast<Output*>(data)->done(); }
    static void name(void*, zxdg_output_v1*, const char*) {}
    static void description(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener xdgOutput{logicalPosition, logicalSize, xdgDone, name, description};
};

Outputs::Outputs() = default;

// Defaulted here because Output is incomplete in the header, where unique_ptr could not delete it.
Outputs::~Outputs() = default;

void Outputs::bind(wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->name = name;
    // Version 2 brings the scale and done, 3 the release.
    o->version = std::min(version, 3u);
    // The deleter gets the same capped version: a global at 4 is bound at 3 and released, one at 2
    // is bound at 2 and destroyed.
    o->output = {static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, o->version)),
                 {o->version}};
    wl_output_add_listener(o->output.get(), &OutputListeners::output, o.get());
    // An output bound before the manager gets its xdg_output later, from bindXdgOutputManager().
    if (_xdgOutputManager)
        listenToXdgOutput(*o);
    _outputs.push_back(std::move(o));
}

void Outputs::bindXdgOutputManager(wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    // The first manager stays; taking another would replace every xdg_output already listened to.
    if (_xdgOutputManager)
        return;
    _xdgOutputManager.reset(static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u))));
    for (auto& o : _outputs)
        listenToXdgOutput(*o);
}

void Outputs::listenToXdgOutput(Output& o)
{
    o.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(_xdgOutputManager.get(), o.output.get()));
    zxdg_output_v1_add_listener(o.xdgOutput.get(), &OutputListeners::xdgOutput, &o);
}

bool Outputs::remove(std::uint32_t name)
{
    const auto gone = std::find_if(_outputs.begin(), _outputs.end(), [&](const auto& o) { return o->name == name; });
    if (gone == _outputs.end())
        return false;
    // Read before the erase destroys the proxy. _entered does not own its pointers, and a stale
    // one could match a later output allocated at the same address.
    wl_output* output = (*gone)->output.get();
    const bool wasEntered = std::find(_entered.begin(), _entered.end(), output) != _entered.end();
    _entered.erase(std::remove(_entered.begin(), _entered.end(), output), _entered.end());
    _outputs.erase(gone);
    _changes.outputs = true;
    // Or-ed, so that an enter or leave not yet reported survives the removal of an output the
    // surface was not on.
    _changes.entered = _changes.entered || wasEntered;
    return true;
}

void Outputs::entered(wl_output* output)
{
    const bool ours =
        std::any_of(_outputs.begin(), _outputs.end(), [&](const auto& o) { return o->output.get() == output; });
    // Keeps _entered free of duplicates and in order of entry; an output left and entered again
    // goes to the end.
    if (ours && std::find(_entered.begin(), _entered.end(), output) == _entered.end()) {
        _entered.push_back(output);
        _changes.entered = true;
    }
}

void Outputs::left(wl_output* output)
{
    const auto at = std::find(_entered.begin(), _entered.end(), output);
    if (at != _entered.end()) {
        _entered.erase(at);
        _changes.entered = true;
    }
}

OutputChoice Outputs::choice() const
{
    std::vector<OutputReport> reports;
    for (const auto& o : _outputs) {
        OutputReport report = o->current;
        const auto at = std::find(_entered.begin(), _entered.end(), o->output.get());
        // With A, B and C bound in that order and B entered before A, the reports are A with 1, B
        // with 0 and C with -1.
        report.enteredAt = at == _entered.end() ? -1 : static_cast<int>(at - _entered.begin());
        reports.push_back(report);
    }
    return chooseOutput(reports);
}

Outputs::Changes Outputs::takeChanges()
{
    return std::exchange(_changes, Changes{});
}

} // namespace platform::wayland
