// gs_download_bench: the asset package's end-to-end download against curl and aria2c, on one nginx
// serving generated content from loopback. Prints a Markdown report on standard output.

#include "bench/download/ContentSet.h"
#include "tools/nginx/NginxProcess.h"
#include "bench/download/PackageDownload.h"
#include "bench/download/ToolDownload.h"

#include "engine/Log.h"
#include "platform/contentformat/Signing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench::download {

using tools::NginxProcess;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The defaults are repeated in the usage text and must change together with it. An empty
// WorkDirectory asks for a new temporary folder. Parallel has no command line option.
struct Options {
    int Repeat = 3;
    int Parallel = 16;
    int BundlesA = 2000;
    int BundlesB = 16;
    bool RunA = true;
    bool RunB = true;
    bool RunTools = true;
    std::filesystem::path WorkDirectory;
    std::filesystem::path Nginx = NginxProcess::kDefaultBinary;
    bool KeepWorkDirectory = false;
};

void PrintUsage() {
    std::cerr << "usage: gs_download_bench [--repeat N] [--set A|B] [--bundles-a N] [--bundles-b N] [--no-tools]\n"
                 "                         [--work-dir DIR] [--keep] [--nginx PATH]\n"
                 "  --repeat N     measurements per row, the median is reported (default 3)\n"
                 "  --set A|B      only this set (A: 16 KiB bundles, B: 16 MiB bundles)\n"
                 "  --bundles-a N  bundle count of set A (default 2000); --bundles-b N likewise (default 16)\n"
                 "  --no-tools     skip curl and aria2c (for profiling the package alone)\n"
                 "  --work-dir DIR where content, caches and downloads go (default: a new folder in $TMPDIR)\n"
                 "  --keep         leave the work folder in place\n"
                 "  --nginx PATH   the nginx binary (default /usr/sbin/nginx)\n";
}

// Returns false on an unknown option, a missing value or a bad one. Options read before that point
// stay changed, so the caller must not go on with them; Run prints the usage and exits with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Advances the loop's own index, so the value is not read again as an option. At the end
        // of the arguments it returns null and leaves the index alone.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const auto number = [&](int& target) {
            const char* text = value();
            // atoi gives 0 for text without a leading number, so "abc", "0" and "-3" are all
            // refused. This keeps Repeat at 1 or more, which Median relies on.
            if (text == nullptr || std::atoi(text) <= 0) {
                return false;
            }
            target = std::atoi(text);
            return true;
        };
        if (argument == "--repeat") {
            if (!number(options.Repeat)) {
                return false;
            }
        } else if (argument == "--bundles-a") {
            if (!number(options.BundlesA)) {
                return false;
            }
        } else if (argument == "--bundles-b") {
            if (!number(options.BundlesB)) {
                return false;
            }
        } else if (argument == "--set") {
            const char* text = value();
            if (text == nullptr || (std::string(text) != "A" && std::string(text) != "B")) {
                return false;
            }
            // Both flags are set together, so a repeated option replaces the earlier choice:
            // "--set A --set B" runs B alone.
            options.RunA = std::string(text) == "A";
            options.RunB = std::string(text) == "B";
        } else if (argument == "--no-tools") {
            options.RunTools = false;
        } else if (argument == "--work-dir") {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            options.WorkDirectory = text;
        } else if (argument == "--nginx") {
            const char* text = value();
            if (text == nullptr) {
                return false;
            }
            options.Nginx = text;
        } else if (argument == "--keep") {
            options.KeepWorkDirectory = true;
        } else {
            return false;
        }
    }
    return true;
}

/// The work folder, removed on every way out that runs destructors.
class WorkFolder {
public:
    WorkFolder(std::filesystem::path path, bool keep) : _path(std::move(path)), _keep(keep) {}
    // Not copyable, because a copy's destructor would remove the folder while the other object
    // still refers to it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() {
        if (!_keep && !_path.empty()) {
            // The error_code overload keeps a file system failure from being thrown out of the
            // destructor; a folder that cannot be removed is left behind without a message.
            std::error_code error;
            std::filesystem::remove_all(_path, error);
        }
    }
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
    bool _keep;
};

