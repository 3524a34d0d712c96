#pragma once

#include <string>
#include <vector>

/// The SDK adapters' load-time registrations: each adapter has a function that records its
/// implementation types in the game manager's registry (`GameMgr::Register`). They run from here, once
/// per process, before the first scene object wakes, in the fixed order of `Shell()`: analytics and
/// crash reporting first, then the publisher adapter, then the miscellaneous platform adapters.
class SdkRegistrations {
public:
    struct Registration {
        /// The registration function's name as it appears in logs ("Bugly_Register.Main").
        std::string Name;
        void (*Register)();
    };

    /// The shell's adapters, in the order they register.
    static const std::vector<Registration>& Shell();
    /// Runs `table` in order; a second call in the same process does nothing and returns false.
    static bool RunOnce(const std::vector<Registration>& table = Shell());
    /// Allows another run (tests).
    static void ResetClassState();
};
