/*
 * Simulates the Java side of an Android run from one process-wide state behind a mutex. Class
 * handles enter through OpenHandle and ReleaseHandle, calls through Invoke, which journals the
 * call, takes a snapshot of the device and then either runs built-in framework behaviour or looks
 * the member up in the device's scripted classes. A toast crosses threads: runOnUiThread queues
 * work on a lazily created UI thread, where makeText builds an object and show records it and
 * tells the listener. The mutex is not recursive, so callbacks, flushing and joining the UI thread
 * have to happen with it released.
 */
#include "platform/android/JavaBridge.h"

#include "engine/Log.h"
#include "platform/android/JavaClass.h"
#include "platform/android/JavaException.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/UiThread.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::android {

namespace {

constexpr std::string_view kToastOffLooper = "Can't toast on a thread that has not called Looper.prepare()";

struct BridgeState {
    std::mutex mutex;
    bool configured = false;
    // Shared and const, so a call can go on reading its own copy of the pointer after unlocking,
    // even while Install puts another device in force.
    std::shared_ptr<const SimulatedDevice> device = std::make_shared<SimulatedDevice>();
    std::optional<JavaObject> activity;
    std::optional<JavaObject> packageManager;
    std::vector<std::string> journal;
    std::vector<ShownToast> toasts;
    // Shared, so a listener that is running stays alive when another thread replaces or removes
    // it.
    std::shared_ptr<const std::function<void(const ShownToast&)>> toastListener;
    int openHandles = 0;
    // Raised by Reset, to tell handles opened before it from those opened after.
    std::uint64_t generation = 1;
    std::unique_ptr<UiThread> uiThread;
};

BridgeState& State() {
    static BridgeState state;
    return state;
}

// The state is positional: whoever reads an object must know the order its maker used.
JavaObject MakeObject(std::string_view className, std::vector<JavaValue> state = {}) {
    return JavaObject(std::make_shared<const JavaInstance>(JavaInstance{std::string(className), std::move(state)}));
}

/// Called with the state locked.
void InstallLocked(BridgeState& state, SimulatedDevice device) {
    state.configured = true;
    // Read before the move on the next line empties the device.
    const bool hasActivity = device.hasActivity;
    state.device = std::make_shared<const SimulatedDevice>(std::move(device));
    state.activity = hasActivity ? std::optional(MakeObject(JavaBridge::kActivityClass)) : std::nullopt;
    state.packageManager = MakeObject(JavaBridge::kPackageManagerClass);
}

/// The first use of an unconfigured bridge reads the environment's device file.
void EnsureConfigured() {
    {
        // Held for the check only, because Configure locks the same mutex itself.
        const std::lock_guard lock(State().mutex);
        if (State().configured) {
            return;
        }
    }
    if (const auto status = JavaBridge::Configure(); !status) {
        engine::Log::Error("[Android] " + status.Error() + "; the run goes on with a bare simulated device");
        const std::lock_guard lock(State().mutex);
        // Checked again because another thread may have installed a device while the mutex was
        // free; that one is kept.
        if (!State().configured) {
            // This also marks the bridge configured, so a bad device file is reported once and not
            // again at the next call.
            InstallLocked(State(), {});
        }
    }
}

// These classes are answered by InvokeFramework and need no entry in the device script; Invoke
// does not consult an entry of the same name.
bool IsFrameworkClass(std::string_view className) {
    return className == JavaBridge::kUnityPlayerClass || className == JavaBridge::kActivityClass ||
           className == JavaBridge::kPackageManagerClass || className == JavaBridge::kPackageInfoClass ||
           className == JavaBridge::kToastClass;
}

std::string ArgumentList(const std::vector<JavaValue>& args) {
    std::string text = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        text += (i == 0 ? "" : ", ") + args[i].ToString();
    }
    return text + ")";
}

std::string JournalEntry(JavaBridge::CallKind kind, std::string_view className, std::string_view member,
                         const std::vector<JavaValue>& args) {
    std::string cls(className);
    switch (kind) {
    case JavaBridge::CallKind::Static:
        return cls + "." + std::string(member) + ArgumentList(args);
    case JavaBridge::CallKind::StaticField:
        return "get " + cls + "." + std::string(member);
    // The member name is left out of a constructor's entry.
    case JavaBridge::CallKind::Constructor:
        return "new " + cls + ArgumentList(args);
    case JavaBridge::CallKind::Instance:
        return cls + "#" + std::string(member) + ArgumentList(args);
    }
    return cls;
}

std::string_view MemberWhat(JavaBridge::CallKind kind) {
    switch (kind) {
    case JavaBridge::CallKind::Static:
        return "static method";
    case JavaBridge::CallKind::StaticField:
        return "static field";
    case JavaBridge::CallKind::Constructor:
        return "constructor";
    case JavaBridge::CallKind::Instance:
        return "method";
    }
    return "member";
}

