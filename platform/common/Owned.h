// Owning handles for the window systems' objects: each object is freed when
// its holder goes, so a failure at any step frees what the steps before made,
// in the reverse order of the members that hold them.
#pragma once

#include <memory>
#include <utility>

namespace platform {

// The deleter that frees an object with the C library's function `Free`.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* object) const
    {
        Free(object);
    }
};

// An object a C library hands out by pointer and frees with `Free` alone.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// A handle that is no pointer to its object (an X resource id, EGL's void
// pointers), or that is freed with what it belongs to (its display): `Free`
// is called with the handle, which is none when it is `Handle{}`.
template <class Handle, class Free>
class OwnedHandle {
public:
    OwnedHandle() = default;
    OwnedHandle(Handle handle, Free free) : _handle(handle), _free(std::move(free)) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept
        : _handle(std::exchange(other._handle, Handle{})), _free(std::move(other._free))
    {
    }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            _handle = std::exchange(other._handle, Handle{});
            _free = std::move(other._free);
        }
        return *this;
    }

    Handle get() const { return _handle; }
    explicit operator bool() const { return _handle != Handle{}; }
    // Frees the object now.
    void reset()
    {
        if (_handle != Handle{})
            _free(std::exchange(_handle, Handle{}));
    }
    // Lets the object go unfreed (another party freed it) and returns it.
    Handle release() { return std::exchange(_handle, Handle{}); }

private:
    Handle _handle{};
    Free _free{};
};

} // namespace platform