// A named folder is created if needed and may already exist; its path is made absolute, so it no
// longer depends on the current directory. Without a name, a unique folder is made below TMPDIR,
// or below /tmp when that variable is unset or empty.
engine::Result<std::filesystem::path> MakeWorkFolder(const Options& options) {
    if (!options.WorkDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.WorkDirectory, error);
        if (error) {
            return engine::Result<std::filesystem::path>::Fail(options.WorkDirectory.string() +
                                                               ": cannot be created: " + error.message());
        }
        return engine::Result<std::filesystem::path>::Ok(std::filesystem::absolute(options.WorkDirectory));
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/gs_download_bench.XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so after success the pattern
    // holds the real path and is returned as the result.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return engine::Result<std::filesystem::path>::Fail("cannot create a temporary folder from " + pattern);
    }
    return engine::Result<std::filesystem::path>::Ok(pattern);
}

// Takes a copy, so that sorting leaves the caller's values in the order they were measured, which
// RunList prints. The input must not be empty. An even count averages the two middle values: 1, 2,
// 3, 4 gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string RunList(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        text += (text.empty() ? "" : ", ") + Fixed(value, 3);
    }
    return text;
}

/// First line of a command's combined output ("curl 7.88.1 (x86_64-pc-linux-gnu) ..."), or "?".
std::string FirstLine(const std::string& command) {
    // Standard error is merged in because nginx prints its version there. When the shell cannot
    // find a command, its error message becomes the line that is returned.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return "?";
    }
    char line[512] = {};
    const bool got = std::fgets(line, sizeof(line), pipe) != nullptr;
    ::pclose(pipe);
    // The question mark stands for a command that printed nothing; the loop below then strips the
    // line end that fgets keeps.
    std::string text = got ? line : "?";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// One line of the result table. Seconds gains one value per round, and in package rows Steps gains
// its entry at the same time, so both have the same length. Tool rows leave Steps empty, which is
// how PrintReport knows to skip them in the table of steps.
struct Row {
    std::string Downloader;
    std::vector<double> Seconds;
    /// Package rows: the steps of the run whose total is the median.
    std::vector<PackageTimes> Steps;
};

// The set is only pointed to, so the vector that holds it must neither grow nor go away before the
// report is printed. The two warm vectors get one value per round, one for each verify mode.
struct SetReport {
    const ContentSet* Set = nullptr;
    std::vector<Row> Rows;
    std::vector<double> WarmHash;
    std::vector<double> WarmSize;
};

/// Writes back what earlier steps left dirty (the generated content, an earlier run's files), so that
/// no measurement pays for another's writes: the package's sync flushes the whole file system of its
/// cache and would otherwise write all of it.
void SettleDisk() {
    ::sync();
}

/// Progress lines go to standard error; the report owns standard output.
void Note(const std::string& text) {
    std::cerr << "[gs_download_bench] " << text << std::endl;
}

