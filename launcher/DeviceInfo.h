#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Game {

/// Device identifiers for logging, statistics and SDK logins. Main thread (the Android queries call
/// into the Java side). A "null" answer is an empty optional, distinct from the empty string.
class DeviceInfo {
public:
    /// Where the engine's device facts come from. An empty function keeps the default: on Android the
    /// simulated device's `deviceUniqueIdentifier` and `deviceModel`; elsewhere an identifier derived
    /// from the host's machine id and the host's system and machine name.
    struct EngineSource {
        std::function<std::string()> deviceUniqueIdentifier;
        std::function<std::string()> deviceModel;
    };

    /// Does nothing; kept because the downloaded code calls it.
    static void Initialize();
    /// The engine's unique device identifier, read on first use and kept for the process (an empty
    /// answer too).
    static std::string DeviceId();
    /// The engine's device model, read on every call.
    static std::string DeviceModel();
    /// "ios" on iOS players, "android" on Android players, "dev" everywhere else.
    static std::string SystemType();
    /// The empty string on iOS players, no value elsewhere.
    static std::optional<std::string> IDFA();
    /// Android only, from "com.sunmote.util.AndroidHelper"; no value on other platforms or when the
    /// helper answers null. A missing or failing helper gives the empty string and an error line (the
    /// exception's message, a line break, its stack trace); these never throw.
    static std::optional<std::string> IMEI();
    static std::optional<std::string> OAID();
    static std::optional<std::string> AndroidID();
    /// Always "Authorized".
    static std::string ATTrackingManagerAuthorizationStatus();

    /// Replaces where the engine's device facts come from (front ends, tests); forgets the cached id.
    static void SetEngineSource(EngineSource source);
    /// Back to the state at class initialisation: no cached id, the default source (tests).
    static void ResetClassState();
};

} // namespace Game
