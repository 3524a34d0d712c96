/*
 * Loads the asset name table, then resolves names through it, loads assets from the package and
 * turns loaded templates into scene objects. Initial must succeed before the loads proceed: they
 * poll Initialized until it does. The view and scene-object methods and LoadAtlas go through
 * LoadAssetAsync, which yields null or a handle carrying one reference. InstantiateLoaded, or
 * LoadAtlas itself, then binds the handle to an owner and gives that reference back. Where a
 * member is used after an await, a Ref shows whether the manager still exists.
 */
#include "resources/ResMgr.h"

#include <fmt/format.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>

#include "core/GameConfig.h"
#include "core/GameLogLevel.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LocalLocalizeTool.h"
#include "core/LogMgr.h"
#include "core/Notify.h"
#include "engine/Await.h"
#include "engine/Log.h"
#include "engine/ObjectTree.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"

namespace {

using platform::assets::AssetKind;
using platform::assets::AssetObject;

/// Game-time polls of the gate on the name table.
constexpr double kLoadPollSeconds = 0.01;
constexpr double kViewPollSeconds = 0.1;
/// Size of the blank texture made when the template gives none.
constexpr int kBlankSize = 4;

/// Whole milliseconds of real time on the engine's clock since it was (re)started.
class Stopwatch {
public:
    Stopwatch() : _start(Now()) {}
    void Restart() { _start = Now(); }
    // Rounds down: 0.0129 s reads as 12 ms.
    long long ElapsedMilliseconds() const { return static_cast<long long>(std::floor((Now() - _start) * 1000.0)); }

private:
    static double Now() { return engine::Runtime::Current().GetTime().RealtimeSinceStartup(); }
    double _start;
};

void Milestone(std::string_view state) {
    if (GameMgr::LogMgr) {
        GameMgr::LogMgr->LogTimeToLocalServer(state);
    }
}

bool InfoAdmitted() { return GameMgr::CheckLogLevel(GameLogLevel::Info); }

std::mt19937& DelayRandom() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

// The variant can hold the right type with a null pointer, so both the alternative and the pointer
// are tested.
template <class T>
bool Holds(const AssetObject& object) {
    const auto* held = std::get_if<std::shared_ptr<const T>>(&object);
    return held != nullptr && *held != nullptr;
}

bool HoldsKind(const AssetObject& object, AssetKind kind) {
    switch (kind) {
    case AssetKind::TextAsset:
        return Holds<platform::assets::TextAsset>(object);
    case AssetKind::Template:
        return Holds<engine::Template>(object);
    case AssetKind::Sprite:
        return Holds<engine::Sprite>(object);
    case AssetKind::SpriteAtlas:
        return Holds<engine::SpriteAtlas>(object);
    }
    return false;
}

void PostViewProgress(const std::string& view, float progress) {
    if (!GameMgr::NC) {
        return;
    }
    auto payload = std::make_shared<Payload>();
    (*payload)[std::string(GameConfig::Notify_Loading_Key_asset)] = view;
    (*payload)[std::string(GameConfig::Notify_Loading_Key_msg)] = std::string("加载界面");
    (*payload)[std::string(GameConfig::Notify_Loading_Key_progress)] = progress;
    GameMgr::NC->Post(GameConfig::Notify_Loading, payload);
}

// Reports success only: on failure onCreated is not called, whereas the LoadSceneObjectAsync
// overload with a callback passes null.
engine::Task<> LoadThenCall(engine::Ref<ResMgr> manager, std::string path,
                            std::function<void(engine::GameObject*)> onCreated) {
    if (!manager) {
        co_return;
    }
    auto loading = manager->LoadSceneObjectAsync(std::move(path));
    const engine::Ref<engine::GameObject> instance = co_await loading;
    if (instance && onCreated) {
        onCreated(instance.Get());
    }
}

} // namespace

