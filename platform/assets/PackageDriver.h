#pragma once

#include <functional>
#include <utility>

#include "engine/Component.h"

namespace platform::assets {

/// The component of the package's resident objects: runs one of the package's per-frame steps in
/// its Update (the updater drops the references of destroyed owners and unloads what nothing holds;
/// the downloader starts queued and retried transfers and reports download progress). Its object is
/// kept across scene loads and spared by the return to the login scene.
class PackageDriver final : public engine::Component {
public:
    explicit PackageDriver(std::function<void()> step) : _step(std::move(step)) {}

protected:
    void Update() override;

private:
    std::function<void()> _step;
};

} // namespace platform::assets
