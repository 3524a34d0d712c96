// gameshell-content: builds, checks and serves the downloadable content of the client.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <charconv>
#include <string>
#include <vector>

#include "platform/contentformat/Signing.h"
#include "tools/gameshell-content/CommandLine.h"
#include "tools/gameshell-content/ContentInspector.h"
#include "tools/gameshell-content/ContentPacker.h"
#include "tools/gameshell-content/ContentVerifier.h"
#include "tools/gameshell-content/DevContentServer.h"

namespace {

namespace pc = platform::content;
using tools::content::CommandLine;

// Printed on stdout when help is asked for or no command is given, and on stderr after an unknown
// command. A command added to the table in `main` needs its line here by hand.
constexpr const char* kUsage = R"(usage: gameshell-content COMMAND [ARGUMENTS]

commands:
  pack     build bundles, manifest, version file and name table from a source folder
  keygen   create an Ed25519 key pair (hex text files)
  inspect  list a version file, manifest or bundle
  verify   check signatures, sizes and hashes of everything a version file reaches
  serve    run a development content server on 127.0.0.1

"gameshell-content COMMAND --help" describes a command. Formats: docs/content-formats.md.
)";

// The defaults quoted here are plain text. Most of the real ones are the initial values of
// `PackOptions`, which `RunPack` leaves alone when an option is absent, so a change there has to
// be repeated here.
constexpr const char* kPackHelp = R"(usage: gameshell-content pack SOURCE OUT --key PRIVATE_KEY [options]

Packs every file below SOURCE (hidden files and folders skipped; "<file>.kind" sidecars name a kind)
into bundles, one manifest, the version file and the name table Assets/zPak/AssetInfos.json, signed
with PRIVATE_KEY, and writes them to OUT/RESOURCES_KEY/<folder of the version file>/ laid out for the
download-address rule (extension-less names go into folders: zpak_ui -> zpak/ui.empty).

options:
  --key FILE             private key file from keygen (required)
  --release N            release number, must grow with every release (default 1)
  --expires-in SECONDS   validity of the version file from now (default 2592000, 30 days)
  --expires-at SECONDS   absolute expiry, UTC seconds since 1970 (overrides --expires-in)
  --version-file PATH    version file path below the content folder
                         (default bundles-windows/versions_dev_windows.json)
  --resources-key KEY    the content folder below the server root (default dev)
  --bundle-rule RULE     top: one bundle per top folder below Assets/zPak (default)
                         folder: one bundle per folder that holds files
  --content-version TXT  label for people (default r<release>)
  --manifest-name NAME   manifest file name (default manifest_main.json)

"Now" is the system clock, or SOURCE_DATE_EPOCH when set (reproducible output: same input, same bytes).
)";

constexpr const char* kKeygenHelp = R"(usage: gameshell-content keygen PRIVATE_OUT PUBLIC_OUT

Creates an Ed25519 key pair: the raw 32-byte seed and public key as 64 hex digits and a line break.
The private key file is created readable by its owner only. Existing files are not overwritten
unless --force is given.
)";

constexpr const char* kInspectHelp = R"(usage: gameshell-content inspect FILE [--public-key FILE]

Lists a version file, a manifest or a bundle (recognised from the content). Without --public-key a
signature is shown as present but not checked.
)";

constexpr const char* kVerifyHelp = R"(usage: gameshell-content verify OUT_DIR --public-key FILE [--version-file PATH] [--resources-key KEY]

Finds the version file at OUT_DIR/RESOURCES_KEY/PATH (the same options and defaults as pack) and
checks everything reachable from it: signatures, expiry, sizes and SHA-256 of manifests and bundles,
every bundle entry (decompressed and hashed), bundle tables against the manifest, and the name table.
Exit status 0 when everything is sound, 1 otherwise.
)";

// Describes the same fault rules that `FaultPlan::Parse` accepts; a new action has to be added in
// both places.
constexpr const char* kServeHelp = R"(usage: gameshell-content serve --root DIR [--port N] [--gate-config FILE] [--faults FILE]

A development content server bound to 127.0.0.1 only:
  GET/HEAD /<path>                 files below DIR (Range requests answered with 206)
  POST /api/server/checkresource   gate service: body {"url","md5","guid"}; answers the gate config
                                   (default {"HasUpdate": false, "ResourceData": ""})
  POST /api/LogWrenn               log service: each record is printed on stdout as one JSON line
  GET  /api/LogWrenn               the records received so far, as a JSON array
Prints "listening on http://127.0.0.1:PORT" when ready (--port 0, the default, picks a free port).
Access lines go to stderr. SIGINT or SIGTERM stops it cleanly (exit status 0).