// Measures one set in two phases: cold downloads into empty folders, round by round, then warm
// starts on a cache that the cold phase filled. The first failure ends the measurement; folders
// written so far are then left to the WorkFolder destructor.
engine::Status MeasureSet(const ContentSet& set, const NginxProcess& server, const std::string& publicKey,
                          const Options& options, const std::filesystem::path& work, SetReport& report) {
    report.Set = &set;
    const std::string base = server.Address() + "/" + set.BasePath();
    struct PackageRow {
        std::string label;
        int concurrency;
    };
    // The two concurrency values must differ, since the run folder's name is built from them. With
    // equal values the second row would start on the cache that the first had just filled and
    // would measure no cold download.
    const std::vector<PackageRow> packageRows = {
        {"package, Concurrency " + std::to_string(options.Parallel), options.Parallel},
        {"package, Concurrency 8 (default)", 8}};
    std::vector<Tool> tools;
    if (options.RunTools) {
        tools = {Tool::Curl, Tool::Aria2c};
    }
    // Rows are created in the order in which each round measures: package rows first, then the
    // tools. The rowIndex counter below depends on that order, so a change here needs the same
    // change in the loops.
    report.Rows.clear();
    for (const PackageRow& row : packageRows) {
        report.Rows.push_back({row.label, {}, {}});
    }
    for (const Tool tool : tools) {
        report.Rows.push_back({ToolName(tool) + " (" + std::to_string(options.Parallel) + " parallel)", {}, {}});
    }
    // Every run writes into a folder of its own, and all of them are removed only after the set:
    // deleting files between runs would leave the disk trimming freed blocks while the next run
    // syncs, a cost only the package (the one downloader that syncs) would pay.
    std::vector<std::filesystem::path> written;
    // Hands out a fresh path and records it for the removal at the end. The second round of set A
    // at concurrency 16 gets "run-seta-package16-2".
    const auto runFolder = [&](const std::string& what, int round) {
        written.push_back(work / ("run-" + set.Shape().Name + "-" + what + "-" + std::to_string(round + 1)));
        return written.back();
    };
    std::filesystem::path warmCache;
    // Rounds interleave the downloaders, so a drift of the machine spreads over all of them.
    for (int round = 0; round < options.Repeat; ++round) {
        // Starts again at the first row in each round, so that every round adds one value to every
        // row.
        std::size_t rowIndex = 0;
        for (const PackageRow& row : packageRows) {
            PackageTarget target;
            target.BaseAddress = base;
            target.PublicKeyHex = publicKey;
            target.Concurrency = row.concurrency;
            target.CacheDirectory = runFolder("package" + std::to_string(row.concurrency), round);
            SettleDisk();
            auto times = MeasurePackageDownload(set, target);
            if (!times) {
                return engine::Status::Fail("package download of set " + set.Shape().Name + " (Concurrency " +
                                            std::to_string(row.concurrency) + "): " + times.Error());
            }
            Row& out = report.Rows[rowIndex++];
            out.Seconds.push_back(times.Value().Total());
            out.Steps.push_back(times.Value());
            Note("set " + set.Shape().Name + " round " + std::to_string(round + 1) + ": " + out.Downloader + ": " +
                 Fixed(times.Value().Total(), 3) + " s");
            // Overwritten in each round, so the warm starts use the cache from the last round of
            // the row with options.Parallel; with three rounds that is the folder ending in
            // "package16-3".
            if (row.concurrency == options.Parallel) {
                warmCache = target.CacheDirectory;
            }
        }
        for (const Tool tool : tools) {
            const std::filesystem::path output = runFolder(ToolName(tool), round);
            SettleDisk();
            auto seconds = MeasureTool(tool, set, server.Address(), work, output, options.Parallel);
            if (!seconds) {
                return engine::Status::Fail(seconds.Error());
            }
            Row& out = report.Rows[rowIndex++];
            out.Seconds.push_back(seconds.Value());
            Note("set " + set.Shape().Name + " round " + std::to_string(round + 1) + ": " + out.Downloader + ": " +
                 Fixed(seconds.Value(), 3) + " s");
        }
    }
    PackageTarget warm;
    warm.BaseAddress = base;
    warm.PublicKeyHex = publicKey;
    warm.Concurrency = options.Parallel;
    warm.CacheDirectory = warmCache;
    // Both modes run on the same filled cache and alternate within a round, so a slow phase of the
    // machine touches both series instead of one.
    for (int round = 0; round < options.Repeat; ++round) {
        for (const auto mode : {platform::assets::VerifyMode::SizeAndHash, platform::assets::VerifyMode::Size}) {
            SettleDisk();
            auto seconds = MeasureWarmStart(set, warm, mode);
            if (!seconds) {
                return engine::Status::Fail("warm start of set " + set.Shape().Name + ": " + seconds.Error());
            }
            (mode == platform::assets::VerifyMode::SizeAndHash ? report.WarmHash : report.WarmSize)
                .push_back(seconds.Value());
        }
    }
    // Must come after the warm starts, because the cache they read is one of these folders. A
    // failed removal is ignored here and does not spoil the figures already taken.
    for (const std::filesystem::path& folder : written) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // Writes out the effects of the removals before the next set is measured.
    SettleDisk();
    return engine::Succeeded();
}

