#pragma once

/// Whether the TapTap store app is on the device, asked before the launcher sends the player to a
/// new client package's page. Main thread only.
class TapTapHelper {
public:
    TapTapHelper() = delete;

    /// On Android: asks the current activity's package manager for "com.taptap" (flags 0); true when
    /// it answers, false when the query throws (not installed), when it answers null, or when the
    /// player has no activity yet. A failure to reach the package manager itself is thrown
    /// (`platform::android::JavaException`). Elsewhere false: there is no store app to ask.
    static bool TapTapInstalled();
};