--faults FILE: a JSON array of rules, first match wins:
  {"path": "/dev/*/zpak/*.empty", "count": 2, "status": 500}
  {"path": "^/dev/.*\\.json$", "delay_ms": 300}    ('^' starts a regular expression, else a glob)
  actions: "status": N | "delay_ms": N | "drop": true | "truncate": BYTES | "corrupt": true
           | "stall_after": BYTES (not with "drop")
  "count": N applies the rule to the first N matching requests (omitted: to all).
)";

// Looks at each argument, option values included, so `pack --key --help` shows the help instead of
// taking `--help` as a key file.
bool WantsHelp(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

// Returns the exit status of a failed command, so that callers can report and leave in one `return
// Fail(...)`.
int Fail(const std::string& message) {
    std::cerr << "gameshell-content: " << message << "\n";
    return 1;
}

// `RunVerify` calls this directly instead of `PackNow`, so expiry is judged by the real clock even
// when SOURCE_DATE_EPOCH is set.
std::int64_t SystemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// The packer's "now": SOURCE_DATE_EPOCH when set, for reproducible builds.
std::int64_t PackNow() {
    // The whole text has to be a number: `1700000000` is used, while `1700000000x` stops the
    // conversion before the end and falls through to the system clock.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        std::int64_t value = 0;
        const std::string_view text(epoch);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
            return value;
        }
    }
    return SystemNow();
}

// Translates the command line into `PackOptions`, lets `PackContent` do the work and prints its
// summary. Options are checked before packing starts, so a bad value here ends the command before
// anything is packed.
int RunPack(const std::vector<std::string>& arguments) {
    auto line = CommandLine::Parse(arguments,
                                   {"key", "release", "expires-in", "expires-at", "version-file", "resources-key",
                                    "bundle-rule", "content-version", "manifest-name"},
                                   {});
    if (!line) {
        return Fail(line.Error());
    }
    const CommandLine& args = line.Value();
    if (args.Positionals().size() != 2) {
        return Fail("pack needs SOURCE and OUT (see pack --help)");
    }
    tools::content::PackOptions options;
    options.SourceDirectory = args.Positionals()[0];
    options.OutputDirectory = args.Positionals()[1];
    const auto key = args.Value("key");
    if (!key) {
        return Fail("pack needs --key PRIVATE_KEY");
    }
    options.PrivateKeyFile = *key;
    auto release = args.Integer("release");
    auto expiresIn = args.Integer("expires-in");
    auto expiresAt = args.Integer("expires-at");
    // Each result has two layers: the result itself is false when the text is not an acceptable
    // number, and its value is an empty optional when the option was not given. Only the first
    // case is an error.
    for (const auto* number : {&release, &expiresIn, &expiresAt}) {
        if (!*number) {
            return Fail(number->Error());
        }
    }
    if (release.Value()) {
        if (*release.Value() < 0) {
            return Fail("--release must not be negative");
        }
        options.Release = static_cast<std::uint64_t>(*release.Value());
    }
    // Has to be set before the expiry is worked out, because an absolute expiry is converted
    // relative to it.
    options.Now = PackNow();
    if (expiresIn.Value()) {
        options.ExpiresInSeconds = *expiresIn.Value();
    }
    // Comes after `--expires-in` so that it wins when both are given. The packer takes a duration,
    // so the absolute time is converted: with now at 1000, `--expires-at 4600` gives 3600 seconds.
    // A time equal to now gives 0 and is refused too.
    if (expiresAt.Value()) {
        options.ExpiresInSeconds = *expiresAt.Value() - options.Now;
        if (options.ExpiresInSeconds <= 0) {
            return Fail("--expires-at lies in the past");
        }
    }
    // Passing the current member to `value_or` keeps the default of `PackOptions` when the option
    // is missing.
    options.VersionFilePath = args.Value("version-file").value_or(options.VersionFilePath);
    options.ResourcesKey = args.Value("resources-key").value_or(options.ResourcesKey);
    options.ContentVersion = args.Value("content-version").value_or("");
    options.ManifestName = args.Value("manifest-name").value_or(options.ManifestName);
    const std::string rule = args.Value("bundle-rule").value_or("top");
    if (rule == "top") {
        options.Rule = tools::content::BundleRule::TopFolder;
    } else if (rule == "folder") {
        options.Rule = tools::content::BundleRule::PerFolder;
    } else {
        return Fail("--bundle-rule: expected top or folder, got \"" + rule + "\"");
    }
    auto summary = tools::content::PackContent(options);
    if (!summary) {
        return Fail(summary.Error());
    }
    for (const tools::content::PackedBundle& bundle : summary.Value().Bundles) {
        std::cout << "bundle " << bundle.Name << ": " << bundle.AssetCount << " asset(s), " << bundle.Size << " bytes\n";
    }
    std::cout << "version file " << summary.Value().VersionFile.string() << ": release " << options.Release << ", "
              << summary.Value().AssetCount << " asset(s)\n";
    return 0;
}