// Whole units by integer division: 16384 bytes become "16 KiB" and 16777216 become "16 MiB". The
// letter comes from the set's name, where anything but "seta" is labelled B, so a third set would
// need its own case.
std::string SetLabel(const ContentSet& set) {
    const ContentSetShape& shape = set.Shape();
    const std::string size = shape.BundleSize >= 1024 * 1024 ? std::to_string(shape.BundleSize / (1024 * 1024)) + " MiB"
                                                             : std::to_string(shape.BundleSize / 1024) + " KiB";
    return shape.Name == "seta" ? "A: " + std::to_string(shape.BundleCount) + " x " + size
                                : "B: " + std::to_string(shape.BundleCount) + " x " + size;
}

// Collects the whole report in memory and writes it to standard output in one go at the end. Every
// row and both warm series need at least one value, since each of them goes through Median.
void PrintReport(const std::vector<SetReport>& reports, const Options& options, const std::string& command) {
    std::ostringstream out;
    out << "## Download benchmark\n\n";
    out << "- machine: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores (nproc)\n";
    out << "- server: " << FirstLine(options.Nginx.string() + " -v") << ", loopback, sendfile on\n";
    if (options.RunTools) {
        out << "- " << FirstLine("curl --version") << "\n";
        out << "- " << FirstLine("aria2c --version") << "\n";
    }
    out << "- command: `" << command << "`\n";
    out << "- each figure is the median of " << options.Repeat
        << " runs; files = version file + manifest + bundles; MiB/s = all bytes / median time\n\n";

    out << "| Set | Downloader | Median (s) | Runs (s) | MiB/s | vs curl |\n";
    out << "|---|---|---:|---|---:|---:|\n";
    for (const SetReport& report : reports) {
        const double mib = static_cast<double>(report.Set->TotalBytes()) / kMiB;
        // Found in a pass of its own, because the package rows are printed before the curl row is
        // reached. It stays 0 when the tools were skipped, and the last column then shows "-". The
        // match relies on the row's label starting with "curl".
        double curlRate = 0;
        for (const Row& row : report.Rows) {
            if (row.Downloader.starts_with("curl")) {
                curlRate = mib / Median(row.Seconds);
            }
        }
        for (const Row& row : report.Rows) {
            const double median = Median(row.Seconds);
            // All bytes of the set over the median time, so 32 MiB in 0.5 s gives 64 MiB/s. The
            // last column divides this by curl's rate: above 1 is faster than curl.
            const double rate = mib / median;
            out << "| " << SetLabel(*report.Set) << " (" << report.Set->Files().size() << " files, " << Fixed(mib, 1)
                << " MiB) | " << row.Downloader << " | " << Fixed(median, 3) << " | " << RunList(row.Seconds) << " | "
                << Fixed(rate, 1) << " | " << (curlRate > 0 ? Fixed(rate / curlRate, 2) : std::string("-")) << " |\n";
        }
    }

    out << "\nPackage steps (run with the median total; seconds):\n\n";
    out << "| Set | Downloader | Initialize | CheckUpdate | Manifests | DownloadSize | Bundles |\n";
    out << "|---|---|---:|---:|---:|---:|---:|\n";
    for (const SetReport& report : reports) {
        for (const Row& row : report.Rows) {
            if (row.Steps.empty()) {
                continue;
            }
            const double median = Median(row.Seconds);
            // With an odd number of runs one total equals the median. With an even number the
            // median lies between two runs, and the nearest is taken, the earlier one on a tie:
            // totals 1.0, 1.5, 2.0 and 3.0 have the median 1.75, and the run of 1.5 is shown.
            const auto closest =
                std::min_element(row.Steps.begin(), row.Steps.end(), [&](const auto& a, const auto& b) {
                    return std::abs(a.Total() - median) < std::abs(b.Total() - median);
                });
            out << "| " << SetLabel(*report.Set) << " | " << row.Downloader << " | " << Fixed(closest->Initialize, 3)
                << " | " << Fixed(closest->CheckUpdate, 3) << " | " << Fixed(closest->Manifests, 3) << " | "
                << Fixed(closest->DownloadSize, 3) << " | " << Fixed(closest->Bundles, 3) << " |\n";
        }
    }

    out << "\nWarm start (a fresh package's InitializeAsync on the filled cache):\n\n";
    out << "| Set | VerifyMode | Median (s) | Runs (s) |\n";
    out << "|---|---|---:|---|\n";
    for (const SetReport& report : reports) {
        out << "| " << SetLabel(*report.Set) << " | SizeAndHash | " << Fixed(Median(report.WarmHash), 3) << " | "
            << RunList(report.WarmHash) << " |\n";
        out << "| " << SetLabel(*report.Set) << " | Size | " << Fixed(Median(report.WarmSize), 3) << " | "
            << RunList(report.WarmSize) << " |\n";
    }
    std::cout << out.str() << std::flush;
}