// The texture comes first because the blank sprite is built on it; a texture given beforehand is
// kept and used for that sprite too.
void ResMgr::Awake() {
    if (!EmptyTexture) {
        EmptyTexture = std::make_shared<engine::Texture>("Empty", kBlankSize, kBlankSize);
    }
    if (!Empty) {
        Empty = std::make_shared<engine::Sprite>(
            "Empty", EmptyTexture, engine::Rect{0, 0, static_cast<float>(kBlankSize), static_cast<float>(kBlankSize)});
    }
}

engine::Task<bool> ResMgr::Initial() {
    const engine::Ref<ResMgr> self(this);
    engine::Log::Info("[ResMgr] Initial");
    Milestone("ResMgr Initial Start");
    auto loading = LoadAssetInfos();
    const bool loaded = co_await loading;
    Milestone("ResMgr Initial Finished");
    // The manager may be destroyed during the await, so the flag is written only if it still
    // exists; the result is reported either way.
    if (loaded && self) {
        Initialized = true;
    }
    co_return loaded;
}

// There are two ways to fail: a missing package or a failed load yields false, while a table that
// cannot be parsed throws out of the task. In both cases the maps keep their earlier content.
engine::Task<bool> ResMgr::LoadAssetInfos() {
    const engine::Ref<ResMgr> self(this);
    auto* package = platform::assets::AssetPackage::Current();
    if (package == nullptr) {
        engine::Log::Error("[ResMgr] No asset package is installed; the name table cannot be loaded");
        co_return false;
    }
    const HandlePtr handle = package->LoadAssetAsync(AssetInfosPath, AssetKind::TextAsset);
    // The language does not change while the table loads: one lookup serves every progress report.
    GameMgr::CatchProgress(handle, [message = LocalLocalizeTool::GetLocalTranslate("加载数据列表")](float progress) {
        if (!GameMgr::NC) {
            return;
        }
        auto payload = std::make_shared<Payload>();
        (*payload)["key"] = std::string("5.InitialResMgr");
        (*payload)["msg"] = message;
        (*payload)["progress"] = progress;
        GameMgr::NC->Post("LoginView.LoadNotify", payload);
    });
    const auto completion = handle->Completion();
    co_await completion;

    const auto text = AssetOf<platform::assets::TextAsset>(*handle);
    if (handle->Failed() || !text) {
        handle->Release();
        co_return false;
    }
    auto parsed = AssetInfoMap::FromJson(
        std::string_view(reinterpret_cast<const char*>(text->Bytes.data()), text->Bytes.size()), AssetInfosPath);
    // The bytes are parsed by now, and releasing before the error test gives the reference back on
    // the throwing path as well.
    handle->Release();
    if (!parsed) {
        throw std::runtime_error("[ResMgr] " + parsed.Error());
    }
    if (!self) {
        co_return false;
    }
    AssetNameToBundle = std::move(parsed).Value();
    // Derived from the new table, so the two maps are replaced together with no await between
    // them.
    AssetNameToBundleUIAtlas = AssetNameToBundle.UIAtlasEntries();
    co_return true;
}

engine::Result<AssetInfoMap> ResMgr::ParseAssetInfo(const std::vector<AssetInfo>& infos) {
    return AssetInfoMap::FromRecords(infos, "AssetInfo list");
}

bool ResMgr::CheckExist(std::string_view key) const { return AssetNameToBundle.Contains(key); }

std::string ResMgr::GetAssetFullPath(std::string_view path) const {
    const auto info = AssetNameToBundle.Find(path);
    return info ? info->FullPath() : std::string();
}

