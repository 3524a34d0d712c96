#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Notify.h"
#include "engine/GameObject.h"
#include "tests/support/FakeAssetPackage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RuntimeFixture.h"

class NotificationCentre;
class ResMgr;

namespace resources_test {

using platform::assets::test::FakeAssetPackage;

/// One record of a name table document.
std::string Record(std::string_view name, std::string_view ex, std::string_view dir, bool uiAtlas = false);
/// A name table document of the given records.
std::string Table(const std::vector<std::string>& records);

/// An event seen on the bus: its name and payload.
struct Posted {
    std::string key;
    Payload data;
};

/// A runtime with the game manager's registry filled the way its component set-up fills it: the
/// event bus, the milestone logger, a (sleeping) game manager whose log level admits Info lines, and
/// a resource manager on its own object, over an in-memory asset package. Everything is reset when
/// the test ends.
class ResourcesFixture : public engine::test::RuntimeFixture {
protected:
    ResourcesFixture();
    ~ResourcesFixture() override;

    /// Puts `tableJson` at the name table's path and runs `Initial` to its end; false when it did not
    /// yield true.
    bool Initialise(const std::string& tableJson);
    /// Runs frames until `task` is done (at most `frames`); true when it is.
    template <class Task>
    bool RunToEnd(Task& task, int frames = 64) {
        for (int frame = 0; frame < frames && !task.IsDone(); ++frame) {
            Frame();
        }
        return task.IsDone();
    }
    /// Records the posts of `eventName` from now on.
    void Watch(std::string_view eventName);
    /// The posts seen since `Watch`, oldest first.
    const std::vector<Posted>& Seen() const { return *_seen; }
    /// Log lines since the fixture was made (or `Logs.Clear()`), level included ("Info: ...").
    std::vector<std::string> LogLines() const;

    /// The English text the fixture's translation table gives the name table's progress message.
    static constexpr std::string_view kTableMessage = "Loading the data list";

    FakeAssetPackage* Package = nullptr;
    engine::GameObject* Services = nullptr;
    ResMgr* Manager = nullptr;
    engine::test::LogCapture Logs;

private:
    NotificationCentre* _centre = nullptr;
    std::shared_ptr<std::vector<Posted>> _seen = std::make_shared<std::vector<Posted>>();
};

} // namespace resources_test
