#pragma once

#include "engine/Result.h"
#include "platform/android/JavaObject.h"
#include "platform/android/JavaValue.h"
#include "platform/android/SimulatedDevice.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::android {

/// A toast as the device showed it.
struct ShownToast {
    std::string text;
    /// Android's duration code: 0 short, 1 long.
    std::int32_t duration = 0;
};

/// The Java side of a simulated Android run: it stands in for the virtual machine behind `JavaClass`
/// and `JavaObject`. It answers for the helper classes the device script lists (a class or member it
/// does not list is missing, so every fallback of a caller can be exercised), and provides the few
/// framework classes the shell calls itself: the player's current activity with "runOnUiThread" and
/// "getPackageManager", the package manager's "getPackageInfo" (throws
/// "android.content.pm.PackageManager$NameNotFoundException" for a package not installed), and
/// "android.widget.Toast" with "makeText" (only on the UI thread, as on a device) and "show".
///
/// Class-wide, created on first use. Without `Configure` or `Install`, the first use reads the file
/// named by the environment variable GAMESHELL_SIMULATED_DEVICE, or installs a bare device (an
/// activity, nothing installed, no helper classes). Thread-safe: calls come from the main thread and
/// from the UI thread (`UiThread`), the one other thread of the system.
class JavaBridge {
public:
    static constexpr std::string_view kDeviceFileVariable = "GAMESHELL_SIMULATED_DEVICE";
    static constexpr std::string_view kUnityPlayerClass = "com.unity3d.player.UnityPlayer";
    static constexpr std::string_view kActivityClass = "com.unity3d.player.UnityPlayerActivity";
    static constexpr std::string_view kPackageManagerClass = "android.app.ApplicationPackageManager";
    static constexpr std::string_view kPackageInfoClass = "android.content.pm.PackageInfo";
    static constexpr std::string_view kToastClass = "android.widget.Toast";

    /// Installs the device described by `deviceFile` (the program's option), or when that is empty by
    /// the file the environment variable names; with neither, a bare device. On an error (naming the
    /// file and the member) the device in force stays.
    static engine::Status Configure(const std::filesystem::path& deviceFile = {});
    /// Replaces the device in force. Handles and objects made before keep working against the new one.
    static void Install(SimulatedDevice device);
    /// A copy of the device in force.
    static SimulatedDevice Device();

    /// The player's current activity ("currentActivity" of "com.unity3d.player.UnityPlayer"); no value
    /// when the device has none. Throws `JavaException` like any call.
    static std::optional<JavaObject> CurrentActivity();

    /// Every call made so far, in order: "class C" (handle made), "release C", "C.m(args)" (static),
    /// "get C.f" (static field), "new C(args)", "C#m(args)" (instance). Failed calls are listed too.
    static std::vector<std::string> Journal();
    static void ClearJournal();
    /// Class handles made and not yet released.
    static int OpenClassHandles();

    /// Toasts shown so far, in the order the UI thread showed them.
    static std::vector<ShownToast> ShownToasts();
    /// Called on the UI thread for every toast shown (a front end shows it); empty to remove.
    static void SetToastListener(std::function<void(const ShownToast&)> listener);
    /// Blocks until the UI thread has run everything queued before the call. Not on the UI thread.
    static void FlushUiThread();
    /// Whether the calling thread is the simulated UI thread.
    static bool IsUiThread();

    /// Back to the first-use state (tests): stops the UI thread, dropping queued work; forgets the
    /// device, the journal, the toasts and the listener. Handles made before no longer count as open.
    static void Reset();

    /// What a bridge call reaches (the handles' side).
    enum class CallKind { Static, StaticField, Constructor, Instance };

private:
    friend class JavaClass;
    friend class JavaObject;

    /// Records the lookup; the handle's generation, or throws `ClassNotFound`.
    static std::uint64_t OpenHandle(std::string_view className);
    static void ReleaseHandle(std::string_view className, std::uint64_t generation);
    static JavaValue Invoke(CallKind kind, std::string_view className, std::string_view member, const JavaObject* self,
                            const std::vector<JavaValue>& args);
};

} // namespace platform::android