// Creates a key pair and writes the private half to the first path and the public half to the
// second. Only the public key is echoed on stdout.
int RunKeygen(const std::vector<std::string>& arguments) {
    auto line = CommandLine::Parse(arguments, {}, {"force"});
    if (!line) {
        return Fail(line.Error());
    }
    const auto& positionals = line.Value().Positionals();
    if (positionals.size() != 2) {
        return Fail("keygen needs PRIVATE_OUT and PUBLIC_OUT (see keygen --help)");
    }
    // Both paths are checked before a key is generated, so one existing file stops the command
    // with neither file written.
    if (!line.Value().HasFlag("force")) {
        for (const std::string& file : positionals) {
            if (std::filesystem::exists(file)) {
                return Fail(file + ": exists already (give --force to replace it)");
            }
        }
    }
    auto pair = pc::GenerateKeyPair();
    if (!pair) {
        return Fail(pair.Error());
    }
    // Saved first: if this fails, the command ends before a public key without its private half is
    // written.
    if (auto saved = pc::SavePrivateKey(positionals[0], pair.Value().Private); !saved) {
        return Fail(saved.Error());
    }
    if (auto saved = pc::SavePublicKey(positionals[1], pair.Value().Public); !saved) {
        return Fail(saved.Error());
    }
    std::cout << "public key " << pc::ToHex(pair.Value().Public) << "\n";
    return 0;
}

int RunInspect(const std::vector<std::string>& arguments) {
    auto line = CommandLine::Parse(arguments, {"public-key"}, {});
    if (!line) {
        return Fail(line.Error());
    }
    if (line.Value().Positionals().size() != 1) {
        return Fail("inspect needs one FILE (see inspect --help)");
    }
    // Stays empty without `--public-key`, and the listing then shows a signature without checking
    // it. A key file that cannot be loaded is an error and does not fall back to that mode.
    std::optional<pc::PublicKey> key;
    if (const auto keyFile = line.Value().Value("public-key")) {
        auto loaded = pc::LoadPublicKey(*keyFile);
        if (!loaded) {
            return Fail(loaded.Error());
        }
        key = loaded.Value();
    }
    auto listing = tools::content::InspectContentFile(line.Value().Positionals()[0], key);
    if (!listing) {
        return Fail(listing.Error());
    }
    std::cout << listing.Value();
    return 0;
}

// Checks a packed folder and turns the report into output and an exit status. Usage errors go to
// stderr through `Fail`, while the findings are the command's result and go to stdout.
int RunVerify(const std::vector<std::string>& arguments) {
    auto line = CommandLine::Parse(arguments, {"public-key", "version-file", "resources-key"}, {});
    if (!line) {
        return Fail(line.Error());
    }
    const CommandLine& args = line.Value();
    if (args.Positionals().size() != 1) {
        return Fail("verify needs OUT_DIR (see verify --help)");
    }
    const auto key = args.Value("public-key");
    if (!key) {
        return Fail("verify needs --public-key FILE");
    }
    tools::content::VerifyOptions options;
    options.OutputDirectory = args.Positionals()[0];
    options.PublicKeyFile = *key;
    options.VersionFilePath = args.Value("version-file").value_or(options.VersionFilePath);
    options.ResourcesKey = args.Value("resources-key").value_or(options.ResourcesKey);
    options.Now = SystemNow();
    // Gives back a report and not a `Result`, so what passed is listed even when there are
    // problems.
    const tools::content::VerifyReport report = tools::content::VerifyContent(options);
    for (const std::string& checked : report.Checked) {
        std::cout << "ok " << checked << "\n";
    }
    for (const std::string& problem : report.Problems) {
        std::cout << "FAILED " << problem << "\n";
    }
    std::cout << (report.IsClean() ? "verified\n" : "verification failed\n");
    // Lets scripts and build steps rely on the exit status without reading the lines above.
    return report.IsClean() ? 0 : 1;
}