/// Whether `value` can be passed where Java expects `type` ("Object" and "String" also take null).
bool Accepts(std::string_view type, const JavaValue& value) {
    const auto& storage = value.Get();
    if (type == "int") {
        return std::holds_alternative<std::int32_t>(storage);
    }
    if (type == "Runnable") {
        // An empty Runnable is refused here, before it could be queued and called on the UI
        // thread.
        return std::holds_alternative<JavaRunnable>(storage) && std::get<JavaRunnable>(storage);
    }
    if (type == "String") {
        return value.IsNull() || std::holds_alternative<std::string>(storage);
    }
    // Any other type name ends up here, which for the signatures in use means "Object".
    return value.IsNull() || std::holds_alternative<JavaObject>(storage);
}

/// A framework method exists only with its own parameter list; other argument lists are missing
/// overloads, as Java resolves them.
void RequireSignature(JavaBridge::CallKind kind, std::string_view className, std::string_view member,
                      const std::vector<JavaValue>& args, std::initializer_list<std::string_view> types) {
    bool matches = args.size() == types.size();
    std::size_t i = 0;
    for (const std::string_view type : types) {
        // Once matches is false the right side is skipped, args[i++] included, so a list that is
        // too short is never read past its end.
        matches = matches && Accepts(type, args[i++]);
    }
    if (!matches) {
        // The message pairs the expected list with the actual one: getPackageInfo called with one
        // argument gives "getPackageInfo(String, int) for (" followed by that argument.
        std::string signature(member);
        signature += "(";
        i = 0;
        for (const std::string_view type : types) {
            signature += (i++ == 0 ? "" : ", ") + std::string(type);
        }
        throw JavaException::MethodNotFound(className, signature + ") for " + ArgumentList(args), MemberWhat(kind));
    }
}

JavaValue Answer(const SimulatedMethod& method, std::string_view className, std::string_view member,
                 const std::vector<JavaValue>& args) {
    // The general answer holds unless the first argument matches a key of byArgument; later
    // arguments play no part. The pointer stays valid because the caller's device snapshot owns
    // the method.
    const SimulatedAnswer* answer = &method.answer;
    if (!args.empty() && !method.byArgument.empty()) {
        const auto* text = std::get_if<std::string>(&args.front().Get());
        // A string is looked up by its plain text, any other value by its ToString form.
        const auto found = method.byArgument.find(text != nullptr ? *text : args.front().ToString());
        if (found != method.byArgument.end()) {
            answer = &found->second;
        }
    }
    // An answer that names an exception throws it, and its return value is then ignored.
    if (!answer->throws.empty()) {
        throw JavaException::Thrown(className, member, answer->throws, answer->message);
    }
    return answer->returns;
}

void ShowToast(const JavaObject& toast) {
    // Relies on the order makeText stores: text at 0, duration at 1.
    const auto& state = toast.Instance().state;
    ShownToast shown{state.at(0).AsString().value_or(""), state.at(1).AsInt()};
    std::shared_ptr<const std::function<void(const ShownToast&)>> listener;
    {
        const std::lock_guard lock(State().mutex);
        State().toasts.push_back(shown);
        // Copied under the lock but called after it is released, since a listener that asks the
        // bridge anything would otherwise block on the mutex its own thread holds.
        listener = State().toastListener;
    }
    if (listener && *listener) {
        (*listener)(shown);
    }
}

void RunOnUiThread(JavaRunnable work) {
    // As on a device: from the UI thread itself the work runs at once, from elsewhere it is queued.
    if (JavaBridge::IsUiThread()) {
        work();
        return;
    }
    // Locked only now, because IsUiThread above takes the same mutex.
    const std::lock_guard lock(State().mutex);
    // The thread starts with the first queued work. Until then IsUiThread is false for every
    // caller and FlushUiThread returns at once.
    if (!State().uiThread) {
        State().uiThread = std::make_unique<UiThread>();
    }
    State().uiThread->Post(std::move(work));
}

