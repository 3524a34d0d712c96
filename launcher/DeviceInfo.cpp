/*
 * Answers questions about the device from one process-wide state that holds a cached identifier
 * and optional replacement sources. The identifier and the model come from a replacement source if
 * one is set, otherwise from the Java bridge on Android or from the host system. The advertising
 * and hardware identifiers bypass that state and go to the Java helper. The platform name instead
 * depends on the running engine.
 */
#include "launcher/DeviceInfo.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "launcher/java/AndroidHelper.h"
#include "launcher/java/AndroidPlatform.h"
#include "platform/android/JavaBridge.h"
#include "platform/android/JavaException.h"

#include <openssl/evp.h>

#include <array>
#include <exception>
#include <fstream>
#include <string_view>
#include <sys/utsname.h>

namespace Game {

namespace {

struct DeviceInfoState {
    // No value means not read yet; an empty string is a cached answer.
    std::optional<std::string> deviceId;
    DeviceInfo::EngineSource source;
};

DeviceInfoState& State() {
    static DeviceInfoState state;
    return state;
}

engine::PlatformKind CurrentPlatform() {
    // Without a runtime the platform counts as Linux, so SystemType says "dev" and IDFA has no
    // value.
    return engine::Runtime::Exists() ? engine::Runtime::Current().App().Platform() : engine::PlatformKind::LinuxPlayer;
}

/// The host's machine id is meant to stay on the host, so the identifier the shell hands to log and
/// statistics services is a one-way function of it, specific to this application.
std::string HostDeviceIdentifier() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string machineId;
        // The extraction takes one word, so the file's line break does not enter the hash. A
        // missing or blank file moves on to the next path.
        if (!(file >> machineId) || machineId.empty()) {
            continue;
        }
        // The prefix makes the result differ from a plain hash of the machine id. Changing it
        // would change the identifier of every host.
        const std::string input = "gameshell-device:" + machineId;
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        // SHA-1 fills 20 bytes of the buffer, which gives 40 hex digits. A digest failure ends
        // with an empty identifier and does not try the second path.
        if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) {
            return {};
        }
        constexpr std::string_view kDigits = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += kDigits[digest[i] >> 4U];
            text += kDigits[digest[i] & 0x0FU];
        }
        return text;
    }
    return {};
}

std::string HostDeviceModel() {
    utsname names{};
    if (uname(&names) != 0) {
        return {};
    }
    // Gives text such as "Linux x86_64".
    return std::string(names.sysname) + " " + names.machine;
}

std::string EngineDeviceIdentifier() {
    // A replacement source wins on every platform, Android included; what it throws passes through
    // to the caller.
    if (const auto& source = State().source.deviceUniqueIdentifier) {
        return source();
    }
    return AndroidPlatform::IsAndroid() ? platform::android::JavaBridge::Device().deviceUniqueIdentifier
                                        : HostDeviceIdentifier();
}

std::string EngineDeviceModel() {
    if (const auto& source = State().source.deviceModel) {
        return source();
    }
    return AndroidPlatform::IsAndroid() ? platform::android::JavaBridge::Device().deviceModel : HostDeviceModel();
}

std::optional<std::string> QueryAndroidHelper(std::string_view getter) {
    if (!AndroidPlatform::IsAndroid()) {
        return std::nullopt;
    }
    try {
        return com::sunmote::util::AndroidHelper::Query(getter);
    } catch (const platform::android::JavaException& error) {
        // Java failures have their own handler because they bring a stack trace to log.
        engine::Log::Error(std::string(error.what()) + "\n" + error.StackTrace());
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(error.what()) + "\n");
    }
    // Reached only after a logged failure: a present but empty string, so callers can tell it from
    // the missing value given off Android.
    return std::string();
}

} // namespace

void DeviceInfo::Initialize() {}

std::string DeviceInfo::DeviceId() {
    DeviceInfoState& state = State();
    if (!state.deviceId) {
        // The cache is set only after the read returns, so a source that throws is asked again on
        // the next call.
        state.deviceId = EngineDeviceIdentifier();
    }
    return *state.deviceId;
}

std::string DeviceInfo::DeviceModel() {
    return EngineDeviceModel();
}

std::string DeviceInfo::SystemType() {
    switch (CurrentPlatform()) {
    case engine::PlatformKind::IPhonePlayer:
        return "ios";
    case engine::PlatformKind::Android:
        return "android";
    default:
        return "dev";
    }
}

std::optional<std::string> DeviceInfo::IDFA() {
    if (CurrentPlatform() == engine::PlatformKind::IPhonePlayer) {
        return std::string();
    }
    return std::nullopt;
}

std::optional<std::string> DeviceInfo::IMEI() {
    return QueryAndroidHelper("GetIMEI");
}

std::optional<std::string> DeviceInfo::OAID() {
    return QueryAndroidHelper("GetOAID");
}

std::optional<std::string> DeviceInfo::AndroidID() {
    return QueryAndroidHelper("GetAndroidID");
}

std::string DeviceInfo::ATTrackingManagerAuthorizationStatus() {
    return "Authorized";
}

void DeviceInfo::SetEngineSource(EngineSource source) {
    State().source = std::move(source);
    // Without this, DeviceId would keep giving the identifier read from the previous source.
    State().deviceId.reset();
}

void DeviceInfo::ResetClassState() {
    State() = DeviceInfoState{};
}

} // namespace Game
