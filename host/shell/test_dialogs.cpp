#include "test_dialogs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/base/atomic_write.h"

namespace qmr {

namespace {

const Json kCancelled = {{"cancel", true}};

std::string kindOf(const Json &object) {
    auto it = object.find("kind");
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

TestDialogs::TestDialogs(std::filesystem::path queue) : queue_(std::move(queue)), log_(queue_.string() + ".log") {}

TestDialogs *TestDialogs::fromEnvironment() {
    static TestDialogs *instance = [] () -> TestDialogs * {
        const char *file = std::getenv("QMR_TEST_DIALOGS");
        if (!file || !*file) return nullptr;
        return new TestDialogs(file);
    }();
    return instance;
}

Json TestDialogs::answer(const Json &request) {
    log(request);
    Json next = takeNext();
    if (!next.is_object() || next.contains("cancel")) return kCancelled;
    return kindOf(next) == kindOf(request) ? next : kCancelled;
}

Json TestDialogs::takeNext() {
    std::ifstream in(queue_);
    if (!in) return kCancelled;
    std::string line, rest;
    Json first;
    bool taken = false;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (!taken) {
            first = Json::parse(line, nullptr, false);
            taken = true;
        } else {
            rest += line + "\n";
        }
    }
    in.close();
    if (!taken) return kCancelled;
    // A failed rewrite would answer the same line twice; the test then sees the wrong answer
    // rather than a hang, which is the easier fault to find.
    (void)writeAtomic(queue_, rest);
    return first.is_discarded() ? kCancelled : first;
}

void TestDialogs::log(const Json &request) {
    std::ofstream out(log_, std::ios::app);
    out << request.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

} // namespace qmr