// Class, kind and member have to match together. A combination without a branch reaches the throw
// at the end, and that includes constructing any framework class.
JavaValue InvokeFramework(JavaBridge::CallKind kind, std::string_view className, std::string_view member,
                          const JavaObject* self, const std::vector<JavaValue>& args,
                          const std::shared_ptr<const SimulatedDevice>& device) {
    using Kind = JavaBridge::CallKind;
    if (className == JavaBridge::kUnityPlayerClass && kind == Kind::StaticField && member == "currentActivity") {
        const std::lock_guard lock(State().mutex);
        return JavaValue(State().activity);
    }
    if (className == JavaBridge::kActivityClass && kind == Kind::Instance) {
        if (member == "runOnUiThread") {
            RequireSignature(kind, className, member, args, {"Runnable"});
            // RequireSignature has established that a Runnable is in front, so this std::get
            // cannot fail. The work is passed by value because it may outlive the argument list.
            RunOnUiThread(std::get<JavaRunnable>(args.front().Get()));
            return {};
        }
        if (member == "getPackageManager") {
            RequireSignature(kind, className, member, args, {});
            const std::lock_guard lock(State().mutex);
            return JavaValue(State().packageManager);
        }
    }
    if (className == JavaBridge::kPackageManagerClass && kind == Kind::Instance && member == "getPackageInfo") {
        RequireSignature(kind, className, member, args, {"String", "int"});
        // Null passes as a String, so value_or supplies plain text for the search. The int
        // argument is checked for its type but does not affect the result.
        const auto name = args.front().AsString().value_or("");
        const auto& installed = device->installedPackages;
        if (std::find(installed.begin(), installed.end(), name) == installed.end()) {
            throw JavaException::Thrown(className, member, "android.content.pm.PackageManager$NameNotFoundException",
                                        name);
        }
        return MakeObject(JavaBridge::kPackageInfoClass, {JavaValue(name)});
    }
    if (className == JavaBridge::kToastClass && kind == Kind::Static && member == "makeText") {
        RequireSignature(kind, className, member, args, {"Object", "String", "int"});
        // Failures have a fixed order: wrong argument list, wrong thread, null context. A null
        // context passed off the UI thread is therefore reported as the Looper error.
        if (!JavaBridge::IsUiThread()) {
            throw JavaException::Thrown(className, member, "java.lang.RuntimeException", kToastOffLooper);
        }
        if (args.front().IsNull()) {
            throw JavaException::Thrown(className, member, "java.lang.NullPointerException", "context is null");
        }
        // A null text is stored as an empty one, so the object always has the two entries
        // ShowToast reads.
        return MakeObject(JavaBridge::kToastClass, {JavaValue(args[1].AsString().value_or("")), args[2]});
    }
    if (className == JavaBridge::kToastClass && kind == Kind::Instance && member == "show") {
        RequireSignature(kind, className, member, args, {});
        // An instance call has to supply self; this is the one branch that reads it.
        ShowToast(*self);
        return {};
    }
    throw JavaException::MethodNotFound(className, member, MemberWhat(kind));
}

} // namespace

engine::Status JavaBridge::Configure(const std::filesystem::path& deviceFile) {
    std::filesystem::path path = deviceFile;
    if (path.empty()) {
        // getenv needs a terminated string, hence the std::string built from the view. A variable
        // that is set but empty counts as unset.
        if (const char* variable = std::getenv(std::string(kDeviceFileVariable).c_str());
            variable != nullptr && *variable != '\0') {
            path = variable;
        }
    }
    SimulatedDevice device;
    if (!path.empty()) {
        // Loaded before the mutex is taken: reading the file holds up no other thread, and a
        // failure returns with the state untouched.
        auto loaded = SimulatedDevice::Load(path);
        if (!loaded) {
            return engine::Status::Fail(loaded.Error());
        }
        device = std::move(loaded).Value();
    }
    const std::lock_guard lock(State().mutex);
    InstallLocked(State(), std::move(device));
    return engine::Succeeded();
}

void JavaBridge::Install(SimulatedDevice device) {
    const std::lock_guard lock(State().mutex);
    InstallLocked(State(), std::move(device));
}

SimulatedDevice JavaBridge::Device() {
    EnsureConfigured();
    const std::lock_guard lock(State().mutex);
    return *State().device;
}

// Uses an ordinary class handle, so each call adds three journal entries: "class", "get" and, when
// the handle goes out of scope, "release".
std::optional<JavaObject> JavaBridge::CurrentActivity() {
    const JavaClass player(kUnityPlayerClass);
    return player.GetStatic("currentActivity").AsObject();
}

std::vector<std::string> JavaBridge::Journal() {
    const std::lock_guard lock(State().mutex);
    return State().journal;
}

void JavaBridge::ClearJournal() {
    const std::lock_guard lock(State().mutex);
    State().journal.clear();
}

int JavaBridge::OpenClassHandles() {
    const std::lock_guard lock(State().mutex);
    return State().openHandles;
}

std::vector<ShownToast> JavaBridge::ShownToasts() {
    const std::lock_guard lock(State().mutex);
    return State().toasts;
}

