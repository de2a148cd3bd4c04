/*
 * Registers the network commands in the command table. Three HTTP exchanges differ only in how the
 * request body is supplied. Four model-cache commands call the functions of model_cache.h and turn
 * their std::expected results into replies. Each HTTP command gets its time limit from HttpLimits
 * and the host's stop token when it runs. All of them go through exchange, which builds the
 * client, then the request, then the body, before sending.
 */
#include "net_commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "host/base/byte_arguments.h"
#include "host/host_services.h"
#include "host/net/http_client.h"
#include "host/net/model_cache.h"
#include "host/base/os_error.h"
#include "host/settings/service_config.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

using std::chrono::milliseconds;

// `headers`: an array of [name, value] string pairs, kept in the order given.
HeaderList readHeaders(const CommandArgs &args) {
    const Json &value = args.value("headers");
    constexpr const char *expected = "a sequence of [name, value] string pairs";
    if (!value.is_array()) args.invalid("headers", expected);
    HeaderList headers;
    headers.reserve(value.size());
    // Pairs keep their order, and duplicate names stay as separate entries. Any element that is
    // not exactly two strings reports the whole argument as invalid.
    for (const Json &pair : value) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            args.invalid("headers", expected);
        headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return headers;
}

// A success becomes the result's JSON; a failure becomes its error text.
Reply answer(std::expected<HttpResult, std::string> result) {
    return result ? Reply::json(result->toJson()) : Reply::error(std::move(result.error()));
}

// Makes the client, builds the request, lets `attachBody` add the body, sends and collects. The
// exchange ends early when the application closes.
template <class AttachBody>
Reply exchange(milliseconds limit, std::stop_token stop, const std::string &method, const std::string &url,
               const HeaderList &headers, AttachBody attachBody) {
    // Either step can end the command with an error reply before anything is sent.
    auto client = makeHttpClient(limit);
    if (!client) return Reply::error(client.error());
    auto request = buildHttpRequest(std::move(*client), method, url, headers);
    if (!request) return Reply::error(request.error());
    attachBody(*request);
    // The stop token is attached before sending, so a stop of the host covers the whole exchange,
    // including the wait for the response.
    request->stopWhen(std::move(stop));
    return answer(sendAndCollect(*request));
}

Reply httpRequest(const CommandArgs &args, milliseconds limit, std::stop_token stop) {
    std::string method = args.string("method");
    std::string url = args.string("url");
    HeaderList headers = readHeaders(args);
    // A missing body sends the request without one; an empty string is still set as the body.
    std::optional<std::string> body = args.optionalString("body");
    return exchange(limit, std::move(stop), method, url, headers, [&](HttpRequest &request) {
        if (body) request.setBody(std::move(*body));
    });
}

Reply httpBinary(const CommandArgs &args, HostServices &host, milliseconds limit, std::stop_token stop) {
    std::string method = args.string("method");
    std::string url = args.string("url");
    HeaderList headers = readHeaders(args);
    auto bytes = bytesArgument(args, host, kBodyBytes);
    // A bytes argument that cannot be read fails before any client is made.
    if (!bytes) return Reply::error(bytes.error());
    return exchange(limit, std::move(stop), method, url, headers,
                    [&](HttpRequest &request) { request.setBody(std::move(*bytes)); });
}

Reply httpUploadFile(const CommandArgs &args, milliseconds limit, std::stop_token stop) {
    std::string method = args.string("method");
    std::string url = args.string("url");
    HeaderList headers = readHeaders(args);
    std::string path = args.path("path");

    // The file is checked before the URL and the method, and before anything goes on the network.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return Reply::error(lastOsErrorText());
    struct stat st{};
    if (::fstat(file.get(), &st) != 0) return Reply::error(lastOsErrorText());
    // Opening read-only can succeed on a directory, so the type is checked after fstat and
    // reported as the EISDIR text.
    if (S_ISDIR(st.st_mode)) return Reply::error(osErrorText(EISDIR));
    // The size is taken from the open descriptor, and both are handed to the request together.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    return exchange(limit, std::move(stop), method, url, headers,
                    [&](HttpRequest &request) { request.setFileBody(std::move(file), size); });
}

void emitModelProgress(HostServices &host, const std::string &url, std::uint64_t loaded, std::uint64_t total) {
    try {
        host.emitEvent("qmr://model-progress", Json{{"url", url}, {"loaded", loaded}, {"total", total}});
    } catch (...) {
        // Progress is a courtesy to the page; a failed event must not fail the download.
    }
}

Reply modelFetch(const CommandArgs &args, HostServices &host) {
    std::string url = args.string("url");
    ModelFetchOptions options;
    // A stop of the host ends the download, or the wait for another fetch of the same file, with
    // "cancelled".
    options.stop = host.stopToken();
    auto file = fetchModelFile(url, hubPrefix(), [&](std::uint64_t loaded, std::uint64_t total) {
        emitModelProgress(host, url, loaded, total);
    }, options);
    return file ? Reply::json(lossyUtf8(file->string())) : Reply::error(std::move(file.error()));
}

Reply modelSetAside(const CommandArgs &args, HostServices &) {
    auto aside = setAsideModelFile(args.string("url"), hubPrefix());
    if (!aside) return Reply::error(std::move(aside.error()));
    // There are three outcomes: the error text, the new path, or null when the cache had no such
    // file.
    return *aside ? Reply::json(lossyUtf8((*aside)->string())) : Reply::null();
}

Reply modelsSize(const CommandArgs &, HostServices &) {
    auto size = modelCacheSize();
    return size ? Reply::json(*size) : Reply::error(std::move(size.error()));
}

Reply modelsClear(const CommandArgs &, HostServices &) {
    auto cleared = clearModelCache();
    return cleared ? Reply::null() : Reply::error(std::move(cleared.error()));
}

} // namespace

void registerNetCommands(CommandTable &table, const HttpLimits &limits) {
    using Body = Reply (*)(const CommandArgs &, milliseconds, std::stop_token);
    // Adapts a body that takes a limit and a stop token into a CommandBody. The limit is captured
    // by value, and the host's stop token is read each time the command runs.
    auto withLimit = [](Body body, milliseconds limit) -> CommandBody {
        return [body, limit](const CommandArgs &args, HostServices &host) { return body(args, limit, host.stopToken()); };
    };
    table.add({"http_request", RunMode::Task, withLimit(httpRequest, limits.request)});
    // http_binary also needs HostServices for bytesArgument, so it gets its own lambda instead of
    // withLimit.
    table.add({"http_binary", RunMode::Task, [limit = limits.binary](const CommandArgs &args, HostServices &host) {
                   return httpBinary(args, host, limit, host.stopToken());
               }});
    table.add({"http_upload_file", RunMode::Task, withLimit(httpUploadFile, limits.upload)});
    // model_fetch takes no HttpLimits entry; the download runs under the default options of
    // ModelFetchOptions apart from the stop token.
    table.add({"model_fetch", RunMode::Task, modelFetch});
    // The names and run modes here are the ones kNetCommandSpecs announces; the set-aside, size
    // and clear commands run Inline.
    table.add({"model_set_aside", RunMode::Inline, modelSetAside});
    table.add({"models_size", RunMode::Inline, modelsSize});
    table.add({"models_clear", RunMode::Inline, modelsClear});
}

} // namespace qmr
