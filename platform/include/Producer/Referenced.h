// Counted base and handle for the window and input layer's objects.
// Objects are created with new and destroyed when their last handle goes;
// the count is atomic because a handle may be taken on the keyboard thread.
#pragma once

#include <atomic>
#include <utility>

namespace Producer {

class Referenced {
public:
    Referenced() = default;
    Referenced(const Referenced&) = delete;
    Referenced& operator=(const Referenced&) = delete;

    void ref() const { _refCount.fetch_add(1, std::memory_order_relaxed); }

    void unref() const
    {
        // acq_rel so the destroying thread sees every write made through other handles.
        if (_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int referenceCount() const { return _refCount.load(std::memory_order_relaxed); }

protected:
    virtual ~Referenced() = default;

private:
    mutable std::atomic<int> _refCount{0};
};

template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    ref_ptr(T* ptr) : _ptr(ptr) { if (_ptr) _ptr->ref(); }
    ref_ptr(const ref_ptr& other) : ref_ptr(other._ptr) {}
    ref_ptr(ref_ptr&& other) noexcept : _ptr(std::exchange(other._ptr, nullptr)) {}
    ~ref_ptr() { if (_ptr) _ptr->unref(); }

    ref_ptr& operator=(ref_ptr other) noexcept
    {
        std::swap(_ptr, other._ptr);
        return *this;
    }

    T* get() const { return _ptr; }
    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }

private:
    T* _ptr = nullptr;
};

} // namespace Producer
