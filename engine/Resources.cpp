/*
 * Loads files below the data folder in two ways. Text assets and templates are read at once on the
 * calling thread and come back as a Result. A local file request instead gets a number and a
 * stored completion source, and its read is posted to a worker; the answer returns through the
 * runtime's main-thread queue, where the number finds the source again and completes it. Because
 * the table of sources stays on one thread, it needs no lock.
 */
#include "engine/Resources.h"

#include "engine/FileContents.h"
#include "engine/FileReadWorker.h"
#include "engine/Runtime.h"

#include <array>
#include <cassert>
#include <exception>
#include <system_error>

namespace engine {

namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::array<std::string_view, 3> kTextExtensions = {".json", ".txt", ".bytes"};

// The value 0 to 15 of a hex digit in either case, or -1 for other characters, which
// PercentDecoded uses as its validity test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// "%20" and friends as the bytes they stand for; a '%' not followed by two hex digits stays as it is.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

// Runs on the worker thread, so it works on its arguments alone and touches no Resources member.
// Failures are put into the response, since the request has no other way to report them.
LocalFileResponse ReadResponse(const std::filesystem::path& path, const std::string& address) {
    LocalFileResponse response;
    Result<std::string> content = ReadFileContents(path);
    if (!content) {
        response.error = address + ": " + content.Error();
        return response;
    }
    try {
        const std::string& bytes = content.Value();
        response.bytes.assign(bytes.begin(), bytes.end());
        // Set only after the copy succeeded; if assign throws, `ok` stays false and the handler
        // below fills in the error.
        response.ok = true;
    } catch (const std::exception& failure) {
        response.error = address + ": " + failure.what();
    }
    return response;
}

} // namespace

/// Operations waiting for their file, by request number. Only the main thread touches it; the worker
/// reaches it through a weak pointer carried back to the main thread.
struct Resources::PendingReads {
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, CompletionSource<LocalFileResponse>> sources;
};

Resources::Resources(std::filesystem::path dataDirectory)
    : _dataDirectory(std::move(dataDirectory)), _pending(std::make_shared<PendingReads>()) {}

// Defined here because unique_ptr needs the complete FileReadWorker type to delete it, and the
// header only declares it.
Resources::~Resources() {
    // The worker goes first: once it is joined, nothing can post a completion any more.
    _worker.reset();
}

Result<std::string> Resources::LoadText(std::string_view path) const {
    for (const std::string_view extension : kTextExtensions) {
        // The extension is appended, not substituted, so a dot in the name survives: "a.b" looks
        // for "a.b.json" first.
        const std::filesystem::path file = BuiltInDirectory() / (std::string(path) + std::string(extension));
        std::error_code error;
        // With the error_code overload, a path that cannot be examined counts as not found instead
        // of throwing.
        if (std::filesystem::is_regular_file(file, error)) {
            return ReadFileContents(file);
        }
    }
    return Result<std::string>::Fail("Resources/" + std::string(path) +
                                     ": no such text asset (looked for .json, .txt and .bytes)");
}

Result<std::shared_ptr<const Template>> Resources::LoadTemplate(std::string_view path) {
    using Loaded = Result<std::shared_ptr<const Template>>;
    const std::string key(path);
    if (const auto cached = _templates.find(key); cached != _templates.end()) {
        return Loaded::Ok(cached->second);
    }
    const std::string sourceName = key + ".prefab";
    Result<std::string> text = ReadFileContents(BuiltInDirectory() / sourceName);
    if (!text) {
        return Loaded::Fail("Resources/" + sourceName + ": no such template (" + text.Error() + ")");
    }
    Loaded parsed = Template::Parse(text.Value(), sourceName);
    // Failures are not cached, so a later call reads and parses the file again. A cached template
    // is not reread if its file changes.
    if (parsed) {
        _templates.emplace(key, parsed.Value());
    }
    return parsed;
}

AsyncOperation<LocalFileResponse> Resources::GetLocalFile(std::string_view address) {
    std::filesystem::path path = address.starts_with(kFileScheme)
                                     ? std::filesystem::path(PercentDecoded(address.substr(kFileScheme.size())))
                                     : std::filesystem::path(std::string(address));
    if (path.is_relative()) {
        path = _dataDirectory / path;
    }

    const std::uint64_t id = _pending->next++;
    CompletionSource<LocalFileResponse> source;
    _pending->sources.emplace(id, source);
    AsyncOperation<LocalFileResponse> operation = source.Operation();

    // Looked up here, on the main thread, so that the worker needs just the pointer. The queue
    // must outlive the worker; Runtime ensures this by resetting Resources while its queue member
    // still exists.
    MainThreadQueue* queue = &Runtime::Current().Queue();
    if (!_worker) {
        _worker = std::make_unique<FileReadWorker>();
    }
    // The job owns copies of the path and address, because the caller's string_view may be gone by
    // the time the read runs.
    _worker->Post([queue, pending = std::weak_ptr<PendingReads>(_pending), id, path = std::move(path),
                   address = std::string(address)] {
        LocalFileResponse response = ReadResponse(path, address);
        // `mutable` lets the response be moved into Complete; otherwise the captured bytes would
        // be const and get copied.
        queue->Post([pending, id, response = std::move(response)]() mutable {
            const std::shared_ptr<PendingReads> reads = pending.lock();
            if (!reads) {
                return;
            }
            const auto found = reads->sources.find(id);
            if (found == reads->sources.end()) {
                return;
            }
            // Taken out of the table before completing, so code resumed by Complete can start new
            // requests without disturbing an iterator still in use.
            const CompletionSource<LocalFileResponse> completing = std::move(found->second);
            reads->sources.erase(found);
            completing.Complete(std::move(response));
        });
    });
    return operation;
}

} // namespace engine
