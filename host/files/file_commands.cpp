/*
 * Implements the seven inline file commands; each one reads its arguments, calls a file_io or
 * atomic-write helper, and turns the result into a Reply. Every path-taking command except
 * dir_exists reads its path through args.path, which refuses NUL characters. All arguments are
 * read and checked before the disk is touched, so a bad argument leaves no file behind.
 */
#include "host/files/file_commands.h"

#include <filesystem>

#include <sys/stat.h>

#include "host/base/atomic_write.h"
#include "host/base/byte_arguments.h"
#include "host/base/file_io.h"
#include "host/host_services.h"
#include "host/base/os_error.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

Reply fromWrite(const VoidResult &result) { return result ? Reply::null() : Reply::error(result.error()); }

Reply readTextFileCommand(const CommandArgs &args, HostServices &) {
    auto text = readTextFile(args.path("path"));
    return text ? Reply::json(std::move(*text)) : Reply::error(text.error());
}

Reply writeTextFileCommand(const CommandArgs &args, HostServices &) {
    std::string path = args.path("path");
    // The path is read first, so when both arguments are bad the error names `path`.
    std::string contents = args.string("contents");
    return fromWrite(writeAtomic(path, contents));
}

Reply readBinaryFileCommand(const CommandArgs &args, HostServices &) {
    auto bytes = readWholeFile(args.path("path"));
    return bytes ? Reply::bytes(std::move(*bytes)) : Reply::error(bytes.error());
}

Reply writeBinaryFileCommand(const CommandArgs &args, HostServices &host) {
    std::string path = args.path("path");
    // The bytes come either as Base64 or through an upload token that the host hands over once.
    // Decoding finishes before writeAtomic runs, so a bad payload writes nothing.
    auto bytes = bytesArgument(args, host, kFileBytes);
    if (!bytes) return Reply::error(bytes.error());
    return fromWrite(writeAtomic(path, std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size())));
}

Reply fileSizeCommand(const CommandArgs &args, HostServices &) {
    struct stat st{};
    // stat follows links, so a link reports the size of its target. On failure the answer is the
    // system's error text, for example "No such file or directory (os error 2)".
    if (::stat(args.path("path").c_str(), &st) != 0) return Reply::error(lastOsErrorText());
    return Reply::json(static_cast<std::uint64_t>(st.st_size));
}

Reply dirExistsCommand(const CommandArgs &args, HostServices &) {
    std::error_code ec;
    // Never fails: a path the system cannot even take names no folder.
    const std::string path = args.string("path");
    // The NUL test is done here because the raw string goes straight to the file system. The
    // error_code overload turns every other failure into false.
    return Reply::json(path.find('\0') == std::string::npos && fs::is_directory(path, ec));
}

Reply allowAssetCommand(const CommandArgs &args, HostServices &host) {
    host.allowAsset(args.path("path"));
    return Reply::null();
}

} // namespace

// All seven commands are inline, so they run on the window's thread and answer before dispatch
// returns.
void registerFileCommands(CommandTable &table) {
    table.add({"read_text_file", RunMode::Inline, readTextFileCommand});
    table.add({"write_text_file", RunMode::Inline, writeTextFileCommand});
    table.add({"read_binary_file", RunMode::Inline, readBinaryFileCommand});
    table.add({"write_binary_file", RunMode::Inline, writeBinaryFileCommand});
    table.add({"file_size", RunMode::Inline, fileSizeCommand});
    table.add({"dir_exists", RunMode::Inline, dirExistsCommand});
    table.add({"allow_asset", RunMode::Inline, allowAssetCommand});
}

} // namespace qmr