// Returns 2 for a bad command line, 1 for any later failure and 0 after a full report. The steps
// build on each other: work folder, keys, server, content, measurements, report. Failures return
// instead of calling exit, so the destructors still run.
int Run(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage();
        return 2;
    }
    // Rebuilt from the arguments with a fixed program name, so that the report shows the options
    // but not the path the program was started from.
    std::string command = "gs_download_bench";
    for (int i = 1; i < argc; ++i) {
        command += std::string(" ") + argv[i];
    }
    auto made = MakeWorkFolder(options);
    if (!made) {
        std::cerr << "gs_download_bench: error: " << made.Error() << "\n";
        return 1;
    }
    // Declared before the server, so it is destroyed after it: the folder goes away only once the
    // server object is gone.
    const WorkFolder work(made.Value(), options.KeepWorkDirectory);
    const auto fail = [](const std::string& error) {
        std::cerr << "gs_download_bench: error: " << error << "\n";
        return 1;
    };

    // A new pair for each run. The private key signs the generated sets, and the public key goes
    // as hex to the package downloads, so both must come from this one pair.
    auto keys = platform::content::GenerateKeyPair();
    if (!keys) {
        return fail("cannot generate a key pair: " + keys.Error());
    }
    const std::filesystem::path served = work.Path() / "www";
    std::error_code error;
    std::filesystem::create_directories(served, error);
    if (error) {
        return fail(served.string() + ": cannot be created: " + error.message());
    }
    // The server first, so that a missing nginx fails before any content is generated.
    NginxProcess server;
    // The server's own folder lies beside "www" and not inside it, which keeps its files out of
    // the served content.
    if (auto started = server.Start(options.Nginx, served, work.Path() / "nginx"); !started) {
        return fail(started.Error());
    }
    Note("nginx serves " + served.string() + " at " + server.Address());

    std::vector<ContentSetShape> shapes;
    if (options.RunA) {
        // With the default counts set A holds 2000 x 16 KiB, about 31 MiB in many small files, and
        // set B 16 x 16 MiB, 256 MiB in a few large ones. The last number is the seed, and it
        // differs so that the sets do not share content.
        shapes.push_back({"seta", options.BundlesA, 16 * 1024, 1});
    }
    if (options.RunB) {
        shapes.push_back({"setb", options.BundlesB, 16 * 1024 * 1024, 2});
    }
    // Filled completely before anything is measured. MeasureSet stores pointers to these elements,
    // and a later push_back could move them and leave the reports pointing at freed memory.
    std::vector<ContentSet> sets;
    for (const ContentSetShape& shape : shapes) {
        Note("generating set " + shape.Name + ": " + std::to_string(shape.BundleCount) + " bundles of " +
             std::to_string(shape.BundleSize) + " bytes");
        auto set = ContentSet::Generate(served, shape, keys.Value().Private);
        if (!set) {
            return fail(set.Error());
        }
        sets.push_back(std::move(set).Value());
    }

    // The package's own lines are not part of what is measured; failures still come back as errors.
    engine::Log::SetMinimumLevel(engine::LogLevel::Warning);
    // Sized up front, one report per set at the same index, so MeasureSet can fill its element in
    // place.
    std::vector<SetReport> reports(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (auto measured = MeasureSet(sets[i], server, platform::content::ToHex(keys.Value().Public), options,
                                       work.Path(), reports[i]);
            !measured) {
            return fail(measured.Error());
        }
    }
    // The measurements are over, and the report only runs the nginx binary for its version line,
    // so it does not need the running server.
    server.Stop();
    PrintReport(reports, options, command);
    return 0;
}

} // namespace

} // namespace bench::download

int main(int argc, char** argv) {
    return bench::download::Run(argc, argv);
}