// Runs the server on a worker thread while this thread waits for a signal. The order matters:
// block the signals, create the server, start the worker, wait, stop, join. Only after the join is
// it known whether listening failed.
int RunServe(const std::vector<std::string>& arguments) {
    auto line = CommandLine::Parse(arguments, {"root", "port", "gate-config", "faults"}, {});
    if (!line) {
        return Fail(line.Error());
    }
    const CommandLine& args = line.Value();
    if (!args.Positionals().empty()) {
        return Fail("serve takes no positional arguments (see serve --help)");
    }
    tools::content::ServeOptions options;
    const auto root = args.Value("root");
    if (!root) {
        return Fail("serve needs --root DIR");
    }
    options.Root = *root;
    auto port = args.Integer("port");
    if (!port) {
        return Fail(port.Error());
    }
    // Without `--port` this is 0, which asks for any free port; the number actually bound is read
    // back from `Port()` below.
    options.Port = static_cast<int>(port.Value().value_or(0));
    if (const auto gate = args.Value("gate-config")) {
        options.GateConfig = *gate;
    }
    if (const auto faults = args.Value("faults")) {
        options.Faults = *faults;
    }

    // Signals are taken synchronously by this thread; blocking them first makes every thread the
    // server starts inherit the mask, so none of them is interrupted by a signal handler.
    sigset_t stopSignals;
    // This set is used twice, to block the signals and to wait for them. `sigwait` needs its
    // signals blocked, so a signal added here is covered in both places.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection that the client has closed could end the whole
    // process; ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // Binds the port already, so a port in use is reported here, before a thread exists that would
    // need joining. Log records go to stdout and access lines to stderr, which keeps the two
    // streams separable.
    auto server = tools::content::DevContentServer::Create(options, std::cout, std::cerr);
    if (!server) {
        return Fail(server.Error());
    }
    tools::content::DevContentServer& running = *server.Value();
    // Both flags are shared between this thread and the worker, hence atomic. `stopRequested`
    // tells the worker that the stop came from here, and `listenFailed` carries the outcome of
    // `Run` back.
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> listenFailed = false;
    // Captures the locals by reference, which is sound because the thread is joined before they go
    // out of scope.
    std::thread worker([&] {
        if (!running.Run()) {
            listenFailed = true;
        }
        if (!stopRequested) {
            // Wakes the waiting main thread when the server ends on its own.
            kill(getpid(), SIGTERM);
        }
    });
    // `std::endl` flushes, so a script that reads stdout through a pipe sees the port at once and
    // not when a buffer fills.
    std::cout << "listening on http://127.0.0.1:" << running.Port() << std::endl;
    int signal = 0;
    // A signal that arrived earlier is not lost: being blocked, it stays pending and is returned
    // here immediately. That covers a worker that ends before this line is reached.
    sigwait(&stopSignals, &signal);
    // Set before `Stop`, since `Stop` makes `Run` return and the worker then reads the flag. In
    // the reverse order the worker could take a requested stop for a server that ended on its own
    // and raise another SIGTERM.
    stopRequested = true;
    running.Stop();
    worker.join();
    // Read after the join, when the worker has finished writing it. The wait ends the same way for
    // a failed start and a requested stop; this flag tells them apart.
    if (listenFailed) {
        return Fail("the server stopped: cannot listen on port " + std::to_string(running.Port()));
    }
    // Goes to stderr because stdout carries the log records.
    std::cerr << "stopped (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")\n";
    return 0;
}

} // namespace

// Picks the command by its first argument and hands it the rest; the command's return value
// becomes the exit status.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The empty check comes first, so `arguments[0]` is not read when there is none. A bare call
    // prints the same text as a help request but exits with 1, so a script that forgot the command
    // notices.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        std::cout << kUsage;
        return arguments.empty() ? 1 : 0;
    }
    const std::string command = arguments[0];
    // Removes the command name, so the first positional a command sees is its own: for `pack a b`
    // the list is `a`, `b`.
    arguments.erase(arguments.begin());
    // Ties a command name to its help text and its function, so that dispatch and `--help` work
    // from the same row.
    struct Command {
        const char* Name;
        const char* Help;
        int (*Run)(const std::vector<std::string>&);
    };
    static constexpr Command kCommands[] = {
        {"pack", kPackHelp, RunPack},       {"keygen", kKeygenHelp, RunKeygen}, {"inspect", kInspectHelp, RunInspect},
        {"verify", kVerifyHelp, RunVerify}, {"serve", kServeHelp, RunServe},
    };
    for (const Command& candidate : kCommands) {
        if (command == candidate.Name) {
            // Handled before the command parses anything, so `pack --help` works without SOURCE,
            // OUT or a key.
            if (WantsHelp(arguments)) {
                std::cout << candidate.Help;
                return 0;
            }
            return candidate.Run(arguments);
        }
    }
    std::cerr << "gameshell-content: unknown command \"" << command << "\"\n" << kUsage;
    return 1;
}