// After the load's await only locals and GameConfig are used, so a load under way ends normally
// even if the manager is destroyed, and the caller still gets a handle to release.
engine::Task<ResMgr::HandlePtr> ResMgr::LoadAssetAsync(AssetKind kind, std::string path,
                                                        std::function<void(float)> onLoading) {
    const engine::Ref<ResMgr> self(this);
    const engine::WaitInstruction poll = engine::Delay(kLoadPollSeconds, engine::TimeKind::Game);
    // The reference is tested after each wait: a manager destroyed before its table arrives ends
    // the load with null instead of polling forever.
    while (!self || !self->Initialized) {
        if (!self) {
            co_return nullptr;
        }
        co_await poll;
    }
    if (InfoAdmitted()) {
        engine::Log::Info("[ResMgr] start Load Asset " + path);
    }
    const Stopwatch watch;
    // The record belongs to the current table, which a new `Initial` may replace while the load runs:
    // only the path is kept.
    const auto info = AssetNameToBundle.Find(path);
    if (!info) {
        engine::Log::Warning("没有找到资源 : " + path + " , 需要区分大小写");
        co_return nullptr;
    }
    const std::string fullPath = info->FullPath();
    auto* package = platform::assets::AssetPackage::Current();
    if (package == nullptr) {
        engine::Log::Error("[ResMgr] No asset package is installed; " + path + " is not loaded");
        co_return nullptr;
    }
    const HandlePtr handle = package->LoadAssetAsync(fullPath, kind);
    if (onLoading) {
        GameMgr::CatchProgress(handle, std::move(onLoading));
    }
    const auto completion = handle->Completion();
    co_await completion;

    const std::string loadedKey = "ResMgr." + path;
    // A path is delayed and logged here on its first load; once it is marked, later loads skip the
    // block.
    if (!GameConfig::SimulateBadNetwork_IsLoaded(loadedKey)) {
        if (GameConfig::SimulateBadNetwork()) {
            const int low = GameConfig::SimulateBadNetwork_Latency_Min;
            // The maximum is exclusive but the distribution includes its upper end, hence the
            // minus one: 100 and 300 give 100 to 299. Taking the larger value keeps the range
            // valid when both are equal: 100 and 100 give 100.
            const int high = std::max(low, GameConfig::SimulateBadNetwork_Latency_Max - 1);
            const int delay = std::uniform_int_distribution<int>(low, high)(DelayRandom());
            const engine::WaitInstruction latency = engine::Delay(delay / 1000.0, engine::TimeKind::Game);
            co_await latency;
        }
        GameConfig::SimulateBadNetwork_MarkLoaded(loadedKey);
        if (InfoAdmitted()) {
            engine::Log::Info(fmt::format("[ResMgr][{}ms] Load Asset {}", watch.ElapsedMilliseconds(), path));
        }
    }
    // Covers a failed load as well as an asset of another kind; the reference is released here
    // because a caller that gets null has nothing to release.
    if (!HoldsKind(handle->Object(), kind)) {
        handle->Release();
        co_return nullptr;
    }
    co_return handle;
}

void ResMgr::LoadViewAsync(std::string view, std::function<void(engine::GameObject*)> onResult) {
    LoadView(std::move(view), std::move(onResult)).Named("ResMgr.LoadViewAsync").Forget();
}

// Polls for the table itself, at the coarser interval, so that the time logged for the load leaves
// that wait out. The inner load tests the table again and goes straight on. When no instance
// results, the error is logged and onResult is not called.
engine::Task<> ResMgr::LoadView(std::string view, std::function<void(engine::GameObject*)> onResult) {
    const engine::Ref<ResMgr> self(this);
    Stopwatch watch;
    const engine::WaitInstruction poll = engine::Delay(kViewPollSeconds, engine::TimeKind::Game);
    while (!self || !self->Initialized) {
        if (!self) {
            co_return;
        }
        co_await poll;
    }
    watch.Restart();
    // Arguments are made before the await: temporaries inside an awaited expression are not safe
    // with every compiler this builds with.
    std::function<void(float)> onLoading = [view](float progress) { PostViewProgress(view, progress); };
    auto loading = LoadAssetAsync<engine::Template>(view, std::move(onLoading));
    const HandlePtr handle = co_await loading;
    if (InfoAdmitted()) {
        engine::Log::Info(fmt::format("[ResMgr] 加载资源 {}ms", watch.ElapsedMilliseconds()));
    }
    watch.Restart();
    engine::GameObject* instance = handle ? InstantiateLoaded(handle) : nullptr;
    if (instance == nullptr) {
        engine::Log::Error("加载界面失败 : " + view);
        co_return;
    }
    if (InfoAdmitted()) {
        engine::Log::Info(fmt::format("[ResMgr] 实例化物体{} {}ms", view, watch.ElapsedMilliseconds()));
    }
    if (onResult) {
        onResult(instance);
    }
}

