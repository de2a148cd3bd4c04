// Entry point: reads the command line, builds the application context on a thread with a generous
// stack, then runs the desktop shell until the window closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <pthread.h>
#include <unistd.h>

#include "host/app_config.h"
#include "host/launch/command_line.h"
#include "host/launch/command_line_errors.h"
#include "host/command_module.h"
#include "host/launch/launch_commands.h"
#include "host/module_commands.h"
#include "host/shell/application.h"

namespace {

struct ContextJob {
    std::shared_ptr<qmr::LaunchInbox> inbox;
    std::optional<qmr::AppContext> context;
    std::string failure;
};

void *buildContext(void *arg) {
    auto *job = static_cast<ContextJob *>(arg);
    try {
        auto commands = qmr::buildAppCommands(job->inbox, qmr::commandModuleFolders());
        job->context.emplace(qmr::AppContext{std::move(commands.table), std::move(commands.preloadModules), job->inbox});
    } catch (const std::exception &e) {
        job->failure = e.what();
    }
    return nullptr;
}

// Building the context (the command table with every registration) runs on its own thread with an
// 8 MiB stack, as the shell's context builder expects; the starting thread waits for it.
std::optional<qmr::AppContext> makeContext(std::shared_ptr<qmr::LaunchInbox> inbox) {
    ContextJob job{std::move(inbox), std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, buildContext, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    if (!job.context) std::fprintf(stderr, "error while building the application context: %s\n", job.failure.c_str());
    return std::move(job.context);
}

std::vector<std::string> absolutePaths(const std::vector<std::string> &paths) {
    std::vector<std::string> result;
    for (const auto &path : paths) {
        std::error_code error;
        auto full = std::filesystem::absolute(path, error);
        result.push_back(error ? path : full.lexically_normal().string());
    }
    return result;
}

// A command-line run has no one at a screen: the window is drawn offscreen. Chromium's sandbox
// cannot start as root, where the run goes on without it as the test setup does.
void prepareHeadlessRun() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

// The speech engine's threads (OpenMP, in its worker process, which inherits this environment) meet
// after every step of the model. Spinning
// long while they wait takes the cores from each other on a busy machine (OpenMP's default: base
// decoding at 107 ms per token with three other busy processes on 2 cores), and not spinning at all
// makes every meeting a sleep and a wake (18 ms per token when idle). A short spin keeps both: 6.6 ms
// idle and 30 ms busy, as sleeping threads do. OpenMP reads this once, when it loads, so it is set
// before anything starts; a policy or count the user set is left alone.
void shortSpinningThreads() {
    if (!std::getenv("OMP_WAIT_POLICY")) setenv("GOMP_SPINCOUNT", "3000", 0);
}

} // namespace

int main(int argc, char **argv) {
    using Action = qmr::LaunchRequest::Action;
    shortSpinningThreads();
    auto launch = qmr::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (launch.action) {
    case Action::ShowHelp:
        std::fputs(qmr::usageText().c_str(), stdout);
        return EXIT_SUCCESS;
    case Action::ShowVersion:
        std::printf("%s %s\n", qmr::kAppConfig.productName, qmr::kAppConfig.version);
        return EXIT_SUCCESS;
    case Action::UsageError:
        std::fprintf(stderr, "quillmere: %s\nTry 'quillmere --help' for more information.\n", launch.error.c_str());
        return 2;
    case Action::OpenWindow:
    case Action::Transcribe:
        break;
    }

    auto inbox = std::make_shared<qmr::LaunchInbox>();
    bool headless = launch.action == Action::Transcribe;
    if (headless) {
        auto run = qmr::commandLineRunRequest(launch.transcribe);
        if (!run.error.empty()) {
            std::fprintf(stderr, "quillmere: %s\n", run.error.c_str());
            return EXIT_FAILURE;
        }
        inbox = std::make_shared<qmr::LaunchInbox>(std::move(run.request));
        prepareHeadlessRun();
    } else {
        inbox->addPaths(absolutePaths(launch.paths));
    }

    auto context = makeContext(inbox);
    if (!context) return EXIT_FAILURE;
    context->headless = headless;
    // Unattended runs and explicit new windows stand alone.
    context->joinRunningInstance = !headless && !launch.newWindow && !std::getenv("QMR_SELFTEST");
    // Qt and Chromium read their own options from the command line; a command-line run has none for them.
    int qtArgc = headless ? 1 : argc;
    if (headless && !launch.transcribe.verbose) qmr::silenceForeignDiagnostics();
    return qmr::runApplication(qtArgc, argv, *context);
}
