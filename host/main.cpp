// Entry point: builds the application context on a thread with a generous stack, then runs the
// desktop shell until the window closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <pthread.h>

#include "host/commands.h"
#include "host/shell/application.h"

namespace {

struct ContextJob {
    std::optional<qmr::AppContext> context;
    std::string failure;
};

void *buildContext(void *arg) {
    auto *job = static_cast<ContextJob *>(arg);
    try {
        job->context.emplace(qmr::AppContext{qmr::buildCommandTable()});
    } catch (const std::exception &e) {
        job->failure = e.what();
    }
    return nullptr;
}

// Building the context (the command table with every registration) runs on its own thread with an
// 8 MiB stack, as the shell's context builder expects; the starting thread waits for it.
std::optional<qmr::AppContext> makeContext() {
    ContextJob job;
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

} // namespace

int main(int argc, char **argv) {
    auto context = makeContext();
    if (!context) return EXIT_FAILURE;
    return qmr::runApplication(argc, argv, *context);
}