void ResMgr::LoadSceneObject(std::string path, std::function<void(engine::GameObject*)> onCreated) {
    LoadThenCall(this, std::move(path), std::move(onCreated)).Named("ResMgr.LoadSceneObject").Forget();
}

engine::Task<> ResMgr::LoadSceneObjectAsync(std::string path, std::function<void(engine::GameObject*)> callback) {
    auto loading = LoadAssetAsync<engine::Template>(path);
    const HandlePtr handle = co_await loading;
    engine::GameObject* instance = handle ? InstantiateLoaded(handle) : nullptr;
    // Called even on failure, with null, so the caller can tell that the load has ended.
    if (callback) {
        callback(instance);
    }
}

engine::Task<engine::Ref<engine::GameObject>> ResMgr::LoadSceneObjectAsync(std::string path) {
    auto loading = LoadAssetAsync<engine::Template>(path);
    const HandlePtr handle = co_await loading;
    engine::GameObject* instance = handle ? InstantiateLoaded(handle) : nullptr;
    if (instance == nullptr) {
        engine::Log::Error("加载物体失败 : " + path);
        co_return engine::Ref<engine::GameObject>{};
    }
    // A reference rather than a pointer, because the instance may be destroyed before the awaiting
    // code uses it.
    co_return engine::Ref<engine::GameObject>(instance);
}

engine::Task<> ResMgr::LoadAtlas() {
    const engine::Ref<ResMgr> self(this);
    for (const std::string_view name : MainAtlases) {
        if (!self) {
            co_return;
        }
        // One atlas is awaited before the next is requested, so an early failure leaves the rest
        // unrequested; atlases already bound stay bound.
        auto loading = LoadAssetAsync<engine::SpriteAtlas>(std::string(name));
        const HandlePtr handle = co_await loading;
        if (!handle) {
            engine::Log::Error("[ResMgr] LoadAtlas: the atlas " + std::string(name) +
                               " could not be loaded; the atlases after it are not loaded");
            co_return;
        }
        if (!self) {
            handle->Release();
            co_return;
        }
        // Binding before releasing leaves no moment in which the atlas has neither a holder nor a
        // reference.
        handle->BindTo(GetGameObject());
        handle->Release();
    }
}

// Takes over the handle's one reference: it is released on the failing path and on the successful
// one, so callers must not release the handle again.
engine::GameObject* ResMgr::InstantiateLoaded(const HandlePtr& handle) {
    const auto source = AssetOf<engine::Template>(*handle);
    auto built = source ? engine::Instantiate(*source)
                        : engine::Result<engine::GameObject*>::Fail("the loaded asset is not a template");
    if (!built) {
        engine::Log::Error("[ResMgr] " + handle->Path() + " could not be instantiated: " + built.Error());
        handle->Release();
        return nullptr;
    }
    // The instance's components woke inside Instantiate and may have destroyed it already.
    const engine::Ref<engine::GameObject> instance(built.Value());
    // An instance already destroyed gets no binding; the release below then drops the load's hold,
    // and the callers see null, as for a failed build.
    if (instance) {
        handle->BindTo(instance);
    }
    handle->Release();
    return instance.Get();
}