void JavaBridge::SetToastListener(std::function<void(const ShownToast&)> listener) {
    const std::lock_guard lock(State().mutex);
    // An empty function is stored as a null pointer; ShowToast then only records the toast.
    State().toastListener =
        listener ? std::make_shared<const std::function<void(const ShownToast&)>>(std::move(listener)) : nullptr;
}

void JavaBridge::FlushUiThread() {
    UiThread* thread = nullptr;
    {
        const std::lock_guard lock(State().mutex);
        thread = State().uiThread.get();
    }
    // Only `Reset` destroys the thread; flushing while another thread resets is a test's own race.
    if (thread != nullptr) {
        // Flushed without the mutex, because the queued work itself needs it, for example in
        // makeText; holding it here would leave both threads waiting.
        thread->Flush();
    }
}

// Locks the mutex, so it must not be called by code that already holds it.
bool JavaBridge::IsUiThread() {
    const std::lock_guard lock(State().mutex);
    return State().uiThread && State().uiThread->IsCurrent();
}

void JavaBridge::Reset() {
    std::unique_ptr<UiThread> thread;
    {
        const std::lock_guard lock(State().mutex);
        // From here on IsUiThread is false, even for a task still finishing on the old thread.
        thread = std::move(State().uiThread);
    }
    // Joined outside the lock: the task running now may still call into the bridge.
    thread.reset();
    // Cleared only after the join, so whatever the last task journaled or showed is wiped too.
    const std::lock_guard lock(State().mutex);
    BridgeState& state = State();
    state.configured = false;
    state.device = std::make_shared<SimulatedDevice>();
    state.activity.reset();
    state.packageManager.reset();
    state.journal.clear();
    state.toasts.clear();
    state.toastListener.reset();
    state.openHandles = 0;
    ++state.generation;
}

std::uint64_t JavaBridge::OpenHandle(std::string_view className) {
    EnsureConfigured();
    const std::lock_guard lock(State().mutex);
    BridgeState& state = State();
    // Recorded before the check, so that a failed lookup appears in the journal as well.
    state.journal.push_back("class " + std::string(className));
    if (!IsFrameworkClass(className) && !state.device->classes.contains(className)) {
        throw JavaException::ClassNotFound(className, {});
    }
    // Counted only once the class is known to exist: a lookup that throws yields no handle, and
    // nothing would ever release it.
    ++state.openHandles;
    return state.generation;
}

void JavaBridge::ReleaseHandle(std::string_view className, std::uint64_t generation) {
    const std::lock_guard lock(State().mutex);
    BridgeState& state = State();
    // A handle from before a Reset is ignored. Opened in generation 1, it finds generation 2 and a
    // count already back at 0; releasing it would bring the count to -1.
    if (generation != state.generation) {
        return;
    }
    state.journal.push_back("release " + std::string(className));
    --state.openHandles;
}

JavaValue JavaBridge::Invoke(CallKind kind, std::string_view className, std::string_view member, const JavaObject* self,
                             const std::vector<JavaValue>& args) {
    EnsureConfigured();
    std::shared_ptr<const SimulatedDevice> device;
    {
        // The lock covers only the journal entry and the snapshot. It must be free before
        // dispatch, since framework members lock it again.
        const std::lock_guard lock(State().mutex);
        State().journal.push_back(JournalEntry(kind, className, member, args));
        device = State().device;
    }
    JavaValue answer;
    if (IsFrameworkClass(className)) {
        answer = InvokeFramework(kind, className, member, self, args, device);
    } else {
        const auto cls = device->classes.find(className);
        // An open handle does not settle this: Install may since have brought in a device that
        // does not list the class.
        if (cls == device->classes.end()) {
            throw JavaException::ClassNotFound(className, member);
        }
        if (kind == CallKind::Constructor) {
            if (!cls->second.constructor) {
                throw JavaException::MethodNotFound(className, member, MemberWhat(kind));
            }
            if (!cls->second.constructor->throws.empty()) {
                throw JavaException::Thrown(className, member, cls->second.constructor->throws,
                                            cls->second.constructor->message);
            }
            // The arguments become the new object's state, in call order.
            answer = MakeObject(className, args);
        } else {
            // Scripted classes have no static fields; their members answer whatever arguments they get.
            const auto& methods = kind == CallKind::Instance ? cls->second.methods : cls->second.staticMethods;
            const auto method = methods.find(member);
            // The kind is tested too, because a static field lookup has searched staticMethods and
            // may have found a method of that name.
            if (kind == CallKind::StaticField || method == methods.end()) {
                throw JavaException::MethodNotFound(className, member, MemberWhat(kind));
            }
            answer = Answer(method->second, className, member, args);
        }
    }
    // Set on framework and scripted answers alike, so that reading one as the wrong type later can
    // name the member it came from.
    answer.SetOrigin(className, member);
    return answer;
}

} // namespace platform::android
