#include "platform/assets/AssetPackage.h"

#include <cmath>
#include <utility>

namespace platform::assets {

namespace {

std::unique_ptr<AssetPackage>& InstalledPackage() {
    static std::unique_ptr<AssetPackage> package;
    return package;
}

} // namespace

void Operation::SetProgress(float progress) {
    _progress = progress;
    _completion.SetProgress(progress);
}

void Operation::Succeed() {
    if (IsDone()) {
        return;
    }
    _status = OperationStatus::Success;
    SetProgress(1);
    _completion.Complete(true);
}

void Operation::Fail(std::string error) {
    if (IsDone()) {
        return;
    }
    _status = OperationStatus::Failed;
    _error = std::move(error);
    _completion.Complete(false);
}

PackageSettings& AssetPackage::Settings() {
    static PackageSettings settings;
    return settings;
}

std::string AssetPackage::FormatBytes(std::int64_t bytes) {
    if (bytes <= 0) {
        return "0 B";
    }
    struct Unit {
        std::int64_t size;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{std::int64_t{1} << 30, "GB"}, {std::int64_t{1} << 20, "MB"}, {std::int64_t{1} << 10, "KB"}, {1, "B"}};
    Unit unit = kUnits[3];
    for (const Unit& candidate : kUnits) {
        if (candidate.size <= bytes) {
            unit = candidate;
            break;
        }
    }
    // Hundredths rounded half away from zero, as the player's number format rounds; long double holds
    // every 64-bit count exactly.
    const long double value = static_cast<long double>(bytes) / static_cast<long double>(unit.size);
    const long long hundredths = std::llround(value * 100.0L);
    std::string text = std::to_string(hundredths / 100);
    const long long fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            text += static_cast<char>('0' + fraction % 10);
        }
    }
    return text + " " + unit.name;
}

AssetPackage* AssetPackage::Current() { return InstalledPackage().get(); }

void AssetPackage::Install(std::unique_ptr<AssetPackage> package) {
    // The old package goes after the new one is in place, so code its destructor runs sees a
    // consistent Current().
    std::unique_ptr<AssetPackage> old = std::exchange(InstalledPackage(), std::move(package));
    old.reset();
}

} // namespace platform::assets
