#pragma once
// What an engine action throws, for tests that check the refusal rather than the result.

#include "Moteur.h"

#include <functional>
#include <optional>

namespace miravel::test {

// The engine error `action` throws, nothing when it throws none.
inline std::optional<ErreurMoteur> attraper(const std::function<void()>& action) {
    try {
        action();
    } catch (const ErreurMoteur& e) {
        return e;
    }
    return std::nullopt;
}

// The nature of the engine error `action` throws, nothing when it throws none.
inline std::optional<ErreurMoteur::Nature> nature(const std::function<void()>& action) {
    const auto e = attraper(action);
    return e ? std::optional(e->nature()) : std::nullopt;
}

} // namespace miravel::test
