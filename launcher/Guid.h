#pragma once

#include <string>

namespace Game {

/// Random identifiers: version-4 UUIDs from the cryptographic random generator. Thread-safe.
class Guid {
public:
    /// A new random UUID in its 36-character hyphenated lowercase form
    /// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a, b). Throws `std::runtime_error` when
    /// the random generator cannot deliver.
    static std::string NewGuid();
};

} // namespace Game
