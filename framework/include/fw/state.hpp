#pragma once
// Managed state: one value per type, registered before the application runs and found by type from
// any thread that holds the application handle.
#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include <fmt/format.h>

#include "fw/fatal.hpp"
#include "fw/type_name.hpp"

namespace fw {

class StateMap {
public:
    // Adds the value under its type; a second value of the same type is a fatal error.
    template <typename T>
    void register_state(T value) {
        emplace_state<T>(std::move(value));
    }

    // The same, constructing the value in place (for types that cannot move, such as atomics).
    template <typename T, typename... Args>
    void emplace_state(Args&&... args) {
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        std::lock_guard lock(mutex_);
        if (!values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second) {
            fatal(fmt::format("state for type '{}' is already being managed", type_name<T>()));
        }
    }

    // The value of type T, or nullptr when none was registered.
    template <typename T>
    T* lookup_state() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // The value of type T; a fatal error naming the type when none was registered.
    template <typename T>
    T& require_state() const {
        if (T* value = lookup_state<T>()) return *value;
        fatal(fmt::format("state not managed for type '{}'", type_name<T>()));
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace fw
