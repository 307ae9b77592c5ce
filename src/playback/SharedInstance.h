#pragma once

#include <memory>

namespace sondrel {

// The process-wide instance of a class, made on first use; tests drop it to start clean.
// The class befriends SharedInstance<T> when its constructor is not public.
template <typename T>
struct SharedInstance {
    static T& get()
    {
        auto& held = slot();
        if (!held)
            held.reset(new T());
        return *held;
    }
    static bool exists() { return slot() != nullptr; }
    static void reset() { slot().reset(); }

private:
    static std::unique_ptr<T>& slot()
    {
        static std::unique_ptr<T> held;
        return held;
    }
};

}  // namespace sondrel
